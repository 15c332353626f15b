// kolmo-pbmdiff: compares two PBM pages pixel for pixel. Prints the number
// of differing pixels; on a difference it can write a colour diff image
// (PPM) cropped to the differing area with a margin: black where both are
// black, red where only the first is, blue where only the second is.
// Exit code 0 identical, 1 different, 2 unreadable input.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bitmap.h"
#include "fail.h"


namespace {

struct Difference {
  long count = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // bounding box of the differing pixels
};

int pixel(const Bitmap& b, int x, int y) { return b.inside(x, y) ? b.at(x, y) : 0; }

Difference compare(const Bitmap& a, const Bitmap& b) {
  Difference d;
  if (a.width == b.width && a.height == b.height && a.pixels == b.pixels) return d;
  int w = std::max(a.width, b.width), h = std::max(a.height, b.height);
  d.x0 = w;
  d.y0 = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool outside = !a.inside(x, y) || !b.inside(x, y);
      if (!outside && a.at(x, y) == b.at(x, y)) continue;
      if (outside && pixel(a, x, y) == 0 && pixel(b, x, y) == 0 && a.width == b.width &&
          a.height == b.height)
        continue;
      ++d.count;
      d.x0 = std::min(d.x0, x);
      d.y0 = std::min(d.y0, y);
      d.x1 = std::max(d.x1, x);
      d.y1 = std::max(d.y1, y);
    }
  return d;
}

bool write_diff(const std::string& path, const Bitmap& a, const Bitmap& b, const Difference& d) {
  const int margin = 24;
  int x0 = std::max(0, d.x0 - margin), y0 = std::max(0, d.y0 - margin);
  int x1 = std::min(std::max(a.width, b.width) - 1, d.x1 + margin);
  int y1 = std::min(std::max(a.height, b.height) - 1, d.y1 + margin);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n# crop of the page from x %d y %d\n%d %d\n255\n", x0, y0, x1 - x0 + 1,
               y1 - y0 + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      int pa = pixel(a, x, y), pb = pixel(b, x, y);
      unsigned char rgb[3] = {255, 255, 255};
      if (pa && pb) rgb[0] = rgb[1] = rgb[2] = 0;
      else if (pa) rgb[1] = rgb[2] = 0;
      else if (pb) rgb[0] = rgb[1] = 0;
      std::fwrite(rgb, 1, 3, f);
    }
  bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  fail_program_name = "kolmo-pbmdiff";
  std::string diff_path, first, second;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--diff" && i + 1 < argc) diff_path = argv[++i];
    else if (first.empty()) first = arg;
    else if (second.empty()) second = arg;
    else fail("too many arguments");
  }
  if (second.empty()) {
    std::fprintf(stderr, "usage: kolmo-pbmdiff [--diff out.ppm] first.pbm second.pbm\n");
    return 2;
  }
  Bitmap a, b;
  std::string err;
  if (!read_pbm(first, a, err) || !read_pbm(second, b, err)) fail(err);
  Difference d = compare(a, b);
  if (a.width != b.width || a.height != b.height)
    std::printf("size differs: %dx%d against %dx%d\n", a.width, a.height, b.width, b.height);
  std::printf("%ld differing pixels", d.count);
  if (d.count > 0) std::printf(" within x %d..%d y %d..%d", d.x0, d.x1, d.y0, d.y1);
  std::printf("\n");
  bool same = d.count == 0 && a.width == b.width && a.height == b.height;
  if (!same && !diff_path.empty()) {
    if (d.count == 0) d = Difference{0, 0, 0, 0, 0};
    if (!write_diff(diff_path, a, b, d)) fail("cannot write " + diff_path);
  }
  return same ? 0 : 1;
}
