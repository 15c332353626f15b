// A byte source over an open file or a block of memory, shared by the font
// file readers and the DVI packet window. Reading past the end yields
// `end_byte` (0 for files; a DVI packet's end reads as eop) without moving
// and sets `ended`; the readers test it where a short file must stop them,
// so no loop runs on after the end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

struct ByteSource {
  FILE* file = nullptr;
  const uint8_t* pos = nullptr;  // memory form when file is null
  const uint8_t* end = nullptr;
  bool ended = false;
  int64_t file_left = INT64_MAX;  // bytes left in the file, when known
  int32_t end_byte = 0;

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
    if (!file) {
      if (pos < end) return *pos++;
    } else if (!ended) {
      int c = std::getc(file);
      if (c != EOF) {
        --file_left;
        return c;
      }
    }
    ended = true;
    return end_byte;
  }
  // A big-endian number of 1..4 bytes. Assembled in unsigned arithmetic so
  // that every bit pattern gives its two's-complement value.
  int32_t number(int bytes, bool is_signed) {
    uint32_t value = static_cast<uint32_t>(byte());
    if (is_signed && value >= 128) value -= 256;
    for (int i = 1; i < bytes; i++) value = (value << 8) | static_cast<uint32_t>(byte());
    return static_cast<int32_t>(value);
  }
  int32_t pair() { return number(2, false); }
  int32_t trio() { return number(3, false); }
  // Signed 32-bit, big-endian.
  int32_t quad() { return number(4, true); }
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
  // Copies n bytes into `to` (past the end, one `end_byte` and no more).
  void read(uint8_t* to, int32_t n) {
    if (!file && !ended && n > 0) {
      int64_t have = end - pos;
      int32_t k = n < have ? n : static_cast<int32_t>(have);
      std::memcpy(to, pos, static_cast<size_t>(k));
      pos += k;
      if (k < n) {
        to[k] = static_cast<uint8_t>(end_byte);
        ended = true;
      }
      return;
    }
    for (int32_t i = 0; i < n && !ended; ++i) to[i] = static_cast<uint8_t>(byte());
  }
};
