/*
 * Carries out the commands of one page on a bitmap, and can also walk a page without drawing it.
 * The walk loads the fonts it meets, while drawing only looks them up and passes over definitions,
 * so fonts must be loaded before a page that uses them is drawn. Two positions run side by side:
 * an exact one in DVI units, and one in device pixels that moves by rounded steps and is held
 * within a set drift of the first. Both loops return only at eop; an unexpected command or the end
 * of the data goes to fail.
 */
#include "interpreter.h"

#include <cmath>
#include <string>

#include "fail.h"

void define_font(DviBytes& dvi, int command, FontTable& table, const FontPlaces& places,
                 const Units& units) {
  // Commands 243 to 246 carry the font number in 1 to 4 bytes, and only the 4-byte form is signed.
  int n = command - 242;
  int32_t number = n == 4 ? dvi.signed_n(4) : int32_t(dvi.unsigned_n(n));
  dvi.skip(4);  // checksum
  int32_t scaled = dvi.quad();
  int32_t design = dvi.quad();
  int area_len = dvi.byte();
  int name_len = dvi.byte();
  size_t start = dvi.pos;
  // Skipping first proves that the name's bytes are there before they are copied by offset.
  dvi.skip(size_t(area_len + name_len));
  // The first definition of a number wins. Its repeat has been read to the end by now, so the
  // caller goes on at the next command.
  if (table.by_number.count(number)) return;
  if (scaled <= 0 || design <= 0) fail("font definition with a size that is not positive");
  auto* font = new RefFont;
  // The area is left out: fonts are looked up by name alone.
  font->name.assign(dvi.data.begin() + long(start + size_t(area_len)),
                    dvi.data.begin() + long(start + size_t(area_len + name_len)));
  font->scaled_size = scaled;
  font->design_size = design;
  table.fonts.push_back(font);  // owned by the table even if loading fails
  table.by_number[number] = font;
  load_ref_font(*font, places, units);
}

namespace {

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
long round_pixels(double t) { return long(std::floor(t + 0.5)); }

// DVI positions are 32-bit and wrap, as the file's own arithmetic would.
int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

struct Position {
  int32_t h, v, w, x, y, z;
  long hh, vv;  // device pixels
};

struct Walk {
  Walk(const Units& units, const PageSettings& settings, Bitmap& bitmap)
      : u(units), s(settings), page(bitmap) {}
  const Units& u;
  const PageSettings& s;
  Bitmap& page;
  Position p{};
  int32_t h_threshold = 0, v_threshold = 0;
  const RefFont* font = nullptr;
  std::vector<Position> stack;

