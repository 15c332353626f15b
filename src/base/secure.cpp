// Secure mode checks (see secure.h).
#include "base/secure.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/settings.h"

namespace {

// The terminator counts as an end, so a scan for the next end cannot run past the string.
bool ends_component(char c) { return c == '\0' || c == '/' || c == '\\' || c == ';' || c == ':'; }

bool starts_element(const char* p) { return *p == '/' || *p == '\\' || *p == '~'; }

}  // namespace

bool secure_name_ok(const char* name) {
  if (name == nullptr) return true;
  if (starts_element(name)) return false;
  for (const char* p = name;; ++p) {
    const char* start = p;
    while (!ends_component(*p)) ++p;
    // Only a component of exactly two dots is refused: "a..b" and "..." pass.
    if (p - start == 2 && start[0] == '.' && start[1] == '.') return false;
    if (*p == '\0') return true;
    // Here p is not at the terminator, so p + 1 is readable. "a:/b" is refused, while "a//b"
    // passes.
    if ((*p == ';' || *p == ':') && starts_element(p + 1)) return false;
  }
}

bool path_element_climbs(const char* element, size_t length) {
  // The length is tested first, so an empty element is never read.
  if (length == 0 || starts_element(element)) return false;
  long depth = 0;
  for (size_t i = 0; i < length;) {
    size_t start = i;
    while (i < length && element[i] != '/' && element[i] != '\\') ++i;
    size_t n = i - start;
    if (n == 2 && element[start] == '.' && element[start + 1] == '.') {
      // "sub/../.." takes depth through 1, 0 and -1 and climbs; "../sub" is caught at once, before
      // "sub" could raise it again.
      if (--depth < 0) return true;
    } else if (n > 0 && !(n == 1 && element[start] == '.')) {
      ++depth;
    }
    ++i;  // past the separator
  }
  return false;
}

bool secure_font_name_ok(const char* name) {
  if (name == nullptr) return true;
  // "." and ".." are made of allowed characters, but a PK path that puts
  // the font name in a directory part ("%f/%d.pk") would climb with them.
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    char c = *p;
    // Neither slash is in the set, so a font name cannot add a directory part.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool secure_file_allowed(const char* name) {
  if (!settings.secure || secure_name_ok(name)) return true;
  // The message does not begin with '!', so reportf returns and the run goes on.
  reportf("Secure mode (-R): file name %s refused (absolute or with \"..\")",
          shown_text(name).c_str());
  return false;
}
