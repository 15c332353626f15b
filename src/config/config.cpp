#include "config/config.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "platform/platform.h"

ConfigState config;

// Compiled-in search locations; the build sets them (see src/CMakeLists.txt).
#ifndef KOLMO_TEXMF_TREES
#define KOLMO_TEXMF_TREES "/usr/local/share/texmf;/usr/share/texmf;/usr/share/texlive/texmf-dist"
#endif
#ifndef KOLMO_FIG_DIR
#define KOLMO_FIG_DIR "."
#endif
#ifndef KOLMO_FLI_PATH
#define KOLMO_FLI_PATH "."
#endif

namespace {

// Whether kolmo runs from an install tree (<prefix>/bin beside <prefix>/share).
bool runs_installed = false;

// A directory that cannot stand in a path (it holds a separator) is left out.
bool fits_in_path(const std::string& dir) { return dir.find_first_of(";:") == std::string::npos; }

// The elements dir/sub// of every tree, joined by ";".
std::string tree_elements(const std::vector<std::string>& trees, const char* sub) {
  std::string path;
  for (const std::string& tree : trees) {
    if (!path.empty()) path += ';';
    path += tree + "/" + sub + "//";
  }
  return path;
}

// The trees in a PK path: a "%" of a directory's own name is written "%%".
std::string pk_escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

}  // namespace

const char* data_directory() {
  // Kept outside the pool: it outlives a reset of the run's state.
  static std::string dir;
  if (!dir.empty()) return dir.c_str();
  std::string exe = executable_directory();
  if (!exe.empty()) {
    std::string installed = exe + "/../" KOLMO_DATA_SUBDIR;
    if (is_directory(installed.c_str())) {
      runs_installed = true;
      dir = installed;
      return dir.c_str();
    }
  }
  dir = KOLMO_BUILD_DATA_DIR;
  return dir.c_str();
}

std::vector<std::string> default_trees() {
  std::vector<std::string> trees = {"~/texmf"};
  data_directory();
  if (runs_installed) trees.push_back(canonical_name((executable_directory() + "/../share/texmf").c_str()));
  const char* p = KOLMO_TEXMF_TREES;
  for (;;) {
    size_t n = strcspn(p, ";:");
    if (n > 0) trees.emplace_back(p, n);
    if (p[n] == '\0') break;
    p += n + 1;
  }
  std::vector<std::string> kept;
  for (const std::string& t : trees)
    if (fits_in_path(t) && std::find(kept.begin(), kept.end(), t) == kept.end()) kept.push_back(t);
  return kept;
}

std::string pk_cache_directory() {
  std::string base = user_cache_directory();
  return base.empty() ? base : base + "/kolmo/pk";
}

void set_config_defaults() {
  std::string data = data_directory();
  std::vector<std::string> trees = default_trees();
  config.tfm_path = pool_store(tree_elements(trees, "fonts/tfm").c_str());
  std::string pk = pk_escaped(tree_elements(trees, "fonts/pk"));
  std::string cache = pk_cache_directory();
  config.pk_cache = pool_store(cache.c_str());
  if (!cache.empty() && fits_in_path(cache)) pk = pk_escaped(cache) + "/%ddpi/%f.%d%p;" + pk;
  config.pk_path = pool_store(pk.c_str());
  config.vf_path = pool_store(tree_elements(trees, "fonts/vf").c_str());
  config.fig_path = pool_store((std::string(".;..;") + KOLMO_FIG_DIR).c_str());
  // The fonts of resident fonts first; then the packages' own header files,
  // which documents ask for with header specials.
  std::string headers = ".;" + data;
  for (const char* sub : {"fonts/type1", "fonts/enc", "fonts/truetype", "tex"})
    headers += ";" + tree_elements(trees, sub);
  config.header_path = pool_store(headers.c_str());
  config.config_path = pool_store((".;" + data).c_str());
  config.map_path = pool_store(tree_elements(trees, "fonts/map").c_str());
  config.pict_path = ".";
  config.fli_path = KOLMO_FLI_PATH;
  config.fli_names = "lj_0;lj_h;lj_1;lj_2;lj_3;lj_4;lj_5a;lj_5b;lj_sli";
  config.map_file_name = "psfonts.map";
}

const char* merge_path(const char* value, const char* previous) {
  if (value == nullptr) return previous;
  if (previous == nullptr) previous = "";
  std::string merged;
  const char* p = value;
  // Walk the elements; each empty one is replaced by the previous path.
  // Elements are separated by ";" or ":"; the value keeps its own separators.
  for (;;) {
    const char* end = p;
    while (*end != '\0' && *end != ';' && *end != ':') end++;
    if (end == p)
      merged += previous;
    else
      merged.append(p, end);
    // The pool could not take it anyway; stop before it grows without bound.
    if (merged.size() >= static_cast<size_t>(pool_block_room)) report("! out of string space");
    if (*end == '\0') break;
    merged += *end;
    p = end + 1;
  }
  return pool_store(merged.c_str());
}

void apply_config_environment() {
  config.config_path = merge_path(environment_value("TEXCONFIG"), config.config_path);
}

void apply_path_environment() {
  config.tfm_path = merge_path(environment_value("TEXFONTS"), config.tfm_path);
  config.vf_path = merge_path(environment_value("VFFONTS"), config.vf_path);
  config.pict_path = merge_path(environment_value("TEXPICTS"), config.pict_path);
  config.fig_path = merge_path(environment_value("TEXINPUTS"), config.fig_path);
  config.header_path = merge_path(environment_value("KOLMOHEADERS"), config.header_path);
  const char* pk = environment_value("TEXPKS");
  if (pk == nullptr) pk = environment_value("TEXPACKED");
  if (pk == nullptr) pk = environment_value("PKFONTS");
  config.pk_path = merge_path(pk, config.pk_path);
}
