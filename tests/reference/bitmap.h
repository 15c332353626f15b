// A page-sized one-bit raster and the PBM/PPM file forms the render check
// uses. Test-only: the reference rasterizer writes pages with it and the
// compare tool reads Ghostscript's pages and ours with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // one byte per pixel, 1 = black; row-major from the top

  void resize(int w, int h);
  bool inside(long x, long y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  void set(long x, long y);  // pixels outside the page are dropped
  // Blackens columns [x0, x1) of rows [y0, y1), clipped to the page.
  void fill(long x0, long y0, long x1, long y1);
  bool operator==(const Bitmap&) const = default;
};

// Writes raw PBM (P4). Returns false with a message in err on failure.
bool write_pbm(const std::string& path, const Bitmap& b, std::string& err);
// Reads plain (P1) or raw (P4) PBM, or raw PGM (P5) in which every pixel
// darker than white counts as black (so coloured marks count as marks).
bool read_pbm(const std::string& path, Bitmap& b, std::string& err);
