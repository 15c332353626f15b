// Search paths and configuration-only settings, with their compiled-in
// defaults. Configuration files, then the environment, override them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One paper of the configuration's "@" lines (the paper choice reads them).
struct PaperSize {
  PaperSize* next;     // next definition in config.paper_list
  int32_t width;       // scaled points; 0 in a definition that accepts any size
  int32_t height;      // scaled points; 0 likewise
  const char* name;    // as written on the configuration line
  const char* code;    // each line preceded by a newline; "" when none.
                       // Lines beginning with "!" are header comments.
};

struct ConfigState {
  const char* tfm_path = nullptr;
  const char* pk_path = nullptr;
  const char* vf_path = nullptr;
  const char* fig_path = nullptr;
  const char* header_path = nullptr;
  const char* config_path = nullptr;
  const char* pict_path = nullptr;
  const char* fli_path = nullptr;
  const char* fli_names = nullptr;
  const char* map_path = nullptr;  // searched for map files after config_path
  const char* map_file_name = "psfonts.map";
  const char* mf_mode = nullptr;
  const char* pk_cache = "";  // the per-user cache of made PK fonts; "" when unknown
  int16_t last_resort_sizes[40] = {32000};  // ascending, ended by 32000
  PaperSize* paper_list = nullptr;
  const char* config_message = nullptr;
  std::vector<std::string> trees;  // the TeX trees of the default paths, in order
};
extern ConfigState config;

// Puts configuration, paths and the resident-font map back to their start.
void reset_config_state();

// Fills the path defaults: kolmo's own data directory, then the TeX trees
// (default_trees) searched below their fonts/tfm, fonts/pk, fonts/vf,
// fonts/type1, fonts/truetype, fonts/enc, fonts/map and tex directories.
// The PK path starts with the per-user cache, <cache>/%ddpi/%f.%d%p, where
// the font generator puts the fonts it makes.
void set_config_defaults();
// The TeX trees searched with no configuration, in order: the user's
// generated files (TEXMFVAR, ~/.texliveYYYY/texmf-var, ~/texmf-var), the
// user's own tree (TEXMFHOME, ~/texmf), the install prefix's share/texmf,
// TEXMFLOCAL, then the build setting KOLMO_TEXMF_TREES. A variable in the
// TeX search library's own syntax is skipped (notice_unexpanded_trees).
std::vector<std::string> default_trees();
// The compiled-in absolute trees, ":"-separated (src/config/system_trees.cpp).
extern const char* const compiled_texmf_trees;
// The trees of a list; a "/YYYY/" component stands for the newest year
// (a directory of four digits) present there, and a tree with no year
// present is left out. The first year used goes to *year.
std::vector<std::string> expand_tree_years(const char* list, std::string* year);
// Says which of TEXMFVAR, TEXMFHOME and TEXMFLOCAL were skipped (a notice,
// once the options are read, so that -q silences it).
void notice_unexpanded_trees();
// The per-user cache of made PK fonts: $XDG_CACHE_HOME/kolmo/pk, by default
// ~/.cache/kolmo/pk; "" when there is no home directory.
std::string pk_cache_directory();
// kolmo's own cache directory, which holds the cache of made PK fonts
// (config.pk_cache, <cache>/kolmo/pk), the fonts the generator could not
// make and the merged font maps; "" when there is none.
std::string kolmo_cache_directory();
// The directory holding kolmo's header files and config.ps: <exe>/../share/kolmo
// in an install tree, else the build tree's header directory.
const char* data_directory();

// The path to use when a new value arrives: none keeps the previous path;
// every empty element of the value (leading, trailing, or ";;") stands for it.
const char* merge_path(const char* value, const char* previous);
// TEXCONFIG into config_path.
void apply_config_environment();
// TEXFONTS, VFFONTS, TEXPICTS, TEXINPUTS, KOLMOHEADERS and the first of
// TEXPKS, TEXPACKED, PKFONTS into their paths.
void apply_path_environment();

// Reads one configuration file: "config." and settings.printer_name right
// after -P named a printer (missing is then fatal), else `name` along
// config_path, else "kolmo.ini" along "~".
void read_config_file(const char* name);
