// Drawings made by groff's pic (tpic specials written by groff -Tdvi),
// printed by Ghostscript from kolmo's output, against the same drawings
// worked out here from the document's specials and drawn as plain
// PostScript of the test's own: lines and polygons, arcs and ellipses as
// runs of short lines, the splines' curves evaluated point by point, the
// zero-length paths of dotted lines as round dots. The text of the page is
// printed by kolmo from the file with its specials taken out, and added to
// the expectation. Every ink pixel of either page lies within one pixel of
// ink in the other, and across each straight line the run of ink has the
// same place and width within a pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "figure_support.h"

namespace {

using e2e::Bitmap;
using e2e::Converted;
using e2e::in_scratch;
using e2e::read_file;
using e2e::Render;
using e2e::write_file;
using namespace figures;

// A straight stroke of the expectation, kept for the measure across it
// (device pixels of the page, y down, the paper's corner at 0 0).
struct Stroke {
  double x0, y0, x1, y1;
  int pen;
};

// The tpic specials as a printer should draw them, written as PostScript
// in device pixels. Points are milli-inches from the special's place,
// converted to pixels by truncation toward zero.
class Drawing {
 public:
  Drawing(int dpi, double magnification) : dpi_(dpi), mag_(magnification) {
    ps_ << "%!PS\n0 792 translate " << 72.0 / dpi << " " << -72.0 / dpi << " scale " << dpi << " " << dpi
        << " translate\n1 setlinecap 1 setlinejoin 2 setlinewidth\n";
  }

  void special(const PlacedSpecial& s) {
    // where the printer driver stands: tpic points are offsets from there
    h_ = s.pixel_h;
    v_ = s.pixel_v;
    std::string word = s.text.substr(0, s.text.find(' '));
    std::string rest = word.size() < s.text.size() ? s.text.substr(word.size()) : "";
    if (word == "pn") {
      pen_ = pixels(std::atol(rest.c_str()));
      ps_ << pen_ << " setlinewidth\n";
    } else if (word == "pa") {
      long x = 0, y = 0;
      EXPECT_EQ(sscanf(rest.c_str(), "%ld %ld", &x, &y), 2) << s.text;
      path_.push_back({x, y});
    } else if (word == "fp" || word == "ip") {
      flush(word == "ip");
    } else if (word == "ar" || word == "ia") {
      arc(rest, word == "ia");
    } else if (word == "sp" && rest.empty()) {
      spline();
    } else if (word == "sh") {
      if (!rest.empty()) shade_ = 1 - std::atof(rest.c_str());
      gray_ = shade_;
      shading_ = true;
    } else if (word == "wh" || word == "bk") {
      gray_ = word == "wh" ? 1 : 0;
      shading_ = true;
    } else if (word.rfind("papersize=", 0) != 0 && word != "color") {
      ADD_FAILURE() << "a special this test does not draw: " << s.text;
    }
  }

  std::string postscript() { return ps_.str() + "showpage\n"; }
  const std::vector<Stroke>& strokes() const { return strokes_; }
  int shapes() const { return shapes_; }

 private:
  long pixels(double milli_inches) const { return static_cast<long>(milli_inches * mag_ * dpi_ / 1000000.0); }
  double x_of(long x) const { return static_cast<double>(h_ + pixels(static_cast<double>(x))); }
  double y_of(long y) const { return static_cast<double>(v_ + pixels(static_cast<double>(y))); }
  void move(double x, double y) { ps_ << "newpath " << x << " " << y << " moveto\n"; }
  void line(double x, double y) { ps_ << x << " " << y << " lineto\n"; }
  void paint(bool fill) {
    ps_ << gray_ << " setgray " << (fill ? "fill" : "stroke") << "\n";
    if (fill) {
      gray_ = 0;
      shading_ = false;
    }
  }

  void outline() {
    move(x_of(path_[0].first), y_of(path_[0].second));
    for (size_t i = 1; i < path_.size(); i++) line(x_of(path_[i].first), y_of(path_[i].second));
  }

  void flush(bool invisible) {
    shapes_++;
    bool filled = shading_;
    if (path_.size() >= 2 && shading_) {
      outline();
      paint(true);
    }
    bool dot = path_.size() >= 2;
    for (const auto& p : path_) dot = dot && p == path_[0];
    if (invisible || path_.size() < 2) {
    } else if (dot) {
      // A path that goes nowhere prints as a dot of the pen's width.
      ps_ << "newpath " << x_of(path_[0].first) << " " << y_of(path_[0].second) << " " << pen_ / 2.0
          << " 0 360 arc " << gray_ << " setgray fill\n";
    } else {
      outline();
      if (path_.back() == path_.front()) ps_ << "closepath\n";
      paint(false);
      for (size_t i = 1; i < path_.size() && !filled; i++)
        strokes_.push_back({x_of(path_[i - 1].first) + dpi_, y_of(path_[i - 1].second) + dpi_,
                            x_of(path_[i].first) + dpi_, y_of(path_[i].second) + dpi_, pen_});
    }
    path_.clear();
  }

