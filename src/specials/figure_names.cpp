// The fonts figures and literal PostScript name (see figure_names.h).
#include "specials/figure_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/helpers.h"
#include "base/secure.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/paths.h"
#include "output/subsets.h"

FigureNames figure_names;

namespace {

constexpr size_t most_figure_bytes = size_t(64) << 20;  // a figure read further is not scanned on
constexpr int name_reach = 8;  // tokens back from findfont or selectfont

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool ends_token(char c) { return is_space(c) || strchr("()<>[]{}/%", c) != nullptr; }

bool starts(const char* p, const char* end, const char* key) {
  size_t n = strlen(key);
  return static_cast<size_t>(end - p) >= n && memcmp(p, key, n) == 0;
}

// The words of a DSC font comment from p ("font" and "(atend)" aside) are
// font names.
void comment_fonts(const char* p, const char* end) {
  while (p < end) {
    while (p < end && (is_space(*p) || *p == ':')) p++;
    const char* b = p;
    while (p < end && !is_space(*p)) p++;
    std::string word(b, p);
    if (!word.empty() && word != "font" && word != "(atend)") send_font_whole(word.c_str());
  }
}

const char* const font_comments[] = {
    "%%DocumentFonts:", "%%DocumentNeededFonts:", "%%DocumentNeededResources:",
    "%%IncludeResource:", "%%IncludeFont:", "%%DocumentSuppliedFonts:",
};

// A comment line at p (up to end of line): its fonts, when it lists some;
// "%%+" lines go on the list of the line before.
void comment_line(const char* p, const char* end, bool& listing) {
  if (starts(p, end, "%%+")) {
    if (listing) comment_fonts(p + 3, end);
    return;
  }
  listing = false;
  for (const char* key : font_comments) {
    if (!starts(p, end, key)) continue;
    bool resources = strstr(key, "Resource") != nullptr;
    // Of the resources only the fonts: the lines begin with "font".
    if (resources && !starts(p + strlen(key) + strspn(p + strlen(key), " \t"), end, "font")) return;
    listing = true;
    comment_fonts(p + strlen(key), end);
    return;
  }
}

}  // namespace

void scan_text_font_names(const char* text, size_t length) {
  const char* p = text;
  const char* end = text + length;
  std::string recent[name_reach];  // the literal names among the last tokens
  int tokens_since[name_reach] = {};
  int count = 0;
  bool line_start = true, listing = false;
  while (p < end) {
    char c = *p;
    if (c == '%') {
      const char* e = p;
      while (e < end && *e != '\n' && *e != '\r') e++;
      if (line_start) comment_line(p, e, listing);
      p = e;
      continue;
    }
    line_start = c == '\n' || c == '\r' || (line_start && is_space(c));
    if (is_space(c)) {
      p++;
      continue;
    }
    if (c == '(') {  // a string: passed over, nested parentheses and escapes too
      int depth = 0;
      while (p < end) {
        char d = *p++;
        if (d == '\\') {
          if (p < end) p++;
        } else if (d == '(') {
          depth++;
        } else if (d == ')' && --depth == 0) {
          break;
        }
      }
      continue;
    }
    const char* b = p++;
    if (c == '/' && p < end && *p == '/') p++;
    if (strchr("[]{}<>", c) == nullptr)
      while (p < end && !ends_token(*p)) p++;
    std::string token(b, p);
    for (int& t : tokens_since) t++;
    if (token.size() > 1 && token[0] == '/' && token[1] != '/') {
      recent[count % name_reach] = token.substr(1);
      tokens_since[count % name_reach] = 0;
      count++;
    } else if (token == "findfont" || token == "selectfont") {
      // The nearest literal name before it.
      int best = -1;
      for (int i = 0; i < name_reach; i++)
        if (!recent[i].empty() && tokens_since[i] <= name_reach && (best < 0 || tokens_since[i] < tokens_since[best])) best = i;
      if (best >= 0) send_font_whole(recent[best].c_str());
    }
  }
}

void scan_figure_font_names(const char* name) {
  if (settings.secure && !secure_name_ok(name)) return;
  for (const std::string& seen : figure_names.scanned)
    if (seen == name) return;
  figure_names.scanned.push_back(name);
  FILE* file = search_document(config.fig_path, name, "r");
  if (file == nullptr) return;
  std::string text = read_rest(file, most_figure_bytes);
  fclose(file);
  scan_text_font_names(text.data(), text.size());
}
