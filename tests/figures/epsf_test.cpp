// -E: a one-page document becomes an EPSF file whose %%BoundingBox is the
// box of the page's characters (TFM boxes) and rules, widened by a point.
// The expected box comes from a walk of the DVI file written here, with the
// metrics read from the TFM files by this test; Ghostscript's bbox device
// must find all ink inside it, and eps2eps must take the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "figure_support.h"
#include "fixtures.h"

using namespace e2e;
using testkit::DviFont;
using testkit::DviWriter;

namespace {

using figures::Metrics;
using figures::read_metrics;

RunOptions font_options() { return figures::font_options(scratch()); }

// What the test writes on a page, and its extent as it writes it.
struct Page {
  DviWriter dvi;
  std::map<int, Metrics> fonts;
  int current = -1;
  double h = 0, v = 0;
  double min_h = 1e18, max_h = -1e18, min_v = 1e18, max_v = -1e18;

  void widen(double h0, double h1, double v0, double v1) {
    min_h = std::min(min_h, h0), max_h = std::max(max_h, h1);
    min_v = std::min(min_v, v0), max_v = std::max(max_v, v1);
  }
  void font(int number, const std::string& name, int32_t size) {
    DviFont f;
    f.number = number;
    f.name = name;
    f.scaled_size = f.design_size = size;
    dvi.define_font(f, true);
    fonts[number] = read_metrics(name, size);
    dvi.fnt(number);
    current = number;
  }
  void text(const std::string& s) {
    const Metrics& m = fonts[current];
    for (unsigned char c : s) {
      double ht = m.height.at(c), dp = m.depth.at(c);
      widen(h + std::min(0.0, -dp * m.slant), h + m.width.at(c) + std::max(0.0, ht * m.slant),
            v - ht, v + dp);
      dvi.set_char(c);
      h += m.width.at(c);
    }
  }
  void move(double dh, double dv) {
    dvi.right(static_cast<int32_t>(dh));
    dvi.down(static_cast<int32_t>(dv));
    h += static_cast<int32_t>(dh);
    v += static_cast<int32_t>(dv);
  }
  void rule(int32_t height, int32_t width) {
    if (height > 0 && width > 0) widen(h, h + width, v - height, v);
    dvi.set_rule(height, width);
    h += width;
  }
  // The box text: the DVI origin an inch in from the top left corner of a
  // letter page, widened by a point on every side.
  std::string box() const {
    double f = 72.0 / kUnitsPerInch;
    long llx = std::lround(std::floor(72 + min_h * f - 1 + 0.5));
    long lly = std::lround(std::floor(720 - max_v * f - 1 + 0.5));
    long urx = std::lround(std::floor(72 + max_h * f + 1 + 0.5));
    long ury = std::lround(std::floor(720 - min_v * f + 1 + 0.5));
    return std::to_string(llx) + " " + std::to_string(lly) + " " + std::to_string(urx) + " " +
           std::to_string(ury);
  }
};

const int32_t pt = 65536;

std::string box_line(const std::string& ps) {
  std::vector<std::string> lines = lines_starting(ps, "%%BoundingBox: ");
  return lines.empty() ? "" : lines[0].substr(15);
}

// The box Ghostscript's bbox device finds for the ink of a PostScript file.
bool ink_box(const std::string& path, double box[4]) {
  RunResult r = run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", path});
  std::string all = r.out + r.err;
  size_t at = all.find("%%HiResBoundingBox: ");
  if (r.exit_code != 0 || at == std::string::npos) return false;
  return sscanf(all.c_str() + at + 20, "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// With `ink_inside` clear the page draws outside its box on purpose (a
// figure far off the text), so only the box text is checked.
void expect_epsf(Page& p, const std::string& what, bool ink_inside = true) {
  p.dvi.eop();
  Converted c = convert(p.dvi, {"-E"}, font_options());
  ASSERT_EQ(c.run.exit_code, 0) << what << c.run.err;
  EXPECT_EQ(c.ps.substr(0, c.ps.find('\n')), "%!PS-Adobe-2.0 EPSF-2.0") << what;
  EXPECT_EQ(box_line(c.ps), p.box()) << what;
  EXPECT_TRUE(lines_starting(c.ps, "%%Pages:").empty()) << what;
  if (!ink_inside || !have_program("gs")) return;
  double ink[4], box[4];
  ASSERT_TRUE(ink_box(c.ps_path, ink)) << what;
  ASSERT_EQ(sscanf(box_line(c.ps).c_str(), "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]), 4);
  EXPECT_LE(box[0], ink[0]) << what;
  EXPECT_LE(box[1], ink[1]) << what;
  EXPECT_GE(box[2], ink[2]) << what;
  EXPECT_GE(box[3], ink[3]) << what;
  if (!have_program("eps2eps")) return;
  RunResult e = run("eps2eps", {c.ps_path, c.ps_path + ".eps"});
  EXPECT_EQ(e.exit_code, 0) << what << e.out << e.err;
  EXPECT_EQ(e.err.find("rror"), std::string::npos) << what << e.err;
  EXPECT_FALSE(lines_starting(read_file(c.ps_path + ".eps"), "%%BoundingBox:").empty()) << what;
}

TEST(Epsf, APageOfText) {
  Page p;
  p.dvi.bop({1});
  p.dvi.push();
  p.font(0, "cmr10", 10 * pt);
  p.text("Typeset (by) TeX;");
  p.dvi.pop();
  p.h = p.v = 0;
  p.move(0, 14 * pt);
  p.font(1, "cmti10", 10 * pt);  // slanted: the box leans right at the top
  p.text("fly Jiggly");
  p.font(2, "cmr10", 20 * pt);
  p.text("gQ");
  expect_epsf(p, "text");
}

TEST(Epsf, APageWithARule) {
  Page p;
  p.dvi.bop({1});
  p.move(-30 * pt, 100 * pt);
  p.rule(0, 50 * pt);  // no height: nothing drawn, but set_rule moves on
  p.rule(3 * pt, 200 * pt);
  p.dvi.put_rule(40 * pt, 2 * pt);
  p.widen(p.h, p.h + 2 * pt, p.v - 40 * pt, p.v);
  expect_epsf(p, "rule");
}

// A figure among the text leaves the box to the text: inside the line, or
// moved far off it by its offsets (drawing outside the box on purpose).
struct FigureAmongText {
  const char* name;
  const char* special;
  int32_t gap_after;  // points moved on after the figure
  const char* after;  // the text that follows
  bool ink_inside;
};

void PrintTo(const FigureAmongText& f, std::ostream* out) { *out << f.name; }

class EpsfFigure : public ::testing::TestWithParam<FigureAmongText> {};

TEST_P(EpsfFigure, DoesNotWidenTheBox) {
  const FigureAmongText& f = GetParam();
  write_file(in_scratch("dot.eps"),
             "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 8 5\n0 0 8 5 rectfill\n");
  Page p;
  p.dvi.bop({1});
  p.font(0, "cmr10", 10 * pt);
  p.text("Before");
  p.dvi.special(f.special);
  if (f.gap_after != 0) p.move(f.gap_after * pt, 0);
  p.text(f.after);
  expect_epsf(p, f.name, f.ink_inside);
}

const FigureAmongText kFiguresAmongText[] = {
    {"InsideTheText", "psfile=dot.eps llx=0 lly=0 urx=8 ury=5 rwi=80", 9, "after the figure.", true},
    {"FarOffTheText", "psfile=dot.eps llx=0 lly=0 urx=8 ury=5 rwi=80 hoffset=-400 voffset=300", 0, "after",
     false},
};

INSTANTIATE_TEST_SUITE_P(Epsf, EpsfFigure, ::testing::ValuesIn(kFiguresAmongText),
                         [](const ::testing::TestParamInfo<FigureAmongText>& i) { return i.param.name; });

TEST(Epsf, OnlyOnePageCanBeEpsf) {
  DviWriter d;
  for (int page = 1; page <= 2; page++) {
    d.bop({page});
    d.set_rule(pt, pt);
    d.eop();
  }
  Converted c = convert(d, {"-E"}, font_options());
  EXPECT_EQ(c.run.exit_code, 0);
  EXPECT_NE(c.run.err.find("Can't make it EPSF, sorry"), std::string::npos) << c.run.err;
  EXPECT_EQ(c.ps.substr(0, c.ps.find('\n')), "%!PS-Adobe-2.0");
}

}  // namespace
