/*
 * Works out, apart from kolmo, what a page should look like, so that tests can set its output
 * against an independent answer. walk_page interprets a DVI file up to the end of one page, taking
 * character widths from read_metrics, and records the specials, the figures and the turns or
 * scales in force around each. expected_figures_ps turns those figures into plain PostScript, and
 * compare_within judges two rendered bitmaps by the ink they share. Positions are device pixels
 * with y down from the DVI origin until expected_figures_ps converts them to points with y up, so
 * both steps must be given the same dpi.
 */
#include "figure_support.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace figures {

const std::string font_dir = KOLMO_FONT_DIR;
const std::string corpus_dir = KOLMO_CORPUS_DIR;

// The %f and %d stay unexpanded here, as patterns for kolmo to fill in: cmr10 at 600 dpi is looked
// for as pk/600dpi/cmr10.600pk.
e2e::RunOptions font_options(const std::string& figure_dir) {
  e2e::RunOptions o;
  o.env.push_back("TEXFONTS=" + font_dir + "/tfm");
  o.env.push_back("TEXPKS=" + font_dir + "/pk/%ddpi/%f.%dpk");
  o.env.push_back("TEXINPUTS=" + figure_dir);
  return o;
}

// `size` is the font's scaled size in DVI units, and the metrics come back in the same units. A
// file shorter than the six-word TFM preamble gives empty metrics instead of an error.
Metrics read_metrics(const std::string& name, double size) {
  std::string t = e2e::read_file(font_dir + "/tfm/" + name + ".tfm");
  // u16 takes a byte offset, but s32 takes a word index, since the TFM tables after the preamble
  // are counted in four-byte words.
  auto u16 = [&](size_t i) { return (static_cast<uint8_t>(t[i]) << 8) | static_cast<uint8_t>(t[i + 1]); };
  auto s32 = [&](size_t w) {
    size_t i = 4 * w;
    uint32_t v = (static_cast<uint32_t>(static_cast<uint8_t>(t[i])) << 24) |
                 (static_cast<uint8_t>(t[i + 1]) << 16) | (static_cast<uint8_t>(t[i + 2]) << 8) |
                 static_cast<uint8_t>(t[i + 3]);
    return static_cast<int32_t>(v);
  };
  Metrics m;
  if (t.size() < 24) return m;
  int lh = u16(2), bc = u16(4), ec = u16(6), nw = u16(8), nh = u16(10), nd = u16(12);
  int ni = u16(14), nl = u16(16), nk = u16(18), ne = u16(20);
  // The tables follow one another without gaps, so each start is the one before plus its length; a
  // wrong count shifts all the later ones.
  size_t info = 6 + lh, widths = info + (ec - bc + 1), heights = widths + nw, depths = heights + nh;
  size_t params = depths + nd + ni + nl + nk + ne;
  // TFM dimensions are fractions of the size with 20 binary places: 524288 is one half, so at size
  // 655360 it gives 327680. Fractions of a unit are cut off towards zero.
  auto fix = [&](int32_t f) { return std::trunc(static_cast<double>(f) * size / 1048576.0); };
  for (int c = bc; c <= ec; c++) {
    size_t i = 4 * (info + c - bc);
    int wi = static_cast<uint8_t>(t[i]), hd = static_cast<uint8_t>(t[i + 1]);
    // Width index 0 is how TFM marks a code in the range bc to ec that has no character.
    if (wi == 0) continue;
    m.width[c] = fix(s32(widths + wi));
    // The second byte packs two indices: 0x52 means height 5 and depth 2.
    m.height[c] = fix(s32(heights + (hd >> 4)));
    m.depth[c] = fix(s32(depths + (hd & 15)));
  }
  // The slant is the first parameter and a pure ratio, so it is not multiplied by the size.
  m.slant = s32(params) / 1048576.0;
  return m;
}

// The result applies `i` to a point first and this transform after it, so a chain of calls reads
// from the outside inwards, as successive concats do in PostScript. With {1,0,0,1,10,0} outside
// and {2,0,0,2,0,0} inside, the point 1 1 goes to 12 2.
Affine Affine::then_inner(const Affine& i) const {
  return {a * i.a + c * i.b, b * i.a + d * i.b, a * i.c + c * i.d,
          b * i.c + d * i.d, a * i.e + c * i.f + e, b * i.e + d * i.f + f};
}

Affine Affine::rotate(double degrees) {
  double r = degrees * M_PI / 180;
  return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
}

