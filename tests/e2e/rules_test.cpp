// Rules print exactly: Ghostscript's rendering of kolmo's output must
// blacken the same device pixels as the reference rasterizer, which reads
// the DVI file itself and applies the page interpreter's rounding rules.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "harness.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

struct RuleCase {
  const char* name;
  std::function<void(DviWriter&)> write;
  std::vector<std::string> args;  // given to kolmo and to the reference
  int xdpi = 300;
  int ydpi = 300;
};

// One inch down and right of the origin, where every fixture starts.
void start_page(DviWriter& d, int32_t count0) {
  d.bop({count0});
  d.down(inches(1));
  d.right(inches(1));
}

// A vertical bar and a horizontal bar: a mark whose left and bottom edges
// show where the current point is.
void corner(DviWriter& d) {
  d.put_rule(inches(0.3), inches(0.02));
  d.put_rule(inches(0.02), inches(0.3));
}

void several_pages(DviWriter& d) {
  for (int page = 1; page <= 3; ++page) {
    start_page(d, page);
    for (int i = 0; i < page; ++i) {
      d.push();
      d.right(inches(0.7 * i));
      d.down(inches(0.5 * i));
      corner(d);
      d.push();
      d.down(inches(0.4));
      d.set_rule(inches(0.05), inches(0.5));
      d.set_rule(inches(0.1), inches(0.05));
      d.pop();
      d.pop();
    }
    d.set_rule(inches(2), inches(0.01));
    d.eop();
  }
}

void every_move_form(DviWriter& d) {
  start_page(d, 1);
  for (int width = 1; width <= 4; ++width) {
    d.push();
    // One byte holds at most 127 units, far below a pixel; wider forms
    // carry real distances.
    int32_t step = width == 1 ? 100 : inches(0.13 * width);
    d.right(step, width);
    corner(d);
    d.w(step, width);
    corner(d);
    d.w0();
    corner(d);
    d.x(-step / 2, width);
    corner(d);
    d.x0();
    corner(d);
    d.down(step, width);
    corner(d);
    d.y(step / 3, width);
    corner(d);
    d.y0();
    corner(d);
    d.z(-step / 4, width);
    corner(d);
    d.z0();
    corner(d);
    d.pop();
    d.down(inches(1.5));
  }
  d.eop();
}

// Forty moves of 0.45 pixel each (at 300 dpi), each rounded down to
// nothing: the pixel position must be pulled after the true one by the
// drift limit, with a tall thin rule after every move.
void small_moves(DviWriter& d) {
  start_page(d, 1);
  int32_t small = static_cast<int32_t>(0.45 * kUnitsPerInch / 300);
  for (int i = 0; i < 40; ++i) {
    d.right(small);
    d.put_rule(inches(0.2), 1);
  }
  d.down(inches(0.5));
  for (int i = 0; i < 40; ++i) {
    d.down(small);
    d.right(inches(0.05));
    d.put_rule(1, inches(0.03));
  }
  // Set rules: their rounded-up widths move the pixel position, the
  // drift rule keeps it near the true one.
  d.down(inches(0.5));
  for (int i = 0; i < 30; ++i) d.set_rule(inches(0.1), static_cast<int32_t>(1.3 * kUnitsPerInch / 300));
  d.eop();
}

void large_and_negative_moves(DviWriter& d) {
  start_page(d, 1);
  d.right(inches(4));
  corner(d);
  d.right(-inches(3.5));
  d.down(inches(2));
  corner(d);
  d.down(-inches(1.2));
  d.right(inches(2.25));
  corner(d);
  // Leftward moves: five thresholds is still small, six is large.
  int32_t threshold = static_cast<int32_t>(0.025 * kUnitsPerInch);
  d.right(-5 * threshold - 7);
  corner(d);
  d.right(-6 * threshold - 11);
  corner(d);
  d.down(-threshold + 1);
  corner(d);
  d.eop();
}

