// The DVI file held in memory with bounds-checked big-endian readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DviBytes {
  std::vector<uint8_t> data;
  size_t pos = 0;

  bool load(const std::string& path);
  bool at_end() const { return pos >= data.size(); }
  uint32_t unsigned_n(int n);  // n = 1..4 bytes
  int32_t signed_n(int n);     // n = 1..4 bytes, sign-extended
  uint8_t byte() { return uint8_t(unsigned_n(1)); }
  int32_t quad() { return signed_n(4); }
  void skip(size_t n);
};
