/*
 * Keeps one small text file per font and resolution: the time of the failure on the first line,
 * then the text of generator_search_state. An entry holds only while it is under a day old and its
 * other lines equal a state built anew. Since the texts are compared whole, a change to the
 * state's line format or order makes stored entries stop matching, and their fonts are asked for
 * again.
 */
#include "fonts/not_made.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "base/messages.h"
#include "config/config.h"
#include "config/config_file.h"
#include "config/paths.h"
#include "config/resident_map.h"
#include "platform/platform.h"

NotMadeState not_made;

namespace {

constexpr int64_t retry_seconds = 24 * 60 * 60;

// Beside the cache of made PK fonts (<cache>/kolmo/pk); none without it.
std::string not_made_directory() {
  std::string cache = kolmo_cache_directory();
  return cache.empty() ? cache : cache + "/not-made";
}

// The directories of a path's elements: "~" expanded, a tree's "//" and
// PK templates left out.
void add_path_directories(const char* path, std::string& state) {
  // A null path counts as an empty one, whose single empty element adds no line. Of ".:~/tfm//"
  // the "." is passed over and the rest loses its slashes before "~" is expanded.
  for (const char* p = path != nullptr ? path : "";;) {
    size_t n = strcspn(p, ";:");
    std::string element(p, n);
    while (element.size() > 1 && element.back() == '/') element.pop_back();
    // The current directory changes with every output written there.
    if (!element.empty() && element != "." && element.find('%') == std::string::npos) {
      std::string directory = expand_home_name(element);
      state += std::to_string(modification_time(directory.c_str())) + " " + directory + "\n";
    }
    if (p[n] == '\0') break;
    p += n + 1;
  }
}

}  // namespace

std::string not_made_entry_name(const char* font, int32_t dpi) {
  std::string directory = not_made_directory();
  if (directory.empty()) return directory;
  return directory + "/" + font + "." + std::to_string(dpi);
}

std::string generator_search_state() {
  std::string state;
  add_path_directories(config.tfm_path, state);
  add_path_directories(config.header_path, state);
  for (const std::string& tree : config.trees) {
    std::string root = expand_home_name(tree);
    state += std::to_string(modification_time(root.c_str())) + " " + root + "\n";
  }
  add_path_directories(resident_map.files_read, state);
  return state;
}

bool font_not_made_recently(const char* font, int32_t dpi) {
  std::string name = not_made_entry_name(font, dpi);
  if (name.empty()) return false;
  FILE* f = open_traced(name.c_str(), "r");
  if (f == nullptr) return false;
  std::string line, recorded;
  long long failed = -1;
  if (read_whole_line(f, line)) sscanf(line.c_str(), "failed %lld", &failed);
  while (read_whole_line(f, line)) recorded += line + "\n";
  fclose(f);
  long long now = static_cast<long long>(time(nullptr));
  // A first line that didn't parse leaves failed at -1. With failed at 1000, now at 87399 still
  // counts as recent and 87400 doesn't; a failure time ahead of the clock voids the entry too.
  if (failed < 0 || now - failed >= retry_seconds || now < failed) return false;
  if (recorded != generator_search_state()) return false;
  if (!not_made.told) {
    not_made.told = true;
    notice(("The font generator could not make " + std::string(font) + " at " + std::to_string(dpi) +
            " dpi on an earlier run: fonts it could not make are asked for again once the directories it "
            "searches change, or after a day (remembered in " +
            home_shortened(not_made_directory()) + ").")
               .c_str());
  }
  return true;
}

void remember_font_not_made(const char* font, int32_t dpi) {
  std::string name = not_made_entry_name(font, dpi);
  if (name.empty() || !make_directories(not_made_directory())) return;
  // find_pk_file calls this after the generator has run, so directories touched by the failed
  // attempt are recorded with their new times and don't void the entry.
  std::string text = "failed " + std::to_string(static_cast<long long>(time(nullptr))) + "\n" +
                     generator_search_state();
  replace_file(name, text);
}