  // Pulls hh back to the nearest edge of the allowed band: with a maxdrift of 2 and an exact
  // position that rounds to 100, an hh of 104 becomes 102.
  void drift_h() {
    long t = round_pixels(p.h * u.dvi_to_pixels);
    if (t - p.hh > s.maxdrift_h) p.hh = t - s.maxdrift_h;
    else if (p.hh - t > s.maxdrift_h) p.hh = t + s.maxdrift_h;
  }
  void drift_v() {
    long t = round_pixels(p.v * u.dvi_to_pixels_v);
    if (t - p.vv > s.maxdrift_v) p.vv = t - s.maxdrift_v;
    else if (p.vv - t > s.maxdrift_v) p.vv = t + s.maxdrift_v;
  }
  void move_right(int32_t d) {
    p.h = add32(p.h, d);
    // A small move is rounded by itself, so equal kerns look equal wherever they fall; a large one
    // is rounded from the exact position and clears the drift. Leftward moves count as small up to
    // six times the threshold: with 109226, a move of 200000 is large but -200000 is small.
    if (d >= h_threshold || d <= -6 * h_threshold) {
      p.hh = round_pixels(p.h * u.dvi_to_pixels);
    } else {
      p.hh += round_pixels(d * u.dvi_to_pixels);
      drift_h();
    }
  }
  void move_down(int32_t d) {
    p.v = add32(p.v, d);
    // Unlike sideways moves, up and down share one limit.
    if (d >= v_threshold || d <= -v_threshold) {
      p.vv = round_pixels(p.v * u.dvi_to_pixels_v);
    } else {
      p.vv += round_pixels(d * u.dvi_to_pixels_v);
      drift_v();
    }
  }
  // Glyph pixel (x, y) lands on device pixel (hh - hoff + x, vv - voff + y);
  // under a last-resort size the raster is scaled about the reference point
  // (the lower left corner of the pixel at hoff, voff) and a device pixel is
  // black when its centre falls in a black glyph pixel.
  void stamp(const Glyph& g) {
    // The origin is added only for drawing, so hh and vv stay comparable with the exact position
    // in the drift checks.
    long ox = s.origin_x + p.hh, oy = s.origin_y + p.vv;
    if (font->dpi == font->loaded_dpi) {
      for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
          if (g.bits[size_t(y * g.w + x)]) page.set(ox - g.hoff + x, oy - g.voff + y);
      return;
    }
    double k = double(font->dpi) / font->loaded_dpi;
    // Rows count downward, so the lower edge of pixel row oy is at oy + 1; the + 1 beside voff
    // below has the same cause.
    double rx = double(ox), ry = double(oy + 1);
    // The box is a pixel wider than needed on each side; the test on the glyph pixel decides what
    // is drawn.
    long x0 = long(std::floor(rx - k * g.hoff)) - 1, x1 = long(std::ceil(rx + k * (g.w - g.hoff))) + 1;
    long y0 = long(std::floor(ry - k * (g.voff + 1))) - 1,
         y1 = long(std::ceil(ry + k * (g.h - g.voff - 1))) + 1;
    for (long dy = y0; dy <= y1; ++dy)
      for (long dx = x0; dx <= x1; ++dx) {
        // Goes from device pixel back to glyph pixel, so that enlarging leaves no holes: at k =
        // 1.2 a glyph 10 wide covers about 12 device columns.
        double gx = (dx + 0.5 - rx) / k + g.hoff, gy = (dy + 0.5 - ry) / k + g.voff + 1;
        long ix = long(std::floor(gx)), iy = long(std::floor(gy));
        if (ix >= 0 && iy >= 0 && ix < g.w && iy < g.h && g.bits[size_t(iy * g.w + ix)])
          page.set(dx, dy);
      }
  }
  void character(uint32_t code, bool set) {
    if (!font) fail("character with no font selected");
    if (code > 255) fail("character code above 255");
    const Glyph& g = font->chars[code];
    if (g.has_raster) {
      stamp(g);
      if (s.chars_drawn) s.chars_drawn->push_back({font, code});
    }
    // A character without a raster still advances, which is how fonts with TFM widths keep the
    // spacing.
    if (set) {
      p.h = add32(p.h, g.tfm_width);
      p.hh += g.pixel_width;
    }
    drift_h();
  }
  // A rule's lower left pixel is the reference point's pixel (hh, vv), the
  // same pixel a glyph's (hoff, voff) lands on.
  void rule(bool set) {
    int32_t a = dvi_height, b = dvi_width;
    long w = 0;
    if (a > 0 && b > 0) {
      // Rounds up, but forgives a tiny excess from floating point: 0.2 pixels give 1, while
      // 3.00000001 still give 3.
      w = long(std::trunc(b * u.dvi_to_pixels + 0.9999999));
      long ht = long(std::trunc(a * u.dvi_to_pixels_v + 0.9999999));
      long x = s.origin_x + p.hh, y = s.origin_y + p.vv;
      // fill leaves out its end row, hence the + 1: a height of 2 at y = 50 blackens rows 49 and
      // 50.
      page.fill(x, y - ht + 1, x + w, y + 1);
    }
    // The move is made even when a side is not positive and nothing is drawn; w is then 0, and
    // only the drift check can shift hh.
    if (set) {
      p.h = add32(p.h, b);
      p.hh += w;
      drift_h();
    }
  }
  int32_t dvi_height = 0, dvi_width = 0;
};

}  // namespace

