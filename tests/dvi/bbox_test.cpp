// The EPSF box: the conversion of the walked extent to PostScript points,
// and the walker's rules, pushes and refusals on hand-written pages.
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "dvi/bbox.h"
#include "dvi/sections.h"
#include "driver/run.h"
#include "fixture.h"

namespace {

const int32_t pt = 65536;

std::string box_text(double page_height = 792) {
  char text[64];
  format_epsf_bbox(text, sizeof text, 25400000, 473628672, 1000, page_height);
  return text;
}

TEST(EpsfBox, OneCharacterAtTheOrigin) {
  // Height 7pt, depth 2pt, width 3pt.
  start_extent_walk(0, 0);
  extent_walk.min_h = 0;
  extent_walk.max_h = 3 * pt;
  extent_walk.min_v = -7 * pt;
  extent_walk.max_v = 2 * pt;
  EXPECT_EQ(box_text(), "71 717 76 728");
  // On A4 the origin is an inch below a higher top edge.
  EXPECT_EQ(box_text(841.89), "71 767 76 778");
}

TEST(EpsfBox, NothingDrawnGives72) {
  start_extent_walk(0, 0);
  EXPECT_EQ(box_text(), "72 72 72 72");
}

// Walks one page written by the body (after its bop) from the start of its
// commands.
std::string walk(void (*body)(testkit::DviWriter&)) {
  dvitest::reset_run();
  testkit::DviWriter d = dvitest::writer();
  d.bop({1});
  long start = static_cast<long>(d.size());
  body(d);
  d.eop();
  dvitest::open_and_read_preamble(d.bytes());
  page_walk.first_page_position = start;
  return compute_epsf_bbox();
}

TEST(EpsfBox, RulesPushesAndMoves) {
  // A rule without height draws nothing but moves on; pushes nest 99 deep.
  EXPECT_EQ(walk([](testkit::DviWriter& d) {
              d.set_rule(0, 10 * pt);
              for (int i = 0; i < 99; i++) d.push();
              d.down(-20 * pt);
              d.w(5 * pt);
              d.put_rule(2 * pt, 4 * pt);
              for (int i = 0; i < 99; i++) d.pop();
              d.special("psfile=x.eps hoffset=-300");
              d.set_rule(pt, pt);
            }),
            "81 719 92 743");
}

TEST(EpsfBoxDeathTest, BadPagesEndTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(walk([](testkit::DviWriter& d) {
                for (int i = 0; i < 100; i++) d.push();
              }),
              testing::ExitedWithCode(1), "! Out of stack space");
  EXPECT_EXIT(walk([](testkit::DviWriter& d) { d.pop(); }), testing::ExitedWithCode(1),
              "! More pops than pushes");
  EXPECT_EXIT(walk([](testkit::DviWriter& d) { d.raw({129, 1, 0}); }), testing::ExitedWithCode(1),
              "! synch");
}

}  // namespace