// Moves exactly at the small-move limits and one unit inside them, each
// after drift has built up, so that a large move (which resets the pixel
// position) and a small one (which adds its own rounded size) differ.
void threshold_moves(DviWriter& d) {
  start_page(d, 1);
  const int32_t t = static_cast<int32_t>(300 * 0.025 / (300 / kUnitsPerInch));  // no font: 0.025in
  const int32_t small = static_cast<int32_t>(0.45 * kUnitsPerInch / 300);
  auto lag = [&](bool vertical) {
    for (int i = 0; i < 10; ++i) {
      if (vertical) d.down(small);
      else d.right(small);
    }
  };
  for (int32_t move : {t, t - 1, -5 * t, -6 * t, -6 * t + 1}) {
    lag(false);
    d.right(move);
    corner(d);
    d.right(inches(0.2));
  }
  d.right(-inches(1.5));
  for (int32_t move : {t, t - 1, -t, -t + 1}) {
    lag(true);
    d.down(move);
    corner(d);
    d.down(inches(0.2));
  }
  d.eop();
}

void rule_sizes(DviWriter& d) {
  start_page(d, 1);
  const double px = kUnitsPerInch / 300;
  d.put_rule(static_cast<int32_t>(1.0 * px), static_cast<int32_t>(0.3 * px));  // 1 by 1
  d.right(inches(0.1));
  d.put_rule(static_cast<int32_t>(10.00000001 * px), static_cast<int32_t>(3.5 * px));
  d.right(inches(0.1));
  d.set_rule(0, inches(0.2));  // not drawn, moves
  d.put_rule(inches(0.1), inches(0.1));
  d.set_rule(inches(0.1), 0);  // not drawn, does not move
  d.set_rule(inches(0.05), -inches(0.05));  // negative width: not drawn
  d.put_rule(inches(0.3), inches(0.01));
  d.eop();
}

const RuleCase kRuleCases[] = {
    {"several pages", several_pages, {}},
    {"every move form", every_move_form, {}},
    {"small moves and drift", small_moves, {}},
    {"small moves without drift allowance", small_moves, {"-e", "0"}},
    {"large and negative moves", large_and_negative_moves, {}},
    {"rule sizes", rule_sizes, {}},
    {"moves at the thresholds", threshold_moves, {}},
    {"moves at the thresholds at 600 dpi", threshold_moves, {"-D", "600"}, 600, 600},
    // Each direction has the threshold of its own resolution.
    {"moves at the thresholds, X and Y differ", threshold_moves, {"-X", "300", "-Y", "600"}, 300, 600},
    {"moves at the thresholds, Y and X differ", threshold_moves, {"-X", "600", "-Y", "300"}, 600, 300},
    {"offsets", several_pages, {"-O", "0.5in,-0.25in"}},
    {"negative offsets", every_move_form, {"-O", "-0.3in,0.6in"}},
    {"replaced magnification", several_pages, {"-x", "1500"}},
    {"multiplied magnification", small_moves, {"-y", "1200"}},
    {"600 dpi", small_moves, {"-D", "600"}, 600, 600},
    {"600 dpi moves", every_move_form, {"-D", "600"}, 600, 600},
    {"X and Y differ", small_moves, {"-X", "300", "-Y", "600"}, 300, 600},
    {"X and Y differ the other way", large_and_negative_moves, {"-X", "600", "-Y", "300"}, 600, 300},
    {"reverse order", several_pages, {"-r"}},
};

// gtest shows a case by its name.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class RulePixels : public testing::TestWithParam<RuleCase> {};

TEST_P(RulePixels, GhostscriptMatchesTheReference) {
  const RuleCase& rc = GetParam();
  E2E_NEED("gs");
  if (!have_reference()) GTEST_SKIP() << "the reference rasterizer is not built";
  DviWriter d;
  rc.write(d);
  Converted c = convert(d, rc.args);
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;

  Render r = render(c.ps_path, rc.xdpi, rc.ydpi);
  ASSERT_TRUE(r.ok) << r.messages;

  expect_reference_pixels(r, rc.args, {});

  E2E_NEED("ps2pdf");
  EXPECT_EQ(ps2pdf_messages(c.ps_path), "");
}

INSTANTIATE_TEST_SUITE_P(E2E, RulePixels, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& i) { return case_name(i.param.name); });

}  // namespace
