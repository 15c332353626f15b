// The map files that Debian's lmodern and tex-gyre packages ship, read as the
// main map: every line of every file gives its entry (TeX name, PostScript
// name, instructions, download files in line order), checked against a
// plain reading of the same line made here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/resident_map.h"
#include "base/messages.h"
#include "output/headers.h"
#include "driver/run.h"

namespace {

const std::string type1 = std::string(KOLMO_FONT_DIR) + "/type1";

struct Expected {
  std::string ps_name, special, downloads;
  bool has_special = false;
};

// The quoted text cut out first, then blank-separated words: "<" words are
// download files, the first other word the TeX name, the last the PostScript
// name. Returns false for comment lines.
bool expected_entry(const std::string& line, std::string& tex_name, Expected& e) {
  if (line.empty() || static_cast<unsigned char>(line[0]) <= ' ' ||
      std::string("*#;%").find(line[0]) != std::string::npos)
    return false;
  std::string rest = line;
  size_t open = rest.find('"');
  if (open != std::string::npos) {
    size_t close = rest.find('"', open + 1);
    e.special = rest.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    e.has_special = true;
    rest.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
  }
  std::istringstream words(rest);
  std::vector<std::string> names;
  for (std::string w; words >> w;) {
    if (w[0] != '<') {
      names.push_back(w);
      continue;
    }
    if (!e.downloads.empty()) e.downloads += ' ';
    e.downloads.append(w, 1);
  }
  if (names.empty()) return false;
  tex_name = names.front();
  e.ps_name = names.back();
  return true;
}

std::vector<std::string> shipped_maps() {
  std::vector<std::string> maps;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(type1, ec))
    if (f.path().extension() == ".map") maps.push_back(f.path().filename().string());
  return maps;
}

TEST(RealMaps, EveryLineOfTheShippedMapsGivesItsEntry) {
  std::vector<std::string> maps = shipped_maps();
  // Both packages are there: the fonts fixture copies their maps.
  bool lmodern = false, texgyre = false;
  for (const std::string& m : maps) lmodern |= m == "lm-ec.map", texgyre |= m == "qpl-ec.map";
  ASSERT_TRUE(lmodern && texgyre) << type1;
  for (const std::string& map : maps) {
    reset_run_state();
    pool_new_block();
    config.config_path = pool_store(type1.c_str());
    config.map_file_name = pool_store(map.c_str());
    resident_reverse();
    read_font_map(nullptr);
    resident_reverse();

    std::ifstream in(type1 + "/" + map);
    std::map<std::string, Expected> first;  // within the main map the first line wins
    for (std::string line; std::getline(in, line);) {
      std::string tex_name;
      Expected e;
      if (expected_entry(line, tex_name, e)) first.emplace(tex_name, e);
    }
    for (const auto& [tex_name, e] : first) {
      const ResidentFont* r = resident_lookup(tex_name.c_str());
      ASSERT_NE(r, nullptr) << map << ": " << tex_name;
      EXPECT_STREQ(r->ps_name, e.ps_name.c_str()) << map << ": " << tex_name;
      EXPECT_STREQ(r->tfm_name, tex_name.c_str()) << map;
      EXPECT_EQ(r->special_code != nullptr, e.has_special) << map << ": " << tex_name;
      if (r->special_code != nullptr) {
        EXPECT_EQ(r->special_code, e.special) << map << ": " << tex_name;
      }
      EXPECT_EQ(r->download_files == nullptr ? "" : r->download_files, e.downloads) << map << ": " << tex_name;
    }
  }
}

}  // namespace
