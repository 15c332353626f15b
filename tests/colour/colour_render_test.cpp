// The corpus's colour document (tex/colours.tex: every model, boxes and
// frames, coloured rules, named colours, a background, colours pushed on one
// page and popped on a later one) printed by Ghostscript in colour: every
// glyph and rule has the colour that a walk of the DVI file's own specials
// puts in force there, whatever order and grouping the pages are printed
// in; cmyk colours reach a CMYK device and a PDF file as cmyk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "figure_support.h"
#include "harness.h"

using namespace e2e;

namespace {

// Checks colour output end to end against an independent reading of the DVI file. walk turns the
// bytes into pages of boxes, each with the colour in force when its glyph or rule was set; the
// fixture converts the same file to PostScript, render has Ghostscript rasterise it, and
// check_page or a test's own loop compares pixels with boxes. Converter, Ghostscript and boxes all
// take their resolution from dpi, since boxes and pixels line up only when the three agree.
const int dpi = 150;
// An inch is 72.27 points of 65536 units, or 4736286.72 units, and becomes 150 pixels. walk skips
// the units in the preamble, so the document has to be in unmagnified scaled points.
const double px_per_unit = dpi / 4736286.72;

// A colour as the walk understands it: its model and values.
struct Colour {
  std::string model = "cmyk";
  std::vector<double> values = {0, 0, 0, 1};
};

// The named colours the document uses, in cmyk as the colour packages
// define them.
const std::map<std::string, std::vector<double>> named = {
    {"Black", {0, 0, 0, 1}},         {"ForestGreen", {0.91, 0, 0.88, 0.12}},
    {"RoyalBlue", {1, 0.50, 0, 0}}, {"Maroon", {0, 0.87, 0.68, 0.32}},
    {"Goldenrod", {0, 0.10, 0.84, 0}}};

// Splits "rgb 1 0 0" into a model and three values. A text without numbers, such as "Maroon",
// leaves the values empty, and its first word is then looked up as a name.
Colour parse_colour(const std::string& text) {
  std::istringstream in(text);
  Colour c;
  in >> c.model;
  // The defaults have to go, or the four values of black would stand before the parsed ones and no
  // text would look like a name.
  c.values.clear();
  for (double v; in >> v;) c.values.push_back(v);
  if (c.values.empty()) {
    auto n = named.find(c.model);
    // An unknown name fails the test but goes on as black, so the walk still reaches the end of
    // the file.
    if (n == named.end()) ADD_FAILURE() << "unknown colour " << text;
    c = Colour{"cmyk", n != named.end() ? n->second : std::vector<double>{0, 0, 0, 1}};
  }
  return c;
}

// Ghostscript's fast colour conversion: r = 1 - min(1, c + k) and so on;
// hsb by the usual hexcone.
std::array<double, 3> rgb_of(const Colour& c) {
  const std::vector<double>& v = c.values;
  if (c.model == "rgb") return {v[0], v[1], v[2]};
  if (c.model == "gray") return {v[0], v[0], v[0]};
  if (c.model == "cmyk")
    return {1 - std::min(1.0, v[0] + v[3]), 1 - std::min(1.0, v[1] + v[3]), 1 - std::min(1.0, v[2] + v[3])};
  // Any other model is taken as hsb. The hue times 6 gives a sector i and a fraction f: hue 0.5
  // with s = b = 1 gives i = 3, f = 0, p = 0, q = 1, hence {0, 1, 1}, cyan.
  double h = v[0] * 6, s = v[1], b = v[2];
  // The remainder brings a hue of exactly 1 back to sector 0, the same red as hue 0.
  int i = static_cast<int>(std::floor(h)) % 6;
  double f = h - std::floor(h), p = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
  switch (i) {
    case 0: return {b, t, p};
    case 1: return {q, b, p};
    case 2: return {p, b, t};
    case 3: return {p, q, b};
    case 4: return {t, p, b};
    default: return {b, p, q};
  }
}

struct Mark {
  int x0, y0, x1, y1;  // device pixels, inclusive, widened for raster overhang
  Colour colour;
};

struct Page {
  int32_t count0 = 0;
  std::vector<Mark> marks;
  Colour background;  // model "none": white
};

// A plain walk of the DVI file in document order: positions, fonts, and the
// colour specials (stack, global colour, background).
std::vector<Page> walk(const std::string& dvi) {
  std::vector<Page> pages;
  size_t p = 0;
  // Reads n bytes, high byte first, and moves p past them; operands must therefore be read in file
  // order.
  auto u = [&](int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | static_cast<uint8_t>(dvi[p++]);
    return v;
  };
  // Sign-extends short operands: the single byte 0xFE is 254, less 256 gives -2. Four bytes need
  // only the cast, and a shift by 32 would be undefined.
  auto s = [&](int n) {
    uint32_t v = u(n);
    if (n < 4 && (v >> (8 * n - 1)) != 0) v -= 1u << (8 * n);
    return static_cast<int32_t>(v);
  };
  // Keyed by the DVI font number. Map entries stay where they are when others are added, so the
  // font pointer survives later definitions.
  std::map<int32_t, figures::Metrics> fonts;
  figures::Metrics* font = nullptr;
  // Lives outside the page loop, so a colour pushed on one page is still in force on the next. The
  // bottom entry is black and is never popped.
  std::vector<Colour> stack = {Colour{}};
  Colour background{"none", {}};
  struct Regs {
    double h, v, w, x, y, z;
  } r{};
  std::vector<Regs> saved;
  Page* page = nullptr;
  // Rounds the box outwards to whole pixels and adds the slack. The DVI origin lies one inch in
  // from the left and top edges, hence the added dpi: h = 0 falls on pixel 150 before the slack.
  auto add_box = [&](double h0, double v0, double h1, double v1, int slack) {
    Mark m{static_cast<int>(std::floor(h0 * px_per_unit)) + dpi - slack,
           static_cast<int>(std::floor(v0 * px_per_unit)) + dpi - slack,
           static_cast<int>(std::ceil(h1 * px_per_unit)) + dpi + slack,
           static_cast<int>(std::ceil(v1 * px_per_unit)) + dpi + slack, stack.back()};
    page->marks.push_back(m);
  };
  // The reference point is on the baseline and v grows downwards, so the height is subtracted and
  // the depth added. The put commands pass move as false and leave h alone.
  auto set_char = [&](int c, bool move) {
    double w = font->width[c];
    add_box(r.h, r.v - font->height[c], r.h + w, r.v + font->depth[c], 2);
    if (move) r.h += w;
  };
  // The longer prefixes are tested first because "color push " and "color pop" also begin with
  // "color ". A plain "color" replaces the whole stack, so a later pop does nothing until
  // something is pushed again. A background applies to its page and, through the outer variable,
  // to the following ones.
  auto special = [&](const std::string& text) {
    if (text.rfind("color push ", 0) == 0) stack.push_back(parse_colour(text.substr(11)));
    else if (text == "color pop") { if (stack.size() > 1) stack.pop_back(); }
    else if (text.rfind("color ", 0) == 0) stack = {parse_colour(text.substr(6))};
    else if (text.rfind("background ", 0) == 0) background = page->background = parse_colour(text.substr(11));
  };
  // The preamble has 14 bytes before the length of its comment; the first command follows that
  // comment.
  p = 15 + static_cast<uint8_t>(dvi[14]);
  for (;;) {
    // The ranges are tested in rising order, so an upper bound is enough for each, and the
    // distance from the range's start gives the operand size: 143 to 146 move right by an operand
    // of 1 to 4 bytes. Opcodes 147, 152, 161 and 166 have no operand and repeat the stored w, x, y
    // or z.
    int c = static_cast<uint8_t>(dvi[p++]);
    if (c < 128) set_char(c, true);
    else if (c <= 131) set_char(static_cast<int>(u(c - 127)), true);
    else if (c == 132 || c == 137) {
      int32_t a = s(4), b = s(4);
      // A rule without positive height and width leaves no ink and gets no mark, yet opcode 132
      // still moves by its width.
      if (a > 0 && b > 0) add_box(r.h, r.v - a, r.h + b, r.v, 1);
      if (c == 132) r.h += b;
    } else if (c <= 136) set_char(static_cast<int>(u(c - 132)), false);
    else if (c == 138) {
    } else if (c == 139) {
      pages.push_back(Page{s(4), {}, background});
      // Taken anew for each page, since growing the vector may move the earlier ones.
      page = &pages.back();
      // Passes over the other nine counts and the pointer to the previous page, 4 bytes each.
      p += 40;
      r = Regs{};
    } else if (c == 140) {
    } else if (c == 141) saved.push_back(r);
    else if (c == 142) { r = saved.back(); saved.pop_back(); }
    else if (c <= 146) r.h += s(c - 142);
    else if (c <= 151) { if (c > 147) r.w = s(c - 147); r.h += r.w; }
    else if (c <= 156) { if (c > 152) r.x = s(c - 152); r.h += r.x; }
    else if (c <= 160) r.v += s(c - 156);
    else if (c <= 165) { if (c > 161) r.y = s(c - 161); r.v += r.y; }
    else if (c <= 170) { if (c > 166) r.z = s(c - 166); r.v += r.z; }
    else if (c <= 234) font = &fonts[c - 171];
    else if (c <= 238) font = &fonts[static_cast<int32_t>(u(c - 234))];
    else if (c <= 242) {
      uint32_t n = u(c - 238);
      special(dvi.substr(p, n));
      p += n;
    } else if (c <= 246) {
      int32_t k = static_cast<int32_t>(u(c - 242));
      // Skips the checksum; the second skip, after the scaled size, passes the design size.
      p += 4;
      int32_t size = s(4);
      p += 4;
      int a = static_cast<uint8_t>(dvi[p]), l = static_cast<uint8_t>(dvi[p + 1]);
      // The area and the name follow each other without a separator, so the area's length is
      // skipped to reach the name.
      std::string name = dvi.substr(p + 2 + static_cast<size_t>(a), static_cast<size_t>(l));
      p += 2 + static_cast<size_t>(a + l);
      if (!fonts.count(k)) fonts[k] = figures::read_metrics(name, size);
    } else break;  // post
  }
  return pages;
}

struct Image {
  int width = 0, height = 0, channels = 3;
  std::vector<uint8_t> data;
  // There is no bounds check: callers must keep x and y inside the image.
  const uint8_t* at(int x, int y) const { return &data[(static_cast<size_t>(y) * width + x) * channels]; }
};

// A binary PPM (P6) or PAM file.
bool read_image(const std::string& path, Image& image) {
  std::string t = read_file(path);
  std::istringstream in(t);
  std::string magic;
  in >> magic;
  if (magic == "P6") {
    int maxval;
    in >> std::ws;
    while (in.peek() == '#') in.ignore(1 << 20, '\n');
    in >> image.width >> image.height >> maxval;
    // Exactly one whitespace byte ends the header. Skipping more could swallow pixels whose value
    // happens to be that of a blank.
    in.get();
  } else if (magic == "P7") {
    std::string key;
    // Lines with other keys are skipped whole, so only the size and the channel count are taken
    // from a PAM header.
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH") in >> image.width;
      else if (key == "HEIGHT") in >> image.height;
      else if (key == "DEPTH") in >> image.channels;
      else in.ignore(1 << 20, '\n');
    }
    in.get();
  } else {
    return false;
  }
  size_t n = static_cast<size_t>(image.width) * image.height * image.channels;
  // The stream now stands on the first pixel byte, and its position serves as an index into the
  // file's text.
  size_t at = static_cast<size_t>(in.tellg());
  if (t.size() < at + n) return false;
  image.data.assign(t.begin() + static_cast<long>(at), t.begin() + static_cast<long>(at + n));
  return true;
}