namespace {

// The pixel position beside the DVI position: small motions are rounded
// one by one and added, large ones (from a sixth of the font's size to the
// right, six times that to the left, 0.025 inch up or down) start again
// from the rounded DVI position, and the pixel position is held within
// Maxdrift pixels of that.
struct PixelPosition {
  double to_pixels;
  long maxdrift;
  long h = 0, v = 0;
  // Halves go up, also below zero: -2.5 becomes -2, where width_pixels would give -3.
  static long round(double x) { return static_cast<long>(std::floor(x + 0.5)); }
  // Pulls the pixel position to the edge of the allowed band, not to its middle: with a maxdrift
  // of 3 and a true position of 100, 95 becomes 97 and 98 stays.
  void drift(long& pixel, int32_t dvi) const {
    long t = round(dvi * to_pixels);
    if (t - pixel > maxdrift) pixel = t - maxdrift;
    else if (pixel - t > maxdrift) pixel = t + maxdrift;
  }
  // Adds `pixels` to the position. Here and in right and down, the DVI argument is the position
  // after the move, so callers update it first.
  void set(int32_t dvi_h, long pixels) {
    h += pixels;
    drift(h, dvi_h);
  }
  void right(int32_t dvi_h, int32_t d, int32_t threshold) {
    if (d >= threshold || d <= -6 * threshold) h = round(dvi_h * to_pixels);
    else set(dvi_h, round(d * to_pixels));
  }
  void down(int32_t dvi_v, int32_t d, int32_t threshold) {
    if (d >= threshold || d <= -threshold) {
      v = round(dvi_v * to_pixels);
    } else {
      v += round(d * to_pixels);
      drift(v, dvi_v);
    }
  }
};

// Integer division throughout: 300 dpi gives 3 and 600 dpi gives 6.
long default_maxdrift(int dpi) { return dpi < 600 ? dpi / 100 : dpi / 200 + 3; }

// Pixels of a character's width, rounded half away from zero.
long width_pixels(double width, double to_pixels) {
  double p = std::trunc(std::fabs(width) * to_pixels + 0.5);
  return static_cast<long>(width < 0 ? -p : p);
}

// Reads big-endian numbers and advances `at` past them. The checked at() throws on a truncated
// file, so a walk can't run off the end.
struct Reader {
  const std::vector<uint8_t>& b;
  size_t at;
  uint32_t u(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | b.at(at++);
    return v;
  }
  int32_t s(int n) {
    uint32_t v = u(n);
    // Extends the sign of a short number: the bytes FF FE become -2. Four bytes already fill the
    // word, and shifting by 32 would be undefined.
    if (n < 4 && (v & (1u << (8 * n - 1)))) v |= ~0u << (8 * n);
    return static_cast<int32_t>(v);
  }
};

// Evaluates the numbers, "neg" and "div" of a piece of a "ps:" special.
std::vector<double> evaluate(const std::string& piece) {
  std::vector<double> stack;
  std::istringstream in(piece);
  std::string word;
  while (in >> word) {
    if (word == "neg" && !stack.empty()) {
      stack.back() = -stack.back();
    } else if (word == "div" && stack.size() >= 2) {
      double d = stack.back();
      stack.pop_back();
      stack.back() /= d;
    } else {
      // Any other word counts as a number, 0 if it can't be read, so a stray word changes the size
      // of the stack and the caller then leaves the turn out.
      stack.push_back(std::atof(word.c_str()));
    }
  }
  return stack;
}

// The forms graphicx writes with the graphics package's PostScript driver
// around rotated and scaled boxes:
// "[gsave] currentpoint currentpoint translate <R> neg exch neg exch
// translate" turns the page about the current point, "currentpoint
// grestore moveto" ends a turn.
void ps_special(const std::string& text, double h, double v, std::vector<Affine>& stack) {
  // The bottom entry is never popped, so stack.back() stays valid even with an unmatched
  // "grestore".
  if (text.find("gsave") != std::string::npos) stack.push_back(stack.back());
  if (text.find("grestore") != std::string::npos && stack.size() > 1) stack.pop_back();
  size_t from = text.find("translate");
  if (from == std::string::npos) return;
  // Skips the word "translate" itself, so that what lies before "rotate" or "scale" is just its
  // operands: "30 neg" yields -30.
  from += 9;
  Affine r;
  size_t at;
  if ((at = text.find("rotate", from)) != std::string::npos) {
    std::vector<double> x = evaluate(text.substr(from, at - from));
    if (x.size() == 1) r = Affine::rotate(x[0]);
  } else if ((at = text.find("scale", from)) != std::string::npos) {
    std::vector<double> x = evaluate(text.substr(from, at - from));
    if (x.size() == 2) r = Affine::scale(x[0], x[1]);
  } else {
    return;
  }
  // Moving the current point to the origin and back around `r` keeps that point fixed. The new
  // turn goes innermost, within those already in force.
  stack.back() = stack.back()
                     .then_inner(Affine::translate(h, v))
                     .then_inner(r)
                     .then_inner(Affine::translate(-h, -v));
}

// Splits at white space, so a quoted value must not contain any. Keys are lowered, which makes
// "PSfile" and "psfile" the same, and the last of a repeated key wins.
FigureUse figure_use(const std::string& text, double h, double v, const Affine& around) {
  FigureUse f;
  f.h = h;
  f.v = v;
  f.around = around;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    size_t eq = word.find('=');
    std::string key = word.substr(0, eq);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (eq == std::string::npos) {
      if (key == "clip") f.clip = true;
      continue;
    }
    std::string value = word.substr(eq + 1);
    if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
    if (key == "psfile") f.file = value;
    else f.values[key] = std::atof(value.c_str());
  }
  return f;
}

}  // namespace

