// A byte source over an open file or a block of memory, for the font file
// readers. Reading past the end yields 0 and sets `ended`; the readers test
// it where a short file must stop them, so no loop runs on after the end.
#pragma once
#include <cstdint>
#include <cstdio>

struct ByteSource {
  FILE* file = nullptr;
  const uint8_t* pos = nullptr;  // memory form when file is null
  const uint8_t* end = nullptr;
  bool ended = false;
  int64_t file_left = INT64_MAX;  // bytes left in the file, when known

  // Bytes that can still be read (an upper bound for a file of unknown size).
  int64_t remaining() const { return file ? file_left : end - pos; }
  void open_file(FILE* f) {
    file = f;
    long here = std::ftell(f);
    if (here >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
      long size = std::ftell(f);
      if (size >= here) file_left = size - here;
      std::fseek(f, here, SEEK_SET);
    }
  }

  int32_t byte() {
    if (ended) return 0;
    if (file) {
      int c = std::getc(file);
      if (c != EOF) {
        --file_left;
        return c;
      }
    } else if (pos < end) {
      return *pos++;
    }
    ended = true;
    return 0;
  }
  int32_t pair() {
    int32_t hi = byte();
    return hi * 256 + byte();
  }
  int32_t trio() {
    int32_t hi = pair();
    return hi * 256 + byte();
  }
  // Signed 32-bit, big-endian.
  int32_t quad() {
    uint32_t hi = static_cast<uint32_t>(pair());
    return static_cast<int32_t>(hi << 16 | static_cast<uint32_t>(pair()));
  }
  void skip(int64_t n) {
    if (!file) {
      if (n > end - pos) {
        pos = end;
        ended = true;
      } else if (n > 0) {
        pos += n;
      }
      return;
    }
    for (; n > 0 && !ended; --n) byte();
  }
  // Copies n bytes into `to`.
  void read(uint8_t* to, int32_t n) {
    for (int32_t i = 0; i < n && !ended; ++i) to[i] = static_cast<uint8_t>(byte());
  }
};
