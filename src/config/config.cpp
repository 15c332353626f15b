#include "config/config.h"

#include <string>

#include "base/messages.h"
#include "platform/platform.h"

ConfigState config;

// Compiled-in search locations; the build sets them (see src/CMakeLists.txt).
#ifndef KOLMO_TFM_PATH
#define KOLMO_TFM_PATH "."
#endif
#ifndef KOLMO_PK_PATH
#define KOLMO_PK_PATH "%ddpi/%f.%p"
#endif
#ifndef KOLMO_VF_PATH
#define KOLMO_VF_PATH "."
#endif
#ifndef KOLMO_FIG_DIR
#define KOLMO_FIG_DIR "."
#endif
#ifndef KOLMO_FLI_PATH
#define KOLMO_FLI_PATH "."
#endif

const char* data_directory() {
  static const char* dir = nullptr;
  if (dir != nullptr) return dir;
  std::string exe = executable_directory();
  if (!exe.empty()) {
    std::string installed = exe + "/../" KOLMO_DATA_SUBDIR;
    if (is_directory(installed.c_str())) {
      dir = pool_store(installed.c_str());
      return dir;
    }
  }
  dir = KOLMO_BUILD_DATA_DIR;
  return dir;
}

std::string pk_cache_directory() {
  std::string base = user_cache_directory();
  return base.empty() ? base : base + "/kolmo/pk";
}

// The cache's element of the PK path; a "%" in the directory's own name is
// written "%%" so that it is not read as a format character.
static std::string pk_cache_element(const std::string& cache) {
  std::string element;
  for (char c : cache) element += c == '%' ? std::string("%%") : std::string(1, c);
  return element + "/%ddpi/%f.%d%p";
}

void set_config_defaults() {
  std::string data = data_directory();
  config.tfm_path = KOLMO_TFM_PATH;
  std::string cache = pk_cache_directory();
  config.pk_cache = pool_store(cache.c_str());
  config.pk_path = cache.empty()
                       ? KOLMO_PK_PATH
                       : pool_store((pk_cache_element(cache) + ";" + KOLMO_PK_PATH).c_str());
  config.vf_path = KOLMO_VF_PATH;
  config.fig_path = pool_store((std::string(".;..;") + KOLMO_FIG_DIR).c_str());
  config.header_path = pool_store((".;" + data).c_str());
  config.config_path = config.header_path;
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
