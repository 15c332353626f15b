// kolmo-test-dvi: writes a DVI file from a text description (see
// parse_dvi_description in dvi_writer.h). Usage: kolmo-test-dvi IN OUT,
// where IN may be "-" for standard input.
#include <cstdio>
#include <iostream>
#include <fstream>
#include <sstream>

#include "dvi_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kolmo-test-dvi DESCRIPTION|- OUT.dvi\n";
    return 2;
  }
  std::stringstream text;
  if (std::string(argv[1]) == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(argv[1]);
    if (!in) {
      std::cerr << "kolmo-test-dvi: cannot read " << argv[1] << "\n";
      return 2;
    }
    text << in.rdbuf();
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!testkit::parse_dvi_description(text.str(), bytes, error)) {
    std::cerr << "kolmo-test-dvi: " << argv[1] << ": " << error << "\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 2;
}
