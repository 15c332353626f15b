#include "config/config.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "platform/platform.h"

ConfigState config;

// Compiled-in search locations; the build sets them (see src/CMakeLists.txt).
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

namespace {

// The newest year below a TeX Live root: the greatest name of four digits;
// "" when there is none. Looked up once per run and root.
std::string newest_year(const std::string& parent) {
  static std::vector<std::pair<std::string, std::string>> known;
  for (const auto& k : known)
    if (k.first == parent) return k.second;
  std::string year;
  DirectoryIdentity identity;
  std::vector<DirectoryEntry> entries;
  int listing = open_directory_listing(parent.c_str(), &identity);
  if (listing >= 0 && read_directory_listing(listing, entries))
    for (const DirectoryEntry& e : entries)
      if (e.is_directory && e.name.size() == 4 &&
          std::all_of(e.name.begin(), e.name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
          e.name > year)
        year = e.name;
  known.emplace_back(parent, year);
  return year;
}

// The search library's own syntax, which kolmo does not expand.
bool is_kpathsea_syntax(const std::string& value) {
  return value.find_first_of("{}$") != std::string::npos || value.find("!!") != std::string::npos;
}

// The trees an environment variable names (a list, "~" for the home
// directory); a value in the search library's syntax names none.
void add_variable_trees(const char* name, std::vector<std::string>& trees) {
  const char* value = environment_value(name);
  if (value == nullptr || value[0] == '\0' || is_kpathsea_syntax(value)) return;
  for (const char* p = value;;) {
    size_t n = strcspn(p, ";:");
    std::string tree(p, n);
    while (tree.size() > 1 && tree.back() == '/') tree.pop_back();
    // "~user" would stop the run as a path element
    if (!tree.empty() && (tree[0] != '~' || tree.size() == 1 || tree[1] == '/')) trees.push_back(tree);
    if (p[n] == '\0') break;
    p += n + 1;
  }
}

}  // namespace

std::vector<std::string> expand_tree_years(const char* list, std::string* year) {
  std::vector<std::string> trees;
  for (const char* p = list;;) {
    size_t n = strcspn(p, ";:");
    std::string tree(p, n);
    size_t at = tree.find("/YYYY/");
    if (at != std::string::npos) {
      std::string newest = newest_year(tree.substr(0, at));
      if (!newest.empty() && year != nullptr && year->empty()) *year = newest;
      tree = newest.empty() ? "" : tree.substr(0, at + 1) + newest + tree.substr(at + 5);
    }
    if (!tree.empty()) trees.push_back(tree);
    if (p[n] == '\0') break;
    p += n + 1;
  }
  return trees;
}

std::vector<std::string> default_trees() {
  std::string year;
  std::vector<std::string> system = expand_tree_years(compiled_texmf_trees, &year);
  std::vector<std::string> trees;
  add_variable_trees("TEXMFVAR", trees);
  if (!year.empty()) trees.push_back("~/.texlive" + year + "/texmf-var");
  trees.push_back("~/texmf-var");
  add_variable_trees("TEXMFHOME", trees);
  trees.push_back("~/texmf");
  data_directory();
  if (runs_installed) trees.push_back(canonical_name((executable_directory() + "/../share/texmf").c_str()));
  add_variable_trees("TEXMFLOCAL", trees);
  trees.insert(trees.end(), system.begin(), system.end());
  std::vector<std::string> kept;
  for (const std::string& t : trees)
    if (fits_in_path(t) && std::find(kept.begin(), kept.end(), t) == kept.end()) kept.push_back(t);
  return kept;
}

void notice_unexpanded_trees() {
  for (const char* name : {"TEXMFVAR", "TEXMFHOME", "TEXMFLOCAL"}) {
    const char* value = environment_value(name);
    if (value != nullptr && is_kpathsea_syntax(value))
      notice((std::string(name) + " is written in the TeX search library's own syntax ({...}, !!, $VAR), "
              "which kolmo does not expand: its trees are not searched.").c_str());
  }
}

std::string pk_cache_directory() {
  std::string base = user_cache_directory();
  return base.empty() ? base : base + "/kolmo/pk";
}

std::string kolmo_cache_directory() {
  std::string cache = config.pk_cache != nullptr ? config.pk_cache : "";
  size_t slash = cache.rfind('/');
  return slash == std::string::npos || slash == 0 ? "" : cache.substr(0, slash);
}

void set_config_defaults() {
  std::string data = data_directory();
  std::vector<std::string> trees = default_trees();
  config.trees = trees;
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