std::vector<Image> render(const std::string& ps, const std::string& device, const std::string& stem) {
  RunResult g = run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dUseFastColor", "-sDEVICE=" + device,
                           "-r" + std::to_string(dpi), "-sPAPERSIZE=letter",
                           "-sOutputFile=" + in_scratch(stem + "%d.img"), ps});
  EXPECT_EQ(g.exit_code, 0) << g.out << g.err;
  // Ghostscript is run quietly, so any text at all counts as a failure.
  EXPECT_EQ(g.out + g.err, "");
  std::vector<Image> pages;
  // Ghostscript numbers its files from 1; the first number without a readable image ends the list,
  // and callers compare the count with what they expect.
  for (int i = 1;; i++) {
    Image image;
    if (!read_image(in_scratch(stem + std::to_string(i) + ".img"), image)) break;
    pages.push_back(image);
  }
  return pages;
}

bool near(const uint8_t* px, const std::array<double, 3>& rgb, int tolerance) {
  for (int i = 0; i < 3; i++)
    if (std::abs(px[i] - rgb[static_cast<size_t>(i)] * 255) > tolerance) return false;
  return true;
}

// Every pixel that is not the page's background lies in a mark whose colour
// it has; every mark has a pixel of its colour. Returns the faults.
std::string check_page(const Image& image, const Page& page) {
  const int tolerance = 4;
  std::array<double, 3> paper = page.background.model == "none" ? std::array<double, 3>{1, 1, 1}
                                                                 : rgb_of(page.background);
  std::ostringstream faults;
  int shown = 0;
  if (!near(image.at(0, 0), paper, tolerance)) faults << "  the page's corner is not its background\n";
  std::vector<bool> has_own(page.marks.size(), false);
  for (int y = 0; y < image.height; y++) {
    for (int x = 0; x < image.width; x++) {
      const uint8_t* px = image.at(x, y);
      // Background pixels are passed over before the marks are tried, so a mark is credited only
      // for ink that differs from the paper.
      if (near(px, paper, tolerance)) continue;
      bool explained = false;
      // The search goes on after a match, because boxes overlap and one pixel may count for
      // several marks of the same colour.
      for (size_t m = 0; m < page.marks.size(); m++) {
        const Mark& k = page.marks[m];
        if (x < k.x0 || x > k.x1 || y < k.y0 || y > k.y1) continue;
        if (near(px, rgb_of(k.colour), tolerance)) {
          explained = true;
          has_own[m] = true;
        }
      }
      // The counter rises for unreported faults too and is shared with the loop over the marks:
      // after 7 bad pixels, 5 are listed and at most 3 marks follow. The first fault is always
      // written, so an empty result still means that none was found.
      if (!explained && shown++ < 5)
        faults << "  pixel " << x << "," << y << " is " << int(px[0]) << " " << int(px[1]) << " " << int(px[2])
               << ", no mark there has that colour\n";
    }
  }
  for (size_t m = 0; m < page.marks.size(); m++) {
    if (!has_own[m] && shown++ < 10)
      faults << "  the mark at " << page.marks[m].x0 << "," << page.marks[m].y0 << " shows no pixel of its colour "
             << page.marks[m].colour.model << "\n";
  }
  return faults.str();
}