// `index` counts pages from 0 in file order. The walk stops at the end of that page, so
// without_specials still holds the specials of later pages.
WalkedPage walk_page(const std::vector<uint8_t>& dvi, int index, int dpi) {
  WalkedPage page;
  page.without_specials = dvi;
  // Starts after the preamble's opcode and its format byte.
  Reader r{dvi, 2};
  double num = r.u(4), den = r.u(4), mag = r.u(4);
  // Pixels per DVI unit. num/den is in units of 1e-7 metre, 254000 to the inch, and mag is in
  // thousandths: num 254, den 1 and mag 1000 at 600 dpi give 0.6, a unit being a milli-inch.
  double px = num * dpi * mag / (den * 254000000.0);
  // Byte 14 holds the length of the preamble's comment, which is skipped with it.
  r.at += 1 + dvi.at(14);
  struct Font {
    Metrics metrics;
    int32_t threshold = 0;
  };
  std::map<int32_t, Font> fonts;
  // with no font selected, 0.025 inch, as up and down always
  const int32_t small = static_cast<int32_t>(dpi * 0.025 / px);
  int32_t threshold = small;
  int32_t current = -1;
  int pages = 0;
  bool on_page = false;
  int32_t h = 0, v = 0, w = 0, x = 0, y = 0, z = 0;
  PixelPosition pixel{px, default_maxdrift(dpi)};
  // The pixel position is saved with the six registers, so a pop also restores the accumulated
  // rounding. The font isn't part of it, as DVI's push and pop leave it alone.
  std::vector<std::pair<std::array<int32_t, 6>, PixelPosition>> saved;
  std::vector<Affine> transforms{Affine{}};
  auto move_right = [&](int32_t d) {
    h += d;
    pixel.right(h, d, threshold);
  };
  auto move_down = [&](int32_t d) {
    v += d;
    pixel.down(v, d, small);
  };
  for (;;) {
    size_t start = r.at;
    int c = static_cast<int>(r.u(1));
    if (c <= 131 || (c >= 133 && c <= 136)) {
      // The opcode gives the number of bytes in the code: 128 and 133 read one, 131 and 136 four.
      int32_t code = c < 128 ? c : static_cast<int32_t>(r.u(c < 133 ? c - 127 : c - 132));
      double width = fonts[current].metrics.width[code];
      if (c < 133) {
        h += static_cast<int32_t>(width);
        pixel.set(h, width_pixels(width, px));
      } else {
        // Putting a character moves nothing, but the drift limit is still applied.
        pixel.set(h, 0);
      }
    } else if (c == 132 || c == 137) {
      int32_t height = r.s(4);
      int32_t width = r.s(4);
      if (c == 132) {
        h += width;
        // A rule's width is rounded up, 2.1 pixels to 3. One without height or width adds no
        // pixels, though the DVI position still moves by its width.
        pixel.set(h, height > 0 && width > 0 ? static_cast<long>(width * px + 0.9999999) : 0);
      }
    } else if (c == 138) {
    } else if (c == 139) {
      // Ten page counts and the pointer to the previous page, four bytes each.
      r.at += 44;
      on_page = pages++ == index;
      h = v = w = x = y = z = 0;
      pixel.h = pixel.v = 0;
    } else if (c == 140) {
      if (on_page) break;
    } else if (c == 141) {
      saved.push_back({{h, v, w, x, y, z}, pixel});
    } else if (c == 142) {
      std::array<int32_t, 6> s = saved.back().first;
      pixel = saved.back().second;
      saved.pop_back();
      h = s[0], v = s[1], w = s[2], x = s[3], y = s[4], z = s[5];
    } else if (c >= 143 && c <= 146) {
      move_right(r.s(c - 142));
    } else if (c >= 147 && c <= 156) {
      int32_t& reg = c <= 151 ? w : x;
      int k = c <= 151 ? c - 147 : c - 152;
      // The forms without an operand, such as 147 and 152, repeat the move already in the
      // register.
      if (k > 0) reg = r.s(k);
      move_right(reg);
    } else if (c >= 157 && c <= 160) {
      move_down(r.s(c - 156));
    } else if (c >= 161 && c <= 170) {
      int32_t& reg = c <= 165 ? y : z;
      int k = c <= 165 ? c - 161 : c - 166;
      if (k > 0) reg = r.s(k);
      move_down(reg);
    } else if (c >= 171 && c <= 234) {
      current = c - 171;
      threshold = fonts[current].threshold;
    } else if (c >= 235 && c <= 238) {
      current = static_cast<int32_t>(r.u(c - 234));
      threshold = fonts[current].threshold;
    } else if (c >= 239 && c <= 242) {
      uint32_t length = r.u(c - 238);
      std::string text(dvi.begin() + static_cast<long>(r.at), dvi.begin() + static_cast<long>(r.at + length));
      r.at += length;
      // Overwrites the whole special, opcode and length included, with no-ops. The file keeps its
      // length, so its page pointers stay right.
      for (size_t i = start; i < r.at; i++) page.without_specials[i] = 138;
      if (!on_page) continue;
      // Figures and turns use the DVI position rounded afresh; the drifting pixel position is only
      // recorded beside it.
      double ph = std::floor(h * px + 0.5), pv = std::floor(v * px + 0.5);
      while (!text.empty() && text[0] == ' ') text.erase(0, 1);
      page.specials.push_back({ph, pv, pixel.h, pixel.v, text});
      if (text.rfind("ps:", 0) == 0) ps_special(text, ph, pv, transforms);
      // The figure copies the transform in force at this point, so specials must be taken in file
      // order.
      if (text.rfind("psfile=", 0) == 0 || text.rfind("PSfile=", 0) == 0)
        page.figures.push_back(figure_use(text, ph, pv, transforms.back()));
    } else if (c >= 243 && c <= 246) {
      // The checksum and the design size are passed over; metrics and threshold depend only on the
      // scaled size.
      int32_t number = static_cast<int32_t>(r.u(c - 242));
      r.at += 4;
      int32_t size = r.s(4);
      r.at += 4;
      int a = static_cast<int>(r.u(1)), l = static_cast<int>(r.u(1));
      std::string name(dvi.begin() + static_cast<long>(r.at + a), dvi.begin() + static_cast<long>(r.at + a + l));
      r.at += a + l;
      if (!fonts.count(number)) fonts[number] = {read_metrics(name, size), size / 6};
    } else {
      break;  // post, or something this walk does not read
    }
  }
  return page;
}

