#include "config/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/directories.h"
#include "config/trees.h"
#include "base/messages.h"
#include "base/secure.h"
#include "base/settings.h"
#include "platform/platform.h"

PathState paths;

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Path elements are separated by ";" or, as TeX users write them on POSIX, ":".
bool ends_element(char c) { return c == '\0' || c == ';' || c == ':'; }

// Names with a root of their own: "/x", "\x" or a drive "c:x".
bool is_rooted(const char* name) {
  if (is_separator(name[0])) return true;
  bool letter = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
  return letter && name[1] == ':';
}

const char* home_directory() {
  if (paths.home_dir == nullptr) {
    const char* home = environment_value("HOME");
    paths.home_dir = pool_store(home != nullptr ? home : ".");
  }
  return paths.home_dir;
}

void remember_found(const char* name) {
  strncpy(paths.found_name, name, name_buffer_size - 1);
  paths.found_name[name_buffer_size - 1] = '\0';
}

// A "~" at the start of an element stands for the home directory; returns
// the element's remaining characters.
const char* expand_home(const char* element, std::string& candidate) {
  if (*element != '~') return element;
  const char* p = element + 1;
  if (!ends_element(*p) && !is_separator(*p)) report("! ~username in path???");
  candidate = home_directory();
  return p;
}

void append_name(std::string& candidate, const char* name) {
  if (candidate.empty()) candidate.push_back('.');
  if (*name == '\0') return;
  if (!is_separator(candidate.back())) candidate += '/';
  candidate += name;
}

FILE* try_candidate(const std::string& candidate, const char* mode) {
  if (candidate.size() + 1 > static_cast<size_t>(name_buffer_size)) report("! overran allocated storage in search()");
  if (debugging(D_PATHS)) fprintf(stderr, "Trying to open %s\n", candidate.c_str());
  FILE* f = open_traced(candidate.c_str(), mode);
  if (f != nullptr) remember_found(candidate.c_str());
  return f;
}

// An element ending in "//" names a tree: the directory and all below it.
// Cuts the slashes off and says whether there were two or more.
bool cut_tree_mark(std::string& element) {
  size_t n = element.size();
  if (n < 2 || element[n - 1] != '/' || element[n - 2] != '/') return false;
  while (!element.empty() && element.back() == '/') element.pop_back();
  if (element.empty() && n > 2) element = "/";  // "///": the root itself
  if (element.empty()) element = ".";
  return true;
}

// The files of that name in the tree, tried in order; a file found in the
// tree's top directory was tried already. Names too long for a candidate
// are passed over here: the tree, not the path, holds them.
FILE* try_tree(const std::string& root, const char* name, const char* mode) {
  for (const std::string& candidate : tree_candidates(root, name)) {
    if (candidate.size() + 1 > static_cast<size_t>(name_buffer_size)) continue;
    if (FILE* f = try_candidate(candidate, mode)) return f;
  }
  return nullptr;
}

// The replacement of one PK format character.
std::string pk_format(char c, const char* font_name, int32_t dpi) {
  switch (c) {
    case '%': return "%";
    case 'b': return std::to_string(settings.hres);
    case 'd': return std::to_string(dpi);
    case 'f': return font_name;
    case 'p': return "pk";
    case 'm':
      if (config.mf_mode == nullptr) config.mf_mode = mf_mode_for(settings.hres);
      if (config.mf_mode == nullptr) report("! MF mode not set, but used in pk path");
      return config.mf_mode;
    default: report("! bad format character in pk path");
  }
  return "";
}

// In a tree, a PK font is the plain file name anywhere, or, as TeX trees
// keep them, <font>.pk in a directory named dpi<resolution>.
FILE* search_pk_tree(const std::string& root, const char* file_name, const char* mode,
                     const char* font_name, int32_t dpi) {
  if (FILE* f = try_tree(root, file_name, mode)) return f;
  std::string tex_form = "dpi" + std::to_string(dpi) + "/" + font_name + ".pk";
  return try_tree(root, tex_form.c_str(), mode);
}

}  // namespace

const char* mf_mode_for(int32_t hres) {
  switch (hres) {
    case 300: return "imagen";
    case 400: return "nexthi";
    case 635: return "linolo";
    case 1270: return "linohi";
    case 2540: return "linosuper";
    default: return nullptr;
  }
}

FILE* open_traced(const char* name, const char* mode) {
  bool trace = debugging(D_FILES);
  if (trace) fprintf(stderr, "<%s(%s)> ", name, mode);
  // Every input is a regular file (the DVI file on standard input with -f
  // is not opened here); outputs may be devices or pipes.
  bool reading = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
  FILE* f = reading ? open_input(name, mode) : fopen(name, mode);
  // The trace keeps the reason of a failure for the caller's message.
  int failure = errno;
  if (trace) fputs(f != nullptr ? "succeeded\n" : "failed\n", stderr);
  errno = failure;
  return f;
}

namespace {

// The elements of a path tried for a name the document gives: the current
// directory was tried first, and under -R no element may lead out of it.
bool document_element_wanted(const char* element, size_t length) {
  if (length == 0 || (length == 1 && element[0] == '.')) return false;
  return !settings.secure || !path_element_climbs(element, length);
}

// The elements of path in order; with `document`, only those wanted for a
// document's name.
FILE* search_elements(const char* path, const char* name, const char* mode, bool document) {
  const char* p = path != nullptr ? path : "";
  for (;;) {
    const char* end = p;
    while (!ends_element(*end)) end++;
    if (!document || document_element_wanted(p, static_cast<size_t>(end - p))) {
      std::string candidate;
      const char* rest = expand_home(p, candidate);
      candidate.append(rest, end);
      bool tree = cut_tree_mark(candidate);
      std::string root = candidate;
      append_name(candidate, name);
      if (FILE* f = try_candidate(candidate, mode)) return f;
      if (tree && *name != '\0') {
        if (FILE* f = try_tree(root, name, mode)) return f;
      }
    }
    if (*end == '\0') return nullptr;
    p = end + 1;  // past the separator
  }
}

FILE* open_rooted(const char* name, const char* mode) {
  FILE* f = open_traced(name, mode);
  if (f != nullptr) remember_found(name);
  return f;
}

}  // namespace

