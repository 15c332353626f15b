// What the figure tests share: the test fonts, TFM metrics read here (not
// by kolmo), a walk over DVI pages that follows positions, fonts and the
// transformations graphicx writes as "ps:" specials, and image comparison
// within a pixel.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace figures {

extern const std::string font_dir;
extern const std::string corpus_dir;

// The test fonts (TFM, PK at every resolution) and the figure path.
e2e::RunOptions font_options(const std::string& figure_dir);

// Widths, heights and depths of a TFM file's characters in DVI units at a
// size (2^-16 pt units of the usual TeX scale), and its slant.
struct Metrics {
  std::map<int, double> width, height, depth;
  double slant = 0;
};
Metrics read_metrics(const std::string& name, double size);

// An affine map (x, y) -> (a x + c y + e, b x + d y + f), PostScript's order.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // The map that applies `inner` first, then this one.
  Affine then_inner(const Affine& inner) const;
  static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Affine scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
  static Affine rotate(double degrees);
};

// A figure special met on a page: where it stands (device pixels of the
// page's resolution, y down), the transformation of the "ps:" specials in
// force around it (device pixels to device pixels), and its keywords.
struct FigureUse {
  double h = 0, v = 0;
  Affine around;
  std::map<std::string, double> values;
  std::string file;
  bool clip = false;
};

// Any special met on a page: its text without leading blanks and where it
// stands, in device pixels of the page's resolution from the DVI origin (y
// down): the DVI position rounded, and the pixel position a printer driver
// keeps, which adds small motions one by one, each rounded, and lets the sum
// drift from the rounded DVI position by at most the default Maxdrift
// (resolution / 100 below 600 dpi, resolution / 200 + 3 up to 1199).
struct PlacedSpecial {
  double h = 0, v = 0;
  long pixel_h = 0, pixel_v = 0;
  std::string text;
};

struct WalkedPage {
  std::vector<FigureUse> figures;
  std::vector<PlacedSpecial> specials;
  std::vector<uint8_t> without_specials;  // the DVI file, every special of the page a run of nop
};

// Walks page `index` (from 0) of a DVI file at a resolution.
WalkedPage walk_page(const std::vector<uint8_t>& dvi, int index, int dpi);

// The expected drawing of the figures: a PostScript page on letter paper in
// which each figure is drawn on its own by its transformation, computed here.
std::string expected_figures_ps(const std::vector<FigureUse>& figures, int dpi,
                                const std::string& figure_dir);

// Ink of `got` with no ink of `want` within one pixel, and the other way
// round; a description of the first few, empty when there is none.
std::string compare_within_a_pixel(const e2e::Bitmap& got, const e2e::Bitmap& want);
// The same within `radius` pixels.
std::string compare_within(const e2e::Bitmap& got, const e2e::Bitmap& want, int radius);
// The union of two images of one size.
e2e::Bitmap ink_of_both(const e2e::Bitmap& a, const e2e::Bitmap& b);

}  // namespace figures
