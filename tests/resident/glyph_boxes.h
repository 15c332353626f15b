// Glyph-by-glyph comparison of two renderings of one page. The ink of each
// image is cut into connected pieces (8-neighbour); pieces of the two
// images that touch or overlap (within one pixel) are grouped, so that a
// glyph whose parts join differently in the two renderings is still one
// group. Each group's ink box in one image must be within the tolerance of
// its box in the other, and no group may have ink in one image only.
#pragma once
#include <string>
#include <vector>

#include "bitmap.h"

struct InkBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
  bool empty() const { return x1 < x0; }
  void add(int x, int y);
  void add(const InkBox& b);
};

struct GlyphComparison {
  int groups = 0;     // groups with ink in both images
  int largest = 0;    // pieces in the largest group (1 or 2 for lone glyphs)
  std::vector<std::string> faults;  // one line per group out of tolerance
};

GlyphComparison compare_glyphs(const Bitmap& expected, const Bitmap& actual, int tolerance);