class ColourDocument : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_program("gs")) GTEST_SKIP() << "gs is not on PATH";
    dvi = read_file(figures::corpus_dir + "/dvi/colours.dvi");
    ASSERT_FALSE(dvi.empty());
    pages = walk(dvi);
    // The tests index pages 0 to 3 directly, so another page count has to stop them here.
    ASSERT_EQ(pages.size(), 4u);
    write_file(in_scratch("colours.dvi"), dvi);
  }
  std::string convert(std::vector<std::string> args, const std::string& config = "") {
    RunOptions o = figures::font_options(scratch());
    if (!config.empty()) write_file(in_scratch("config.ps"), config);
    // The caller's options land between the common ones and the file names.
    args.insert(args.begin(), {"-q", "-D", std::to_string(dpi)});
    args.insert(args.end(), {"-o", "colours.ps", "colours.dvi"});
    RunResult k = run_kolmo(args, o);
    EXPECT_EQ(k.exit_code, 0) << k.err;
    return in_scratch("colours.ps");
  }
  // Converts with the options and checks the pages printed, given by their
  // place in the document (from 0).
  void expect_colours(const std::vector<std::string>& args, const std::vector<size_t>& printed,
                      const std::string& config = "") {
    std::vector<Image> images = render(convert(args, config), "ppmraw", "page");
    // Stops before the loop, which would otherwise index past the images if fewer pages were
    // printed.
    ASSERT_EQ(images.size(), printed.size());
    for (size_t i = 0; i < printed.size(); i++) {
      // Maps print order to document order: for {3, 2, 1, 0} the first image is compared with the
      // document's fourth page.
      std::string faults = check_page(images[i], pages[printed[i]]);
      EXPECT_EQ(faults, "") << "printed page " << i + 1 << " (document page " << printed[i] + 1 << ")";
    }
  }
  std::string dvi;
  std::vector<Page> pages;
};