void draw_page(DviBytes& dvi, const FontTable& table, const Units& u, const PageSettings& s,
               Bitmap& page) {
  Walk walk(u, s, page);
  // A fortieth of an inch in DVI units, 118407 for scaled points at magnification 1000. It serves
  // sideways moves until a font is selected; the vertical one holds for the whole page.
  int32_t default_threshold = int32_t(u.hres * 0.025 / u.dvi_to_pixels);
  walk.h_threshold = default_threshold;
  walk.v_threshold = int32_t(u.vres * 0.025 / u.dvi_to_pixels_v);
  // A reference, so restoring p on a pop moves the walk itself.
  Position& p = walk.p;
  // An inch has 4736286.72 scaled points, so the offset becomes inches and then DVI units. The
  // vertical line may use hres as well, because the resolution cancels out in the quotient.
  double h0 = u.hres / u.dvi_to_pixels * s.offset_h / 4736286.72;
  double v0 = u.hres / u.dvi_to_pixels * s.offset_v / 4736286.72;
  if (!(std::fabs(h0) < 2147483647.0 && std::fabs(v0) < 2147483647.0))
    fail("page offset beyond the 32-bit DVI positions");
  p.h = int32_t(h0);
  p.v = int32_t(v0);
  p.hh = round_pixels(p.h * u.dvi_to_pixels);
  p.vv = round_pixels(p.v * u.dvi_to_pixels_v);
  for (;;) {
    int c = dvi.byte();
    if (c <= 127) {
      walk.character(uint32_t(c), true);
    } else if (c >= 128 && c <= 131) {
      walk.character(dvi.unsigned_n(c - 127), true);
    } else if (c >= 133 && c <= 136) {
      walk.character(dvi.unsigned_n(c - 132), false);
    } else if (c == 132 || c == 137) {
      walk.dvi_height = dvi.quad();
      walk.dvi_width = dvi.quad();
      walk.rule(c == 132);
    } else if (c == 138) {
    } else if (c == 140) {
      return;
    } else if (c == 141) {
      if (walk.stack.size() >= 99) fail("stack overflow on a page");
      // Saves both positions and w, x, y, z together; the current font is not part of it and
      // outlives a pop.
      walk.stack.push_back(p);
    } else if (c == 142) {
      if (walk.stack.empty()) fail("more pops than pushes");
      p = walk.stack.back();
      walk.stack.pop_back();
    } else if (c >= 143 && c <= 146) {
      walk.move_right(dvi.signed_n(c - 142));
    } else if (c >= 147 && c <= 151) {
      // 147 repeats the last w, while 148 to 151 first set it from 1 to 4 bytes; x, y and z work
      // the same way.
      if (c > 147) p.w = dvi.signed_n(c - 147);
      walk.move_right(p.w);
    } else if (c >= 152 && c <= 156) {
      if (c > 152) p.x = dvi.signed_n(c - 152);
      walk.move_right(p.x);
    } else if (c >= 157 && c <= 160) {
      walk.move_down(dvi.signed_n(c - 156));
    } else if (c >= 161 && c <= 165) {
      if (c > 161) p.y = dvi.signed_n(c - 161);
      walk.move_down(p.y);
    } else if (c >= 166 && c <= 170) {
      if (c > 166) p.z = dvi.signed_n(c - 166);
      walk.move_down(p.z);
    } else if ((c >= 171 && c <= 234) || (c >= 235 && c <= 238)) {
      // Numbers 0 to 63 sit in the command itself; larger ones follow in 1 to 4 bytes.
      int32_t k = c <= 234 ? c - 171 : int32_t(dvi.unsigned_n(c - 234));
      auto it = table.by_number.find(k);
      if (it == table.by_number.end()) fail("undefined font number " + std::to_string(k));
      walk.font = it->second;
      walk.h_threshold = walk.font->motion_threshold;
    } else if (c >= 239 && c <= 242) {
      dvi.skip(dvi.unsigned_n(c - 238));
    } else if (c >= 243 && c <= 246) {
      // The font number, then checksum, scaled size and design size at four bytes each.
      dvi.skip(size_t(c - 242 + 12));
      int a = dvi.byte(), l = dvi.byte();
      dvi.skip(size_t(a + l));
    } else {
      fail("command " + std::to_string(c) + " inside a page");
    }
  }
}

void skip_page(DviBytes& dvi, FontTable& table, const FontPlaces& places, const Units& units) {
  for (;;) {
    int c = dvi.byte();
    if (c <= 127 || c == 138 || c == 141 || c == 142 || c == 147 || c == 152 || c == 161 ||
        c == 166 || (c >= 171 && c <= 234)) {
      continue;
    } else if (c >= 128 && c <= 136 && c != 132) {
      dvi.skip(size_t(c <= 131 ? c - 127 : c - 132));
    } else if (c == 132 || c == 137) {
      dvi.skip(8);
    } else if (c == 140) {
      return;
    } else if (c >= 143 && c <= 170) {
      // Each entry is one less than the first command of a group with 1 to 4 parameter bytes: 150
      // lies 3 above 147 and so carries 3 bytes.
      static const int base[] = {142, 147, 152, 156, 161, 166};
      int n = 0;
      for (int b : base)
        if (c > b && c <= b + 4) n = c - b;
      dvi.skip(size_t(n));
    } else if (c >= 235 && c <= 238) {
      dvi.skip(size_t(c - 234));
    } else if (c >= 239 && c <= 242) {
      dvi.skip(dvi.unsigned_n(c - 238));
    } else if (c >= 243 && c <= 246) {
      // Reads its own parameters, so nothing is skipped here.
      define_font(dvi, c, table, places, units);
    } else {
      fail("command " + std::to_string(c) + " inside a page");
    }
  }
}
