// em: line drawings printed by Ghostscript from kolmo's output, against the
// same lines written by the test as plain PostScript in points from the
// specials' positions: every ink pixel of either rendering lies within one
// pixel of ink in the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {


// A special met at a place in milli-inches from the DVI origin.
struct Step {
  int32_t h;
  int32_t v;
  const char* special;
};

const std::vector<Step> steps = {
    {0, 0, "em:linewidth 1pt"},
    {500, 500, "em:point 1"},
    {2000, 500, "em:point 2"},
    {2000, 1500, "em:point 3"},
    {500, 1500, "em:point 4"},
    {0, 0, "em:line 1,2"},
    {0, 0, "em:line 2h,3v"},
    {0, 0, "em:line 3,4,0.5mm"},
    {0, 0, "em:line 4p 1"},
    {0, 0, "em:line 1,3"},
    {500, 2500, "em:moveto"},
    {1500, 3000, "em:lineto"},
    {2500, 2500, "em:lineto"},
};

std::string num(double x) {
  char text[32];
  snprintf(text, sizeof text, "%.4f", x);
  return text;
}

// A place in milli-inches as page points; the DVI origin is one inch in
// from the top left corner of letter paper.
std::string pt(double h, double v) { return num(72 + h * 0.072) + " " + num(792 - 72 - v * 0.072); }

std::string line(double h0, double v0, double h1, double v1, double width_pt) {
  return num(width_pt) + " setlinewidth newpath " + pt(h0, v0) + " moveto " + pt(h1, v1) + " lineto stroke\n";
}

std::string expected_postscript() {
  const double thin = 72 / 72.27;
  const double wide = 0.5 / 25.4 * 72;
  return "%!PS\n1 setlinecap 1 setlinejoin\n" + line(500, 500, 2000, 500, thin) + line(2000, 500, 2000, 1500, thin) +
         line(2000, 1500, 500, 1500, wide) + line(500, 1500, 500, 500, thin) + line(500, 500, 2000, 1500, thin) +
         line(500, 2500, 1500, 3000, thin) + line(1500, 3000, 2500, 2500, thin) + "showpage\n";
}

std::string kolmo_dvi_description() {
  std::string d = "pre num 254 den 1\nbop\n";
  for (const Step& s : steps)
    d += "push\nright " + std::to_string(s.h) + "\ndown " + std::to_string(s.v) + "\nxxx \"" + s.special +
         "\"\npop\n";
  return d + "eop\npost\n";
}

class EmRender : public ::testing::TestWithParam<int> {};

TEST_P(EmRender, LinesMatchTheirPoints) {
  e2e::expect_same_drawing(kolmo_dvi_description(), expected_postscript(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Resolutions, EmRender, ::testing::Values(300, 600));

}  // namespace