  // Runs of short lines around the ellipse; the angles grow clockwise on
  // the page, since y grows down.
  void arc(const std::string& text, bool invisible) {
    long cx = 0, cy = 0, rx = 0, ry = 0;
    double start = 0, end = 0;
    ASSERT_EQ(sscanf(text.c_str(), "%ld %ld %ld %ld %lf %lf", &cx, &cy, &rx, &ry, &start, &end), 6) << text;
    shapes_++;
    while (end < start) end += 2 * M_PI;
    double x = x_of(cx), y = y_of(cy), a = static_cast<double>(pixels(static_cast<double>(rx)));
    double b = static_cast<double>(pixels(static_cast<double>(ry)));
    int steps = 720;
    auto around = [&] {
      for (int i = 0; i <= steps; i++) {
        double t = start + (end - start) * i / steps;
        (i == 0 ? ps_ << "newpath " : ps_) << x + a * std::cos(t) << " " << y + b * std::sin(t)
                                          << (i == 0 ? " moveto\n" : " lineto\n");
      }
    };
    if (shading_) {
      around();
      paint(true);
    }
    if (invisible) return;
    around();
    paint(false);
  }

  // From the first point to the middle of the first segment; from the
  // middle of each segment to the middle of the next, a curve with the
  // point between as its quadratic control, in whole pixels relative to
  // where the last one ended; from the middle of the last segment to the
  // last point.
  void spline() {
    shapes_++;
    if (path_.size() < 2) return;
    double x = x_of(path_[0].first), y = y_of(path_[0].second);
    move(x, y);
    x += static_cast<double>(pixels(static_cast<double>((path_[1].first - path_[0].first) / 2)));
    y += static_cast<double>(pixels(static_cast<double>((path_[1].second - path_[0].second) / 2)));
    line(x, y);
    for (size_t i = 1; i + 1 < path_.size(); i++) {
      long dx1 = pixels(static_cast<double>(path_[i].first - path_[i - 1].first));
      long dy1 = pixels(static_cast<double>(path_[i].second - path_[i - 1].second));
      long dx2 = pixels(static_cast<double>(path_[i + 1].first - path_[i].first));
      long dy2 = pixels(static_cast<double>(path_[i + 1].second - path_[i].second));
      double c[4][2] = {{x, y},
                        {x + static_cast<double>(dx1 / 3), y + static_cast<double>(dy1 / 3)},
                        {x + static_cast<double>((3 * dx1 + dx2) / 6), y + static_cast<double>((3 * dy1 + dy2) / 6)},
                        {x + static_cast<double>((dx1 + dx2) / 2), y + static_cast<double>((dy1 + dy2) / 2)}};
      for (int k = 1; k <= 200; k++) {
        double t = k / 200.0, u = 1 - t;
        double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
        line(w[0] * c[0][0] + w[1] * c[1][0] + w[2] * c[2][0] + w[3] * c[3][0],
             w[0] * c[0][1] + w[1] * c[1][1] + w[2] * c[2][1] + w[3] * c[3][1]);
      }
      x = c[3][0];
      y = c[3][1];
    }
    line(x_of(path_.back().first), y_of(path_.back().second));
    paint(false);
    path_.clear();
  }

