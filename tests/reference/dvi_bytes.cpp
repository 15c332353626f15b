/*
 * Takes a file into memory whole, then reads it forward from one shared position; the readers
 * check what is left first and call fail rather than run past the end.
 */
#include "dvi_bytes.h"

#include <cstdio>

#include "fail.h"

bool DviBytes::load(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  data.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  pos = 0;
  return true;
}

uint32_t DviBytes::unsigned_n(int n) {
  if (data.size() - pos < size_t(n) || pos > data.size()) fail("unexpected end of DVI file");
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | data[pos++];
  return v;
}

int32_t DviBytes::signed_n(int n) {
  uint32_t v = unsigned_n(n);
  // Copies the sign bit into the bytes not read: the single byte 0xFF gives -1.
  if (n < 4 && (v & (1u << (8 * n - 1)))) v |= ~0u << (8 * n);
  return int32_t(v);
}

void DviBytes::skip(size_t n) {
  if (pos > data.size() || data.size() - pos < n) fail("unexpected end of DVI file");
  pos += n;
}