FILE* open_traced_output(const char* name, std::string& temporary) {
  bool trace = debugging(D_FILES);
  if (trace) fprintf(stderr, "<%s(w)> ", name);
  FILE* f = open_output_file(name, temporary);
  if (trace) fputs(f != nullptr ? "succeeded\n" : "failed\n", stderr);
  return f;
}

FILE* search(const char* path, const char* name, const char* mode) {
  if (is_rooted(name)) return open_rooted(name, mode);
  return search_elements(path, name, mode, false);
}

FILE* search_document(const char* path, const char* name, const char* mode, const char* more_path) {
  if (is_rooted(name)) return open_rooted(name, mode);
  std::string here = ".";
  append_name(here, name);
  if (FILE* f = try_candidate(here, mode)) return f;
  if (paths.document_directory != nullptr) {
    std::string beside = paths.document_directory;
    append_name(beside, name);
    // A directory too long for a candidate is passed over, not fatal: it
    // is the DVI file's name, not a path the user wrote.
    if (beside.size() < static_cast<size_t>(name_buffer_size)) {
      if (FILE* f = try_candidate(beside, mode)) return f;
    }
  }
  if (FILE* f = search_elements(path, name, mode, true)) return f;
  return more_path != nullptr ? search_elements(more_path, name, mode, true) : nullptr;
}

void set_document_directory(const char* dvi_name) {
  paths.document_directory = nullptr;
  const char* slash = strrchr(dvi_name, '/');
  if (slash == nullptr) return;
  std::string dir(dvi_name, static_cast<size_t>(slash - dvi_name));
  if (dir.empty()) dir = "/";
  if (dir == ".") return;
  paths.document_directory = pool_store(dir.c_str());
}

FILE* search_directory(const char* directory, const char* name, const char* mode) {
  std::string candidate;
  if (directory[0] == '~' && (directory[1] == '\0' || is_separator(directory[1]))) {
    candidate = home_directory();
    ++directory;
  }
  candidate += directory;
  append_name(candidate, name);
  return try_candidate(candidate, mode);
}

FILE* search_pk(const char* path, const char* file_name, const char* mode, const char* font_name,
                int32_t dpi) {
  if (is_rooted(file_name)) return open_traced(file_name, mode);
  const char* p = path != nullptr ? path : "";
  for (;;) {
    std::string candidate;
    p = expand_home(p, candidate);
    bool formatted = false;
    while (!ends_element(*p)) {
      if (*p == '%') {
        candidate += pk_format(p[1], font_name, dpi);
        formatted = true;
        p += p[1] != '\0' ? 2 : 1;
      } else {
        candidate += *p++;
      }
    }
    // A tree's element names a directory, whatever its format characters.
    bool tree = cut_tree_mark(candidate);
    std::string root = candidate;
    if ((formatted && !tree) || *file_name == '\0') {
      if (candidate.empty()) candidate.push_back('.');
    } else {
      append_name(candidate, file_name);
    }
    if (FILE* f = try_candidate(candidate, mode)) return f;
    if (tree && *file_name != '\0') {
      if (FILE* f = search_pk_tree(root, file_name, mode, font_name, dpi)) return f;
    }
    if (*p == '\0') return nullptr;
    p++;
  }
}

std::string expand_home_name(const std::string& name) {
  if (name.empty() || name[0] != '~' || (name.size() > 1 && name[1] != '/')) return name;
  return home_directory() + name.substr(1);
}

std::string home_shortened(const std::string& name) {
  std::string home = home_directory();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.size() > 1 && name.compare(0, home.size(), home) == 0 &&
      (name.size() == home.size() || name[home.size()] == '/'))
    return "~" + name.substr(home.size());
  return name;
}

std::string searched_places(const char* path, size_t limit) {
  std::vector<std::string> places, seen;
  for (const char* p = path != nullptr ? path : "";;) {
    const char* end = p;
    while (!ends_element(*end)) end++;
    std::string element(p, end);
    // A PK template's directory: the part before its first format character.
    size_t format = element.find('%');
    if (format != std::string::npos) {
      size_t slash = element.rfind('/', format);
      element.resize(slash == std::string::npos ? 0 : slash);
    }
    std::string directory = element;
    bool tree = cut_tree_mark(directory);
    if (directory.empty()) directory = ".";
    std::string shown = home_shortened(expand_home_name(directory)) + (tree ? "//" : "");
    if (std::find(seen.begin(), seen.end(), shown) == seen.end() &&
        is_directory(expand_home_name(directory).c_str())) {
      seen.push_back(shown);
      if (places.size() < limit) places.push_back(shown);
    }
    if (*end == '\0') break;
    p = end + 1;
  }
  if (places.empty()) return "no directory of its path exists";
  std::string text = "looked in ";
  for (size_t i = 0; i < places.size(); i++) text += (i > 0 ? ", " : "") + shown_text(places[i].c_str());
  if (seen.size() > places.size()) text += " and " + std::to_string(seen.size() - places.size()) + " more";
  return text;
}
