// DVI fixtures shared by the end-to-end tests. Lengths are in DVI units of
// the usual TeX scale (one unit is a scaled point, 2^-16 pt).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dvi_writer.h"

struct Bitmap;  // the reference rasterizer's page

namespace e2e {

// DVI units per inch (72.27 pt of 65536 sp).
constexpr double kUnitsPerInch = 4736286.72;
inline int32_t inches(double in) { return static_cast<int32_t>(in * kUnitsPerInch + (in < 0 ? -0.5 : 0.5)); }

// A document whose pages carry page marks: the page written k-th (from 1)
// shows k small squares in a row, so a rendered page tells which DVI page
// it is. counts[i] is the \count0 of page i+1.
testkit::DviWriter marked_pages(const std::vector<int32_t>& counts);

// Begins page 1 and sets "a" in font 0 (which the caller defines) one inch
// in from the top left corner.
void begin_page_with_a(testkit::DviWriter& d);

// One page with the special and a rule of a tenth of an inch after it.
testkit::DviWriter special_page(const std::string& special);

// One page that sets "a" in font 0, defined with the given name and area.
testkit::DviWriter font_page(const std::string& name, const std::string& area);

// A TFM file of one character, "a", half the design size wide.
std::vector<uint8_t> one_char_tfm();

// The number of the page mark (k above) on a rendered page at dpi, or 0
// when the page shows none.
int page_mark(const Bitmap& page, int xdpi, int ydpi);

}  // namespace e2e
