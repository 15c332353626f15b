// The reference rasterizer's placement rules, against positions worked out
// by hand from the DVI units: rule rounding, small and large moves, drift
// correction and page offsets. Each page marks where it ends with a
// one-pixel put_rule, whose pixel is the position read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bitmap.h"
#include "dvi_bytes.h"
#include "dvi_writer.h"
#include "glyph_fonts.h"
#include "interpreter.h"

namespace {

const int32_t kInch = 4736286;  // one inch in scaled points, the usual DVI unit

struct Box {
  long x0 = -1, y0 = -1, x1 = -1, y1 = -1;  // inclusive; -1 when the page is white
};

Box black_box(const Bitmap& b) {
  Box box;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.at(x, y)) {
        if (box.x0 < 0 || x < box.x0) box.x0 = x;
        if (box.y0 < 0) box.y0 = y;
        if (x > box.x1) box.x1 = x;
        box.y1 = y;
      }
  return box;
}

// Units of a DVI file with the given num/den at 300 dpi, magnification 1000.
Units units_for(const testkit::DviWriter& d) {
  Units u;
  u.dvi_to_pixels = double(d.num) * 300 * 1000 / (double(d.den) * 254000000.0);
  u.dvi_to_pixels_v = u.dvi_to_pixels;
  return u;
}

// Draws the writer's last page on a 1000 x 1000 page with the origin at (0, 0).
Bitmap draw(testkit::DviWriter& d, const FontTable& fonts, const PageSettings& s = {}) {
  DviBytes dvi;
  dvi.data = d.bytes();
  dvi.pos = size_t(d.last_bop()) + 45;
  Bitmap page;
  page.resize(1000, 1000);
  PageSettings settings = s;
  settings.origin_x = settings.origin_y = 0;
  draw_page(dvi, fonts, units_for(d), settings, page);
  return page;
}

TEST(ReferenceRules, SizesRoundUpAndRestOnTheReferencePixel) {
  struct Case {
    int32_t height, width;  // DVI units of a thousandth of a pixel
    long w, h;              // pixels
  };
  const Case cases[] = {
      {1000, 300, 1, 1},    // 0.3 pixel wide, exactly 1 pixel high
      {1001, 2000, 2, 2},   // a thousandth above a whole number rounds up
      {4000, 3999, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " x " + std::to_string(c.width));
    testkit::DviWriter d;
    d.num = 254000;
    d.den = 300000;  // 0.001 pixel per unit at 300 dpi
    d.bop();
    d.right(100000);  // large moves: to pixel (100, 200)
    d.down(200000);
    d.put_rule(c.height, c.width);
    d.eop();
    Box b = black_box(draw(d, {}));
    EXPECT_EQ(b.x0, 100);
    EXPECT_EQ(b.x1, 100 + c.w - 1);
    EXPECT_EQ(b.y1, 200);
    EXPECT_EQ(b.y0, 200 - c.h + 1);
  }
}

TEST(ReferenceRules, ZeroHeightDrawsNothingButSetRuleStillMoves) {
  testkit::DviWriter d;
  d.num = 254000;
  d.den = 300000;
  d.bop();
  d.down(200000);
  d.set_rule(0, 50000);  // h moves 50 pixels, the pixel position by 0 ...
  d.put_rule(1000, 1000);
  d.eop();
  Box b = black_box(draw(d, {}));
  EXPECT_EQ(b.x0, 47);  // ... and the drift correction pulls it to 50 - 3
  EXPECT_EQ(b.x1, 47);
  EXPECT_EQ(b.y0, 200);
}

// With no font the h threshold is 0.025 inch: 118407 units at 300 dpi. Five
// moves of 9000 units (0.57 pixel, rounded to 1 each) leave the pixel
// position at 305 while the exact one rounds to 303.
TEST(ReferenceMotion, LargeAndSmallMovesAgainstTheThreshold) {
  struct Case {
    const char* name;
    int32_t move;
    long x;
  };
  const Case cases[] = {
      {"exactly the threshold: re-rounded", 118407, 310},
      {"one unit less: its own rounded size added", 118406, 312},
      {"leftward five thresholds: still small", -5 * 118407, 268},
      {"leftward six thresholds: large", -6 * 118407, 258},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::DviWriter d;
    d.bop();
    d.right(kInch);
    d.down(kInch);
    for (int i = 0; i < 5; ++i) d.right(9000);
    d.right(c.move);
    d.put_rule(65536, 1);
    d.eop();
    Box b = black_box(draw(d, {}));
    EXPECT_EQ(b.x0, c.x);
    EXPECT_EQ(b.y1, 300);
  }
}

// Forty characters 2.49 pixels wide with an escapement of 2: the pixel
// position lags the exact one and is held at Maxdrift (3) behind it. The
// exact end is 399.6 pixels, so the last position is 400 - 3.
TEST(ReferenceMotion, DriftIsHeldAtMaxdrift) {
  std::string dir = testing::TempDir() + "reference_drift";
  std::filesystem::create_directories(dir);
  {
    std::ofstream dump(dir + "/narrow.300dump");
    dump << "kolmo-mkpk-dump 1\nfont narrow dpi 300 designsize 10485760 checksum 0\n"
            "char 1 w 0 h 0 hoff 0 voff 0 dx 2 tfmwidth 62898\nend\n";
  }
  Units u;
  u.dvi_to_pixels = u.dvi_to_pixels_v = 300 * 1000 * 25400000.0 / (473628672 * 254000000.0);
  FontPlaces places;
  places.dump_dirs.push_back(dir);
  RefFont font;
  font.name = "narrow";
  font.scaled_size = font.design_size = 655360;
  load_ref_font(font, places, u);
  ASSERT_TRUE(font.from_dump);
  ASSERT_EQ(font.chars[1].tfm_width, 39311);  // 2.49 pixels
  FontTable fonts;
  fonts.by_number[0] = &font;

  testkit::DviWriter d;
  d.define_font({0, "narrow", "", 0, 655360, 655360});
  d.bop();
  d.fnt(0);
  d.right(kInch);
  d.down(kInch);
  for (int i = 0; i < 40; ++i) d.set_char(1);
  d.put_rule(65536, 1);
  d.eop();
  EXPECT_EQ(black_box(draw(d, fonts)).x0, 397);
}

TEST(ReferenceMotion, OffsetOfAnInchStartsThePageAtPixel300) {
  testkit::DviWriter d;
  d.bop();
  d.put_rule(65536, 1);
  d.eop();
  PageSettings s;
  s.offset_h = kInch;
  s.offset_v = kInch / 2;
  Box b = black_box(draw(d, {}, s));
  EXPECT_EQ(b.x0, 300);
  EXPECT_EQ(b.y1, 150);
}

TEST(ReferenceFonts, ScalesFixWordsTowardZero) {
  EXPECT_EQ(scale_fix_word(1 << 20, 655360), 655360);
  EXPECT_EQ(scale_fix_word(62898, 655360), 39311);  // 39311.25
  EXPECT_EQ(scale_fix_word(-62898, 655360), -39311);
  EXPECT_EQ(scale_fix_word(62898, -655360), -39311);
}

TEST(ReferenceFonts, SnapsToTheStandardResolutions) {
  // 300 dpi: the magsteps 300, 329, 360, 432, 518, 622, 746, ...
  EXPECT_EQ(snap_dpi(301, 300), 300);
  EXPECT_EQ(snap_dpi(302, 300), 302);
  EXPECT_EQ(snap_dpi(330, 300), 329);
  EXPECT_EQ(snap_dpi(745, 300), 746);
  EXPECT_EQ(snap_dpi(720, 600), 720);
}

}  // namespace
