// tpic drawings printed by Ghostscript from kolmo's output, against the same
// drawings computed here from the specials and written as plain PostScript
// in points: every ink pixel of either rendering lies within one pixel of
// ink in the other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {


// A drawing: where it stands (milli-inches from the DVI origin), the tpic
// specials that draw it, and the same shapes in PostScript points, made by
// the test from the milli-inch geometry.
struct Drawing {
  int32_t h;
  int32_t v;
  std::vector<std::string> specials;
  std::string expected;  // PostScript in points, with the origin at the drawing's place
};

std::string num(double x) {
  char text[32];
  snprintf(text, sizeof text, "%.4f", x);
  return text;
}

// A milli-inch offset as points across and down (the page's y grows up).
std::string pt(double mx, double my) { return num(mx * 0.072) + " " + num(-my * 0.072); }

const double pen_in = 0.01;  // "pn 10"

std::string line(double x0, double y0, double x1, double y1) {
  return "newpath " + pt(x0, y0) + " moveto " + pt(x1, y1) + " lineto stroke\n";
}

// The segment count and length the dash rule gives a line of `length`
// milli-inches with dashes of `dash`: an odd count for dashes, so that the
// line begins and ends with one.
double dash_piece(double length, double dash, bool dotted, double pen) {
  double dist = dotted ? length - pen : length;
  int n = static_cast<int>(dist / dash + 0.5);
  if (!dotted && n > 2 && n % 2 == 0) {
    n = std::fabs(dash - dist / (n - 1)) >= std::fabs(dash - dist / (n + 1)) ? n + 1 : n - 1;
  } else if (n < 1) {
    n = 1;
  }
  return dist / n;
}

std::vector<Drawing> drawings() {
  std::vector<Drawing> list;
  // A closed box.
  list.push_back({500, 500, {"pn 10", "pa 0 0", "pa 1500 0", "pa 1500 800", "pa 0 800", "pa 0 0", "fp"},
                  "newpath " + pt(0, 0) + " moveto " + pt(1500, 0) + " lineto " + pt(1500, 800) + " lineto " +
                      pt(0, 800) + " lineto closepath stroke\n"});
  // A black triangle, filled and outlined.
  list.push_back({2500, 500, {"bk", "pa 0 0", "pa 1000 0", "pa 500 800", "pa 0 0", "fp"},
                  "newpath " + pt(0, 0) + " moveto " + pt(1000, 0) + " lineto " + pt(500, 800) +
                      " lineto closepath gsave fill grestore stroke\n"});
  // A circle and an ellipse around their centres, and a quarter arc.
  list.push_back({4500, 1000, {"ar 0 0 400 400 0 6.28318530716"},
                  "newpath " + pt(400, 0) + " moveto 0 0 " + num(400 * 0.072) + " 0 360 arc stroke\n"});
  list.push_back({1000, 2500, {"ar 0 0 800 400 0 6.28318530716"},
                  "matrix currentmatrix 1 " + num(400.0 / 800) + " scale newpath " + num(800 * 0.072) +
                      " 0 moveto 0 0 " + num(800 * 0.072) + " 0 360 arc setmatrix stroke\n"});
  // Angles run clockwise on the page, since y grows down in tpic.
  list.push_back({3000, 2500, {"ar 0 0 600 600 0 1.57079632679"},
                  "newpath " + pt(600, 0) + " moveto 0 0 " + num(600 * 0.072) + " 0 -90 arcn stroke\n"});
  // A spline through three points: straight to the middle of the first
  // segment, a curve to the middle of the last with the inner point as its
  // quadratic control, straight on to the end.
  {
    double x0 = 0, y0 = 0, x1 = 600, y1 = 1000, x2 = 1200, y2 = 0;
    double mx0 = (x0 + x1) / 2, my0 = (y0 + y1) / 2, mx1 = (x1 + x2) / 2, my1 = (y1 + y2) / 2;
    std::string curve = "newpath " + pt(x0, y0) + " moveto " + pt(mx0, my0) + " lineto " +
                        pt(mx0 + 2.0 / 3 * (x1 - mx0), my0 + 2.0 / 3 * (y1 - my0)) + " " +
                        pt(mx1 + 2.0 / 3 * (x1 - mx1), my1 + 2.0 / 3 * (y1 - my1)) + " " + pt(mx1, my1) +
                        " curveto " + pt(x2, y2) + " lineto stroke\n";
    list.push_back({4500, 2500, {"pa 0 0", "pa 600 1000", "pa 1200 0", "sp"}, curve});
  }
  // Dashed and dotted lines, each segment with its own pattern.
  {
    double piece = dash_piece(2000, 100, false, 0);
    list.push_back({500, 4500, {"pa 0 0", "pa 2000 0", "da 0.1"},
                    "[" + num(piece * 0.072) + "] 0 setdash " + line(0, 0, 2000, 0) + "[] 0 setdash\n"});
    double dot = dash_piece(1000, 50, true, 10);
    list.push_back({3000, 4500, {"pa 0 0", "pa 0 1000", "dt 0.05"},
                    "[" + num(pen_in * 72) + " " + num(std::fabs(dot - 10) * 0.072) + "] 0 setdash " +
                        line(0, 0, 0, 1000) + "[] 0 setdash\n"});
  }
  return list;
}

std::string kolmo_dvi_description() {
  std::string d = "pre num 254 den 1\nbop\n";
  for (const Drawing& g : drawings()) {
    d += "push\nright " + std::to_string(g.h) + "\ndown " + std::to_string(g.v) + "\n";
    for (const std::string& s : g.specials) d += "xxx \"" + s + "\"\n";
    d += "pop\n";
  }
  return d + "eop\npost\n";
}

std::string expected_postscript() {
  std::string ps = "%!PS\n1 setlinecap 1 setlinejoin " + num(pen_in * 72) + " setlinewidth\n";
  for (const Drawing& g : drawings()) {
    // The DVI origin is one inch in from the top left corner of letter paper.
    ps += "gsave " + num(72 + g.h * 0.072) + " " + num(792 - 72 - g.v * 0.072) + " translate\n" + g.expected +
          "grestore\n";
  }
  return ps + "showpage\n";
}

class TpicRender : public ::testing::TestWithParam<int> {};

TEST_P(TpicRender, DrawingsMatchTheirGeometry) {
  e2e::expect_same_drawing(kolmo_dvi_description(), expected_postscript(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Resolutions, TpicRender, ::testing::Values(300, 600));

}  // namespace