TEST_F(ColourDocument, InOrder) { expect_colours({}, {0, 1, 2, 3}); }
TEST_F(ColourDocument, Reversed) { expect_colours({"-r"}, {3, 2, 1, 0}); }
// Colours set on earlier pages must reach the printed page even though those pages are not printed
// themselves.
TEST_F(ColourDocument, OnePageAlone) {
  expect_colours({"-pp", "2"}, {1});
  expect_colours({"-pp", "4"}, {3});
}
TEST_F(ColourDocument, ConserveMemory) { expect_colours({"-a"}, {0, 1, 2, 3}); }
TEST_F(ColourDocument, OneSectionPerPage) { expect_colours({"-S", "1"}, {0, 1, 2, 3}); }
// Printer memory just above what the header files cost: the pages fall into
// sections (the first alone over the budget, with its warning).
TEST_F(ColourDocument, SmallPrinterMemory) {
  expect_colours({}, {0, 1, 2, 3}, "m 71500\n");
  std::string ps = read_file(in_scratch("colours.ps"));
  // The colour checks would also pass with a single section, so the section starts are counted to
  // show that the memory limit took effect.
  size_t starts = 0;
  for (size_t at = ps.find("@start bos"); at != std::string::npos; at = ps.find("@start bos", at + 1)) starts++;
  EXPECT_GE(starts, 2u) << "the memory no longer divides the document into sections";
}

