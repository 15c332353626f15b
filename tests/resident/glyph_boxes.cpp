/*
 * Compares two page bitmaps by the bounding boxes of their ink, so that small shifts pass and
 * larger ones are reported. compare_glyphs labels the connected pieces of each image, joins pieces
 * of the two images that overlap or touch, and gathers one box per image for each joined group.
 * Ink with no partner within one pixel in the other image is a fault whatever the tolerance.
 */
#include "glyph_boxes.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

void InkBox::add(int x, int y) {
  if (empty()) {
    x0 = x1 = x;
    y0 = y1 = y;
    return;
  }
  x0 = std::min(x0, x);
  x1 = std::max(x1, x);
  y0 = std::min(y0, y);
  y1 = std::max(y1, y);
}

void InkBox::add(const InkBox& b) {
  // An empty box holds no ink, so its corners must not stretch this one.
  if (b.empty()) return;
  add(b.x0, b.y0);
  add(b.x1, b.y1);
}

namespace {

// Labels the 8-connected pieces of ink; returns their count. label[i] = -1
// for white pixels.
int label_pieces(const Bitmap& b, std::vector<int>& label) {
  label.assign(b.pixels.size(), -1);
  int count = 0;
  std::vector<int> stack;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      size_t i = size_t(y) * size_t(b.width) + size_t(x);
      if (!b.pixels[i] || label[i] >= 0) continue;
      // Pixels are labelled when pushed, not when popped, so each goes on the stack once and the
      // scan passes over finished pieces.
      label[i] = count;
      stack.push_back(int(i));
      while (!stack.empty()) {
        int at = stack.back();
        stack.pop_back();
        int cx = at % b.width, cy = at / b.width;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = cx + dx, ny = cy + dy;
            if (!b.inside(nx, ny)) continue;
            size_t n = size_t(ny) * size_t(b.width) + size_t(nx);
            if (b.pixels[n] && label[n] < 0) {
              label[n] = count;
              stack.push_back(int(n));
            }
          }
        }
      }
      ++count;
    }
  }
  return count;
}

// Returns the root of i's group, halving the path on the way up to shorten later searches.
int find(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

GlyphComparison compare_glyphs(const Bitmap& expected, const Bitmap& actual, int tolerance) {
  GlyphComparison result;
  // The loops below index both label arrays with one width, so the sizes must agree.
  if (expected.width != actual.width || expected.height != actual.height) {
    result.faults.push_back("page sizes differ");
    return result;
  }
  std::vector<int> la, lb;
  int na = label_pieces(expected, la), nb = label_pieces(actual, lb);
  // Union-find over the pieces of both images: expected first, then actual.
  std::vector<int> parent(size_t(na + nb));
  std::iota(parent.begin(), parent.end(), 0);
  const int w = expected.width;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < w; ++x) {
      int a = la[size_t(y) * size_t(w) + size_t(x)];
      if (a < 0) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (!actual.inside(x + dx, y + dy)) continue;
          int b = lb[size_t(y + dy) * size_t(w) + size_t(x + dx)];
          // Actual pieces are numbered after the expected ones: with na = 3, actual piece 0 is
          // node 3. A piece touching two pieces of the other image puts all three in one group.
          if (b >= 0) parent[size_t(find(parent, a))] = find(parent, na + b);
        }
    }
  }
  // Indexed by group root; entries of other nodes stay empty and are passed over below.
  std::vector<InkBox> box_a(size_t(na + nb)), box_b(size_t(na + nb));
  std::vector<int> pieces(size_t(na + nb), 0);
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = size_t(y) * size_t(w) + size_t(x);
      if (la[i] >= 0) box_a[size_t(find(parent, la[i]))].add(x, y);
      if (lb[i] >= 0) box_b[size_t(find(parent, na + lb[i]))].add(x, y);
    }
  for (int p = 0; p < na + nb; ++p) pieces[size_t(find(parent, p))]++;
  for (int g = 0; g < na + nb; ++g) {
    if (find(parent, g) != g) continue;
    const InkBox &a = box_a[size_t(g)], &b = box_b[size_t(g)];
    char line[200];
    if (a.empty() || b.empty()) {
      const InkBox& only = a.empty() ? b : a;
      std::snprintf(line, sizeof line, "ink only in the %s image at x %d..%d y %d..%d",
                    a.empty() ? "actual" : "expected", only.x0, only.x1, only.y0, only.y1);
      result.faults.push_back(line);
      continue;
    }
    result.groups++;
    result.largest = std::max(result.largest, pieces[size_t(g)]);
    // The edge that moved furthest decides: x 10..20 against 11..23 with equal y gives 3, a fault
    // at tolerance 2 but not at 3.
    int worst = std::max({std::abs(a.x0 - b.x0), std::abs(a.x1 - b.x1), std::abs(a.y0 - b.y0),
                          std::abs(a.y1 - b.y1)});
    if (worst > tolerance) {
      std::snprintf(line, sizeof line, "glyph at x %d..%d y %d..%d drawn at x %d..%d y %d..%d", a.x0, a.x1,
                    a.y0, a.y1, b.x0, b.x1, b.y0, b.y1);
      result.faults.push_back(line);
    }
  }
  return result;
}
