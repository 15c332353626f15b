// A font library (.fli) writer for test fixtures: PK fonts of several sizes
// in one file, with the directory at the front. Fields that a damaged
// library gets wrong can be set by hand.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct FliFont {
  std::string name;
  std::vector<uint8_t> pk;  // the PK file's bytes, stored after the directory
  int64_t offset = -1;      // -1: where the PK bytes are put; else written as is
};

struct FliSize {
  int32_t resolution = 300 << 16;  // dpi, 16.16 fixed point
  std::vector<FliFont> fonts;
};

struct FliLibrary {
  std::string magic = "FLIB";
  int version = 2;
  int zero = 0;              // the byte after the version, 0 in a good library
  std::string comment = "kolmo test library";
  std::vector<FliSize> sizes;
  int32_t font_count = -1;   // -1: the number of fonts in the sizes
};

std::vector<uint8_t> fli_bytes(const FliLibrary& library);
bool save_fli(const std::string& path, const FliLibrary& library);

}  // namespace testkit
