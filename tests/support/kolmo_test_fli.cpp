// kolmo-test-fli OUT.fli ROOT...: packs the PK files of PK trees laid out as
// ROOT/<dpi>dpi/<font>.<dpi>pk into one font library, a size record per
// resolution. A font met in an earlier root is not taken again from a later
// one, as a PK path searches its roots in order.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "fli_writer.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kolmo-test-fli OUT.fli ROOT...\n");
    return 2;
  }
  std::map<int, std::map<std::string, std::vector<uint8_t>>> fonts;  // dpi -> name -> PK
  const std::regex dir_name("([0-9]+)dpi");
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    if (!fs::is_directory(argv[i], ec)) continue;
    for (const fs::directory_entry& d : fs::directory_iterator(argv[i])) {
      std::smatch m;
      const std::string dn = d.path().filename().string();
      if (!d.is_directory() || !std::regex_match(dn, m, dir_name)) continue;
      const int dpi = std::stoi(m[1]);
      const std::string suffix = "." + std::to_string(dpi) + "pk";
      for (const fs::directory_entry& f : fs::directory_iterator(d.path())) {
        const std::string fn = f.path().filename().string();
        if (fn.size() <= suffix.size() || fn.compare(fn.size() - suffix.size(), suffix.size(), suffix))
          continue;
        const std::string name = fn.substr(0, fn.size() - suffix.size());
        if (fonts[dpi].count(name)) continue;
        std::ifstream in(f.path(), std::ios::binary);
        fonts[dpi][name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
  }
  testkit::FliLibrary lib;
  for (auto& [dpi, named] : fonts) {
    testkit::FliSize size;
    size.resolution = dpi << 16;
    for (auto& [name, pk] : named) size.fonts.push_back({name, pk});
    lib.sizes.push_back(size);
  }
  if (!testkit::save_fli(argv[1], lib)) {
    std::fprintf(stderr, "kolmo-test-fli: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