// Writes each figure under its own complete matrix, so the expectation needs none of kolmo's own
// procedures.
std::string expected_figures_ps(const std::vector<FigureUse>& figures, int dpi,
                                const std::string& figure_dir) {
  // Device pixels of the page (y down, the paper's top left corner at 0 0)
  // to PostScript's default space on letter paper.
  Affine page = Affine::translate(0, 792).then_inner(Affine::scale(72.0 / dpi, -72.0 / dpi));
  std::ostringstream ps;
  ps.precision(12);
  ps << "%!PS\n";
  for (const FigureUse& f : figures) {
    auto value = [&](const char* key, double otherwise) {
      auto it = f.values.find(key);
      return it == f.values.end() ? otherwise : it->second;
    };
    double llx = value("llx", 0), lly = value("lly", 0), urx = value("urx", 0), ury = value("ury", 0);
    // rwi and rhi are tenths of a point: rwi=80 over a box 8 wide gives a scale of 1. If only one
    // is given, it scales both directions; with neither, the scale is 1.
    double kx = f.values.count("rwi") ? value("rwi", 0) / 10 / (urx - llx) : 0;
    double ky = f.values.count("rhi") ? value("rhi", 0) / 10 / (ury - lly) : 0;
    if (kx == 0) kx = ky;
    if (ky == 0) ky = kx;
    if (kx == 0) kx = ky = 1;
    bool box = f.values.count("llx") || f.values.count("lly") || f.values.count("urx") ||
               f.values.count("ury");
    if (!box) kx = ky = 1, llx = lly = 0;
    // One inch in from the paper's corner is the DVI origin. From the page
    // inwards: the offsets, the scales in percent, the turn, then the
    // bounding box brought to the origin at the size rwi and rhi ask.
    Affine turned = page.then_inner(Affine::translate(dpi, dpi))
                        .then_inner(f.around)
                        .then_inner(Affine::translate(f.h, f.v))
                        .then_inner(Affine::scale(dpi / 72.0, -dpi / 72.0))
                        .then_inner(Affine::translate(value("hoffset", 0), value("voffset", 0)))
                        .then_inner(Affine::scale(value("hscale", 100) / 100, value("vscale", 100) / 100))
                        .then_inner(Affine::rotate(value("angle", 0)));
    Affine m = turned.then_inner(Affine::scale(kx, ky)).then_inner(Affine::translate(-llx, -lly));
    // Without a bounding box, the clip area comes from hsize and vsize, or is a full letter page.
    if (!box) urx = value("hsize", 612), ury = value("vsize", 792);
    ps << "save /fig_save exch def [" << m.a << " " << m.b << " " << m.c << " " << m.d << " " << m.e << " " << m.f
       << "] concat\n";
    // The path is built after the concat, so the box is in the figure's own coordinates.
    if (f.clip)
      ps << "newpath " << llx << " " << lly << " moveto " << urx << " " << lly << " lineto " << urx
         << " " << ury << " lineto " << llx << " " << ury << " lineto closepath clip newpath\n";
    // What the figure leaves behind is taken away before the restore.
    ps << "count /fig_ops exch def countdictstack /fig_dicts exch def /showpage {} def\n"
       << e2e::read_file(figure_dir + "/" + f.file)
       << "\ncount fig_ops sub {pop} repeat countdictstack fig_dicts sub {end} repeat fig_save restore\n";
  }
  // The last restore has undone the empty showpage, so this one prints the page.
  ps << "showpage\n";
  return ps.str();
}

