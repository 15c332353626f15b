/*
 * Turns the preamble into the run's units, then walks the body once to list the pages to draw. The
 * preamble must be read first: it leaves the position at the first command after it, and loading
 * fonts in the walk needs the units. Pages not selected are walked too, since they may hold font
 * definitions.
 */
#include "dvi_file.h"

#include <string>

#include "fail.h"

void read_preamble(DviBytes& dvi, int hres, int vres, int mag_mode, int32_t mag, Units& u) {
  if (dvi.byte() != 247) fail("DVI file does not begin with pre");
  if (dvi.byte() != 2) fail("DVI id byte is not 2");
  int32_t num = dvi.quad(), den = dvi.quad(), file_mag = dvi.quad();
  if (num <= 0 || den <= 0) fail("DVI preamble with num or den not positive");
  u.hres = hres;
  u.vres = vres;
  if (mag_mode > 0) u.magnification = mag;
  else if (mag_mode < 0) u.magnification = int32_t((int64_t(mag) * file_mag + 500) / 1000);
  else u.magnification = file_mag;
  if (u.magnification <= 0) fail("magnification not positive");
  // num / den is a DVI unit in 10^-7 m; an inch has 254000 of those, and the other 1000 undoes the
  // magnification's scale.
  u.dvi_to_pixels = double(num) * u.hres * u.magnification / (double(den) * 254000000.0);
  u.dvi_to_pixels_v = double(num) * u.vres * u.magnification / (double(den) * 254000000.0);
  u.fix_to_dvi = den / 7227.0 / 1048576.0 * (25400000.0 / num);
  // an inch in DVI units must fit the 32-bit positions
  if (!(u.hres / u.dvi_to_pixels < 2147483647.0) || !(u.vres / u.dvi_to_pixels_v < 2147483647.0))
    fail("DVI units too small: an inch does not fit in 32 bits");
  dvi.skip(dvi.byte());
}

namespace {

bool wanted(const Selection& s, int32_t n) {
  if (s.odd_only && n % 2 == 0) return false;
  if (s.even_only && n % 2 != 0) return false;
  if (!s.ranges_given) return true;
  for (auto [lo, hi] : s.ranges)
    if (lo <= n && n <= hi) return true;
  return false;
}

}  // namespace

std::vector<PageInfo> collect_pages(DviBytes& dvi, const Selection& s, FontTable& fonts,
                                    const FontPlaces& places, const Units& u) {
  std::vector<PageInfo> pages;
  bool started = !s.first_given, stopped = false;
  long taken = 0;
  for (;;) {
    int c = dvi.byte();
    if (c == 248) break;
    if (c == 138) continue;
    if (c >= 243 && c <= 246) {
      define_font(dvi, c, fonts, places, u);
      continue;
    }
    if (c >= 239 && c <= 242) {
      dvi.skip(dvi.unsigned_n(c - 238));
      continue;
    }
    if (c != 139) fail("expected bop, found command " + std::to_string(c));
    int32_t count0 = dvi.quad();
    // Nine more counts and the back pointer, four bytes each.
    dvi.skip(40);
    size_t start = dvi.pos;
    skip_page(dvi, fonts, places, u);
    if (!started && count0 == s.first_page) started = true;
    if (started && !stopped && taken < s.max_pages && wanted(s, count0)) {
      pages.push_back({start, count0});
      ++taken;
    }
    // Tested after the page is taken, so the last page is itself included, as the first one is.
    if (started && s.last_given && count0 == s.last_page) stopped = true;
  }
  return pages;
}
