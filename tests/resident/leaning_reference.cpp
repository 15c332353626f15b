/*
 * Draws one page of a DVI file into a bitmap after replacing the rasters of the named fonts with
 * linearly mapped ones. draw_leaning_page collects the wanted page and its fonts, passes the
 * glyphs of the named fonts through lean, and then has draw_page place them. lean samples
 * backwards, asking black_at about the source point under the centre of each target pixel. The
 * mapping has to come after collect_pages, which is given the font table to fill, and before
 * draw_page, which is given it to draw from.
 */
#include "leaning_reference.h"

#include <algorithm>
#include <cmath>

#include "dvi_bytes.h"
#include "dvi_file.h"
#include "glyph_fonts.h"
#include "interpreter.h"

namespace {

// The glyph's pixel (col, row) covers x in [col - hoff, col - hoff + 1) and
// u in [voff - row, voff - row + 1) about the reference point.
bool black_at(const Glyph& g, double x, double u) {
  // With voff 7, u = 6.5 gives row ceil(0.5) = 1, which covers [6, 7).
  double col = std::floor(x + g.hoff), row = std::ceil(g.voff - u);
  if (col < 0 || row < 0 || col >= g.w || row >= g.h) return false;
  return g.bits[size_t(row) * size_t(g.w) + size_t(col)] != 0;
}

void lean(Glyph& g, double a, double c, double d) {
  if (!g.has_raster || g.w == 0 || g.h == 0) return;
  // Corners of the source box, mapped.
  double sx0 = -g.hoff, sx1 = g.w - g.hoff, su0 = g.voff + 1 - g.h, su1 = g.voff + 1;
  double xs[4] = {a * sx0 + c * su0, a * sx1 + c * su0, a * sx0 + c * su1, a * sx1 + c * su1};
  // One spare column on each side; col1 is exclusive, whereas row1 is inclusive.
  int col0 = int(std::floor(*std::min_element(xs, xs + 4))) - 1;
  int col1 = int(std::ceil(*std::max_element(xs, xs + 4))) + 1;
  // The target row index r (from the reference row, downwards) spans u'
  // in [-r, -r + 1).
  int row0 = int(std::floor(-su1 * d)), row1 = int(std::ceil(-su0 * d));
  Glyph out = g;
  out.w = col1 - col0;
  out.h = row1 - row0 + 1;
  out.hoff = -col0;
  out.voff = -row0;
  out.bits.assign(size_t(out.w) * size_t(out.h), 0);
  for (int r = 0; r < out.h; ++r) {
    // Centre of the target row, taken back through d: with d = 2, three rows above the reference
    // row gives 3.5 / 2 = 1.75.
    double u = (-(row0 + r) + 0.5) / d;
    for (int k = 0; k < out.w; ++k) {
      double x = col0 + k + 0.5;
      if (black_at(g, (x - c * u) / a, u)) out.bits[size_t(r) * size_t(out.w) + size_t(k)] = 1;
    }
  }
  g = out;
}

}  // namespace

bool draw_leaning_page(const std::string& dvi_path, const std::string& dump_dir, int dpi, int count0,
                       const Leaning& leaning, Bitmap& page, std::string& error, int vdpi) {
  if (vdpi == 0) vdpi = dpi;
  DviBytes dvi;
  if (!dvi.load(dvi_path)) {
    error = "cannot read " + dvi_path;
    return false;
  }
  Units units;
  read_preamble(dvi, dpi, vdpi, 0, 0, units);
  FontPlaces places;
  places.dump_dirs.push_back(dump_dir);
  Selection select;
  select.ranges_given = true;
  select.ranges.push_back({count0, count0});
  FontTable fonts;
  std::vector<PageInfo> pages = collect_pages(dvi, select, fonts, places, units);
  bool ok = pages.size() == 1;
  if (!ok) error = "page " + std::to_string(count0) + " is not in " + dvi_path;
  for (RefFont* f : fonts.fonts) {
    if (std::find(leaning.fonts.begin(), leaning.fonts.end(), f->name) == leaning.fonts.end()) continue;
    if (!f->from_dump) {
      ok = false;
      error = "no raster dump for " + f->name;
    }
    for (Glyph& g : f->chars) lean(g, leaning.a, leaning.c, leaning.d);
  }
  if (ok) {
    PageSettings settings;
    // Integer steps: 300 dpi gives 3, 600 gives 6, 1200 gives 9.
    auto drift = [](int r) { return r < 600 ? r / 100 : r < 1199 ? r / 200 + 3 : r / 400 + 6; };
    settings.maxdrift_h = drift(dpi);
    settings.maxdrift_v = drift(vdpi);
    settings.origin_x = dpi;
    settings.origin_y = vdpi;
    // Letter paper, rounded to whole pixels: 2550 by 3300 at 300 dpi.
    page.resize(int(612.0 * dpi / 72 + 0.5), int(792.0 * vdpi / 72 + 0.5));
    dvi.pos = pages[0].start;
    draw_page(dvi, fonts, units, settings, page);
  }
  for (RefFont* f : fonts.fonts) delete f;
  return ok;
}
