/*
 * Drawing clips to the page, so callers may pass coordinates that lie outside it. Pixels are held
 * one to a byte and packed eight to a byte, high bit first, only in raw PBM files. The reader
 * checks the whole header before it allocates, then gives the open file to one of three bit
 * readers chosen by the magic digit, each filling the pixels that resize has just laid out.
 */
#include "bitmap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

void Bitmap::resize(int w, int h) {
  width = w < 0 ? 0 : w;
  height = h < 0 ? 0 : h;
  // The old contents are dropped, so a resized page is all white.
  pixels.assign(size_t(width) * size_t(height), 0);
}

void Bitmap::set(long x, long y) {
  if (inside(x, y)) pixels[size_t(y) * size_t(width) + size_t(x)] = 1;
}

void Bitmap::fill(long x0, long y0, long x1, long y1) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > width) x1 = width;
  if (y1 > height) y1 = height;
  // An empty, inverted or wholly outside range leaves a loop with nothing to do.
  for (long y = y0; y < y1; ++y)
    for (long x = x0; x < x1; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = 1;
}

bool write_pbm(const std::string& path, const Bitmap& b, std::string& err) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    err = "cannot write " + path;
    return false;
  }
  std::fprintf(f, "P4\n%d %d\n", b.width, b.height);
  // Rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes, and the last 6 bits
  // stay 0.
  std::vector<uint8_t> row(size_t(b.width + 7) / 8);
  for (int y = 0; y < b.height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < b.width; ++x)
      if (b.at(x, y)) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    std::fwrite(row.data(), 1, row.size(), f);
  }
  bool ok = std::ferror(f) == 0;
  // Buffered bytes may fail to reach the disk only at the closing flush, so its result counts too.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) err = "error writing " + path;
  return ok;
}

namespace {

// Reads one header number, passing over white space and '#' comments.
bool header_number(FILE* f, long& value) {
  int c = std::fgetc(f);
  for (;;) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = std::fgetc(f);
    } else if (c != EOF && std::isspace(c)) {
      c = std::fgetc(f);
    } else {
      break;
    }
  }
  if (c == EOF || !std::isdigit(c)) return false;
  value = 0;
  while (c != EOF && std::isdigit(c)) {
    value = value * 10 + (c - '0');
    // The limit keeps the number far from overflow and w * h in read_pbm at 10^12 or less.
    if (value > 1000000) return false;
    c = std::fgetc(f);
  }
  // the single white-space character after the number is consumed here
  return c != EOF && std::isspace(c);
}

bool read_plain_bits(FILE* f, Bitmap& b) {
  for (auto& p : b.pixels) {
    int c;
    do c = std::fgetc(f); while (c != EOF && c != '0' && c != '1');
    if (c == EOF) return false;
    p = uint8_t(c == '1');
  }
  return true;
}

bool read_raw_bits(FILE* f, Bitmap& b) {
  std::vector<uint8_t> row(size_t(b.width + 7) / 8);
  for (int y = 0; y < b.height; ++y) {
    if (std::fread(row.data(), 1, row.size(), f) != row.size()) return false;
    for (int x = 0; x < b.width; ++x)
      b.pixels[size_t(y) * size_t(b.width) + size_t(x)] = (row[size_t(x) / 8] >> (7 - x % 8)) & 1;
  }
  return true;
}

bool read_gray_bits(FILE* f, Bitmap& b, long maxval) {
  size_t per_pixel = maxval > 255 ? 2 : 1;
  std::vector<uint8_t> row(size_t(b.width) * per_pixel);
  for (int y = 0; y < b.height; ++y) {
    if (std::fread(row.data(), 1, row.size(), f) != row.size()) return false;
    for (int x = 0; x < b.width; ++x) {
      long v = per_pixel == 1 ? row[size_t(x)] : (long(row[2 * size_t(x)]) << 8) | row[2 * size_t(x) + 1];
      // In a PGM maxval is white: with maxval 255, a sample of 254 is already black.
      b.pixels[size_t(y) * size_t(b.width) + size_t(x)] = uint8_t(v < maxval);
    }
  }
  return true;
}

}  // namespace

bool read_pbm(const std::string& path, Bitmap& b, std::string& err) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    err = "cannot read " + path;
    return false;
  }
  int m0 = std::fgetc(f), m1 = std::fgetc(f);
  long w = 0, h = 0;
  long maxval = 1;
  // The tests run left to right and so follow the file: width, height and, for P5 alone, maxval.
  bool ok = m0 == 'P' && (m1 == '1' || m1 == '4' || m1 == '5') && header_number(f, w) &&
            header_number(f, h) && w > 0 && h > 0 && w * h <= 400000000L &&
            (m1 != '5' || (header_number(f, maxval) && maxval > 0 && maxval < 65536));
  if (ok) {
    b.resize(int(w), int(h));
    if (m1 == '1') ok = read_plain_bits(f, b);
    else if (m1 == '4') ok = read_raw_bits(f, b);
    else ok = read_gray_bits(f, b, maxval);
  }
  std::fclose(f);
  if (!ok) err = path + ": not a readable PBM or PGM file";
  return ok;
}