  int dpi_;
  double mag_;
  std::ostringstream ps_;
  long h_ = 0, v_ = 0;
  std::vector<std::pair<long, long>> path_;
  int pen_ = 2;
  bool shading_ = false;
  double shade_ = 0.5;
  double gray_ = 0;
  std::vector<Stroke> strokes_;
  int shapes_ = 0;
};

// The run of ink across a straight stroke a third of the way along it:
// where it starts and how long it is, found from the pixel nearest the
// stroke's middle line outwards; {0, 0} when there is no ink there.
std::pair<int, int> run_across(const Bitmap& b, const Stroke& s) {
  bool horizontal = s.y0 == s.y1;
  double x = s.x0 + (s.x1 - s.x0) / 3, y = s.y0 + (s.y1 - s.y0) / 3;
  int along = static_cast<int>(std::floor(horizontal ? x : y));
  int centre = static_cast<int>(std::floor(horizontal ? y : x));
  auto black = [&](int across) { return horizontal ? b.inside(along, across) && b.at(along, across)
                                                   : b.inside(across, along) && b.at(across, along); };
  int seed = centre;
  for (int d : {0, -1, 1, -2, 2}) {
    if (black(centre + d)) {
      seed = centre + d;
      break;
    }
    if (d == 2) return {0, 0};
  }
  int first = seed, last = seed;
  while (black(first - 1)) first--;
  while (black(last + 1)) last++;
  return {first, last - first + 1};
}

struct PicCase {
  const char* document;
  int dpi;
};

void PrintTo(const PicCase& c, std::ostream* out) { *out << c.document << " at " << c.dpi << " dpi"; }

class PicRender : public ::testing::TestWithParam<PicCase> {};

TEST_P(PicRender, DrawingsMatchTheirSpecials) {
  int dpi = GetParam().dpi;
  std::string text = read_file(corpus_dir + "/dvi/" + GetParam().document + ".dvi");
  std::vector<uint8_t> dvi(text.begin(), text.end());
  ASSERT_GT(dvi.size(), 14u);
  double magnification = (dvi[10] << 24 | dvi[11] << 16 | dvi[12] << 8 | dvi[13]);
  WalkedPage walked = walk_page(dvi, 0, dpi);
  Drawing drawing(dpi, magnification);
  for (const PlacedSpecial& s : walked.specials) drawing.special(s);
  // boxes, arrows and their heads, circles, arcs, lines, dashes, dots, a spline
  EXPECT_GT(drawing.shapes(), 50);

  std::vector<std::string> args = {"-D", std::to_string(dpi)};
  // The shipped configuration, which defines the document's letter paper.
  e2e::RunOptions options = font_options(corpus_dir + "/figures");
  options.shipped_config = true;
  Converted with = e2e::convert_bytes(dvi, args, options);
  ASSERT_EQ(with.run.exit_code, 0) << with.run.err;
  EXPECT_EQ(with.run.err.find("kolmo: "), std::string::npos) << with.run.err;
  write_file(in_scratch("with.ps"), with.ps);
  Converted without = e2e::convert_bytes(walked.without_specials, args, options);
  ASSERT_EQ(without.run.exit_code, 0) << without.run.err;
  write_file(in_scratch("without.ps"), without.ps);
  write_file(in_scratch("drawing.ps"), drawing.postscript());

  Render got = e2e::render(in_scratch("with.ps"), dpi, dpi);
  Render words = e2e::render(in_scratch("without.ps"), dpi, dpi);
  Render drawn = e2e::render(in_scratch("drawing.ps"), dpi, dpi);
  ASSERT_TRUE(got.ok && words.ok && drawn.ok) << got.messages << words.messages << drawn.messages;
  ASSERT_EQ(got.pages.size(), 1u);
  ASSERT_EQ(words.pages.size(), 1u);
  ASSERT_EQ(drawn.pages.size(), 1u);
  EXPECT_GT(e2e::ink(drawn.pages[0]), 2000);
  EXPECT_EQ(compare_within_a_pixel(got.pages[0], ink_of_both(words.pages[0], drawn.pages[0])), "");

  int measured = 0;
  for (const Stroke& s : drawing.strokes()) {
    bool straight = s.x0 == s.x1 || s.y0 == s.y1;
    double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    if (!straight || length < 3.0 * s.pen + 6) continue;
    std::pair<int, int> want = run_across(drawn.pages[0], s), have = run_across(got.pages[0], s);
    ASSERT_GT(want.second, 0) << "no expected ink across the line from " << s.x0 << "," << s.y0;
    EXPECT_LE(std::abs(have.second - want.second), 1)
        << "line from " << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1 << ": width " << have.second
        << " against " << want.second;
    EXPECT_LE(std::abs(2 * have.first + have.second - 2 * want.first - want.second), 2)
        << "line from " << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1 << ": across at "
        << have.first << " against " << want.first;
    measured++;
  }
  EXPECT_GT(measured, 20);
}

// pic: boxes, arrows, circles, ellipses, arcs, a spline, dashed and dotted
// lines, fills, a thick line; picstyles: dashed and dotted boxes, circles,
// ellipses and arcs (groff draws them as pieces), arrows on arcs and
// splines, a filled ellipse, thick filled outlines.
const PicCase kPicCases[] = {{"pic", 300}, {"pic", 600}, {"picstyles", 300}, {"picstyles", 600}};

INSTANTIATE_TEST_SUITE_P(Corpus, PicRender, ::testing::ValuesIn(kPicCases),
                         [](const ::testing::TestParamInfo<PicCase>& i) {
                           return std::string(i.param.document) + "_" + std::to_string(i.param.dpi) + "dpi";
                         });

}  // namespace
