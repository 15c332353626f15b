/*
 * Turns a font's name and sizes into widths and rasters for its characters. The wanted resolution
 * is computed and snapped to a standard one; then dumps near it, dumps at the last-resort sizes
 * and lastly the TFM file are tried, stopping at the first that exists. The two parsers need the
 * font's scaled size and the units set beforehand. A file that exists but is malformed ends in
 * fail, not in a try of the next place, while a font found nowhere just keeps its empty glyphs.
 */
#include "glyph_fonts.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "fail.h"

// Exactly floor(|x| |s| / 2^20) with the sign of x s, worked in 64 bits (the
// 15-bit splitting of 32-bit arithmetic gives the same value where it fits).
int32_t scale_fix_word(int32_t x, int32_t s) {
  // Shifting the magnitude turns -1.5 into -1; shifting the signed product would give -2.
  int64_t product = (std::llabs(int64_t(x)) * std::llabs(int64_t(s))) >> 20;
  return int32_t(uint32_t((x < 0) != (s < 0) ? -product : product));
}

namespace {

int pixels_from_width(int32_t w, double dvi_to_pixels) {
  // Halves go away from zero, so w and -w get opposite widths: 2.5 gives 3 and -2.5 gives -3.
  if (w >= 0) return int(std::trunc(w * dvi_to_pixels + 0.5));
  return -int(std::trunc(-double(w) * dvi_to_pixels + 0.5));
}

std::vector<int> standard_resolutions(int base) {
  // The two end values are sentinels: an insertion finds a larger entry to stop at, and snap_dpi
  // has a neighbour on both sides.
  std::vector<int> list{0, 99999999};
  auto insert = [&list](int r) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == r) return;
      if (list[i] > r) {
        list.insert(list.begin() + long(i), r);
        return;
      }
    }
  };
  insert(base);
  // The half step, base times the square root of 1.2, in integers: 300 gives 34901320 / 106040 =
  // 329.
  insert(int((long(base) * 116161 + 53020) / 106040));
  // m + f / d is the exact value of base times a power of 1.2, so rounding errors do not build up.
  // From 300 the steps are 360, 432, then 518 + 50/125, entered as 518, then 622 + 50/625, entered
  // as 622.
  long m = base, f = 0, d = 1;
  for (int i = 0; i < 9; ++i) {
    f = 6 * f + (m % 5) * d;
    m = m + m / 5;
    d = 5 * d;
    if (f > d) {
      f -= d;
      m += 1;
    }
    insert(int(2 * f >= d ? m + 1 : m));
  }
  return list;
}

bool file_exists(const std::string& path) {
  std::ifstream f(path);
  return bool(f);
}

// The dump file for a font at one resolution, or "" when there is none.
std::string find_dump(const std::vector<std::string>& dirs, const std::string& name, int dpi) {
  // The steps down from a very small resolution can reach 0 or less.
  if (dpi <= 0) return "";
  std::string leaf = name + "." + std::to_string(dpi) + "dump";
  for (const std::string& dir : dirs) {
    std::string nested = dir + "/" + std::to_string(dpi) + "dpi/" + leaf;
    if (file_exists(nested)) return nested;
    std::string flat = dir + "/" + leaf;
    if (file_exists(flat)) return flat;
  }
  return "";
}

[[noreturn]] void bad_dump(const std::string& path, const std::string& what) {
  fail("bad raster dump " + path + ": " + what);
}

}  // namespace

void parse_dump(std::istream& in, const std::string& path, RefFont& font, const Units& units) {
  std::string line;
  if (!std::getline(in, line) || line != "kolmo-mkpk-dump 1") bad_dump(path, "first line");
  // This line must be present, but its content is not looked at.
  if (!std::getline(in, line)) bad_dump(path, "no font line");
  for (;;) {
    if (!std::getline(in, line)) bad_dump(path, "no end line");
    if (line == "end") break;
    std::istringstream fields(line);
    long code, w, h, hoff, voff, dx, tfmwidth;
    std::string k1, k2, k3, k4, k5, k6, k7;
    if (!(fields >> k1 >> code >> k2 >> w >> k3 >> h >> k4 >> hoff >> k5 >> voff >> k6 >> dx >> k7 >>
          tfmwidth) ||
        k1 != "char" || k2 != "w" || k3 != "h" || k4 != "hoff" || k5 != "voff" || k6 != "dx" ||
        k7 != "tfmwidth")
      bad_dump(path, "bad char line: " + line);
    // The code indexes a table of 256. The sides are bounded before they are multiplied, and the
    // bound on w * h lets a pixel index fit an int.
    if (code < 0 || code > 255 || w < 0 || h < 0 || w > 20000 || h > 20000 || w * h > 50000000L ||
        std::labs(hoff) > 1000000 || std::labs(voff) > 1000000 || std::labs(dx) > 1000000)
      bad_dump(path, "value out of range: " + line);
    Glyph& g = font.chars[code];
    // A code that occurs twice keeps nothing of its earlier glyph.
    g = Glyph();
    g.tfm_width = scale_fix_word(int32_t(tfmwidth), font.scaled_size);
    g.pixel_width = int32_t(dx);
    // A dx of 0 beside a nonzero width stands for no escapement given, so the width is rounded
    // instead.
    if (g.pixel_width == 0 && g.tfm_width != 0)
      g.pixel_width = pixels_from_width(g.tfm_width, units.dvi_to_pixels);
    g.has_raster = true;
    g.w = int(w);
    g.h = int(h);
    g.hoff = int(hoff);
    g.voff = int(voff);
    g.bits.clear();  // grows row by row: no more than the file holds
    for (long y = 0; y < h; ++y) {
      if (!std::getline(in, line) || long(line.size()) != w) bad_dump(path, "bad raster row");
      for (char c : line) {
        if (c != '0' && c != '1') bad_dump(path, "bad raster row");
        g.bits.push_back(uint8_t(c == '1'));
      }
    }
  }
}