// On a CMYK device the cmyk colours arrive with the values written.
TEST_F(ColourDocument, CmykStaysCmyk) {
  // This device writes four channels per pixel, which the loop compares directly with the cmyk
  // values, without rgb_of.
  std::vector<Image> images = render(convert({}), "pamcmyk32", "cmyk");
  ASSERT_EQ(images.size(), 4u);
  int checked = 0;
  for (size_t i = 0; i < 4; i++) {
    for (const Mark& m : pages[i].marks) {
      if (m.colour.model != "cmyk") continue;
      bool found = false;
      // The box is clipped to the image because marks may reach over its edge; the search ends at
      // the first matching pixel.
      for (int y = std::max(0, m.y0); y <= m.y1 && y < images[i].height && !found; y++) {
        for (int x = std::max(0, m.x0); x <= m.x1 && x < images[i].width && !found; x++) {
          const uint8_t* px = images[i].at(x, y);
          bool same = true;
          // Only rounding is allowed for: 0.91 is 232.05 and accepts 232 or 233.
          for (int k = 0; k < 4; k++) same = same && std::abs(px[k] - m.colour.values[static_cast<size_t>(k)] * 255) <= 1;
          found = same;
        }
      }
      EXPECT_TRUE(found) << "page " << i + 1 << ": a mark at " << m.x0 << "," << m.y0 << " lacks its cmyk";
      checked++;
    }
  }
  // Keeps the test from passing merely because the walk found hardly any cmyk marks.
  EXPECT_GT(checked, 10);
}

TEST_F(ColourDocument, PdfKeepsCmyk) {
  if (!have_program("ps2pdf")) GTEST_SKIP() << "ps2pdf is not on PATH";
  std::string ps = convert({});
  // Page streams stay uncompressed so that the colour operators can be found as plain text.
  RunResult r = run("ps2pdf", {"-dCompressPages=false", ps, ps + ".pdf"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  std::string pdf = read_file(ps + ".pdf");
  EXPECT_NE(pdf.find("0 1 1 0 k"), std::string::npos);   // cmyk red, text
  EXPECT_NE(pdf.find("0 0 0 1 k"), std::string::npos);   // the black rule
  EXPECT_NE(pdf.find("1 0 0 rg"), std::string::npos);    // rgb red stays rgb
}

}  // namespace