// Returns an empty string when the pages agree. The neighbourhood is a square, so diagonal
// neighbours count as near.
std::string compare_within(const e2e::Bitmap& got, const e2e::Bitmap& want, int radius) {
  if (got.width != want.width || got.height != want.height) return "the pages differ in size\n";
  std::ostringstream out;
  int faults = 0;
  auto near = [radius](const e2e::Bitmap& b, int x, int y) {
    for (int dy = -radius; dy <= radius; dy++)
      for (int dx = -radius; dx <= radius; dx++) {
        int xx = x + dx, yy = y + dy;
        if (xx >= 0 && yy >= 0 && xx < b.width && yy < b.height && b.at(xx, yy)) return true;
      }
    return false;
  };
  // Both directions are needed: the first pass finds stray ink, the second finds ink that kolmo
  // left out.
  for (int pass = 0; pass < 2; pass++) {
    const e2e::Bitmap& a = pass == 0 ? got : want;
    const e2e::Bitmap& b = pass == 0 ? want : got;
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) {
        if (!a.at(x, y) || near(b, x, y)) continue;
        if (++faults <= 8)
          out << (pass == 0 ? "ink only in kolmo's page" : "ink only in the expectation") << " at "
              << x << "," << y << "\n";
      }
  }
  // Ten faults give eight lines and then this total.
  if (faults > 8) out << faults << " pixels in all\n";
  return out.str();
}

std::string compare_within_a_pixel(const e2e::Bitmap& got, const e2e::Bitmap& want) {
  return compare_within(got, want, 1);
}

// Pixels are paired by index, not by coordinates, so the bitmaps must have the same width. The
// result has the size of `a`.
e2e::Bitmap ink_of_both(const e2e::Bitmap& a, const e2e::Bitmap& b) {
  e2e::Bitmap u = a;
  for (size_t i = 0; i < u.pixels.size() && i < b.pixels.size(); i++) u.pixels[i] = u.pixels[i] | b.pixels[i];
  return u;
}

}  // namespace figures