namespace {

void read_dump(const std::string& path, RefFont& font, const Units& units) {
  std::ifstream in(path);
  parse_dump(in, path, font, units);
}

uint32_t big_endian(const std::vector<uint8_t>& d, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | d[at + size_t(i)];
  return v;
}

}  // namespace

void parse_tfm(const std::vector<uint8_t>& d, const std::string& path, RefFont& font,
               const Units& units) {
  if (d.size() < 24) fail("bad TFM file " + path + ": too short");
  uint32_t lh = big_endian(d, 2, 2), bc = big_endian(d, 4, 2), ec = big_endian(d, 6, 2),
           nw = big_endian(d, 8, 2);
  // bc may be ec + 1, as in bc = 1 and ec = 0: a font with no characters, for which ec + 1 - bc is
  // 0 and does not wrap.
  if (ec > 255 || (bc > ec + 1) || nw > 256) fail("bad TFM file " + path + ": lengths");
  // Six words of lengths come first, then lh header words, one info word per character, and the
  // width table.
  size_t info = 24 + 4 * size_t(lh);
  size_t widths = info + 4 * size_t(ec + 1 - bc);
  if (d.size() < widths + 4 * size_t(nw)) fail("bad TFM file " + path + ": too short");
  for (uint32_t c = bc; c <= ec && ec >= bc; ++c) {
    uint32_t index = d[info + 4 * (c - bc)];
    if (index >= nw) {
      if (index == 0) continue;
      fail("bad TFM file " + path + ": width index");
    }
    Glyph& g = font.chars[c];
    // has_raster stays false, so such a character moves the position but draws nothing.
    g = Glyph();
    g.tfm_width = scale_fix_word(int32_t(big_endian(d, widths + 4 * index, 4)), font.scaled_size);
    g.pixel_width = pixels_from_width(g.tfm_width, units.dvi_to_pixels);
  }
}

namespace {

// Widths only, from <tfm_dir>/<name>.tfm; false when there is no such file.
bool read_tfm(const std::string& path, RefFont& font, const Units& units) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  parse_tfm(d, path, font, units);
  return true;
}

// Resolutions a dump is looked for at: the wanted one, then +1, -1, ... +L, -L.
std::vector<int> nearby(int dpi) {
  std::vector<int> r{dpi};
  // For 600 the limit is 2, and the order is 600, 601, 599, 602, 598.
  int limit = dpi / 500 + 1;
  for (int k = 1; k <= limit; ++k) {
    r.push_back(dpi + k);
    r.push_back(dpi - k);
  }
  return r;
}

// Last-resort order: the sizes below the wanted one downward, then upward.
std::vector<int> last_resort_order(const std::vector<int>& sizes, int dpi) {
  std::vector<int> order;
  size_t e = 0;
  while (e < sizes.size() && sizes[e] < dpi) ++e;
  // With sizes 300, 600, 1200 and a wanted 700, e is 2 and the order is 600, 300, 1200.
  for (size_t i = e; i-- > 0;) order.push_back(sizes[i]);
  for (size_t i = e; i < sizes.size() && sizes[i] < 30000; ++i) order.push_back(sizes[i]);
  return order;
}

}  // namespace

int snap_dpi(int wanted, int hres) {
  std::vector<int> list = standard_resolutions(hres);
  // On base 300 the tolerance for 328 is 1, so it snaps to 329; 335 is 6 away from 329 and 25 from
  // 360 and stays as it is.
  int tolerance = wanted / 500 + 1;
  size_t i = 1;
  while (list[i] < wanted) ++i;
  int upper = list[i], lower = list[i - 1];
  if (upper - wanted <= tolerance) return upper;
  if (wanted - lower <= tolerance) return lower;
  return wanted;
}

void load_ref_font(RefFont& font, const FontPlaces& places, const Units& units) {
  font.motion_threshold = font.scaled_size / 6;
  // The added half makes the later cast round to nearest: a 10pt font set at 12pt for 300 dpi and
  // magnification 1000 gives 360.5, so 360. The range test is negated so that a NaN fails as well.
  double wanted = double(units.magnification) * font.scaled_size * units.hres /
                  (double(font.design_size) * 1000.0) + 0.5;
  if (!(wanted >= 0 && wanted < 65536)) fail("font " + font.name + " wanted at an impossible resolution");
  font.dpi = snap_dpi(int(wanted), units.hres);
  font.loaded_dpi = font.dpi;
  for (int r : nearby(font.dpi)) {
    std::string path = find_dump(places.dump_dirs, font.name, r);
    if (path.empty()) continue;
    // a neighbouring resolution counts as the wanted one: no scaling
    font.source = path;
    font.from_dump = true;
    read_dump(path, font, units);
    return;
  }
  if (font.dpi < 30000) {
    for (int s : last_resort_order(places.last_resort_sizes, font.dpi)) {
      std::string path = find_dump(places.dump_dirs, font.name, s);
      if (path.empty()) continue;
      font.loaded_dpi = s;
      font.source = path;
      font.from_dump = true;
      read_dump(path, font, units);
      // The dump's widths are pixels at s and are brought to the wanted resolution here: 25 at 600
      // becomes 36600 / 1200 = 30 at 720. The rasters keep their size and are scaled when stamped.
      for (Glyph& g : font.chars)
        g.pixel_width = (2 * g.pixel_width * font.dpi + s) / (2 * s);
      return;
    }
  }
  if (!places.tfm_dir.empty()) {
    std::string path = places.tfm_dir + "/" + font.name + ".tfm";
    if (read_tfm(path, font, units)) font.source = path;
  }
}
