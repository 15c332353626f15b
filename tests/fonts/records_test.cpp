// The identity rule of font records and the values a new record starts with.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "fonts/records.h"

using namespace fonttest;

namespace {

TEST(Records, IdentityRule) {
  reset_fonts();
  // The sizes 655360 + 66 and + 67 below are chosen around this value.
  ASSERT_EQ(dvi_units.size_tolerance, 66);
  FontRecord* a = define("cmr10", 655360, 1);
  EXPECT_EQ(define("cmr10", 655360, 2), a) << "same size: one record";
  EXPECT_EQ(a->checksum, 2u) << "the later checksum wins";
  EXPECT_NE(define("cmr10", 655361), a) << "within tolerance but not equal: two records";
  EXPECT_NE(define("cmr10", 655360, 0, "fonts/"), a) << "areas differ";
  EXPECT_NE(define("cmr12", 655360), a);

  // A record a figure declared matches DVI sizes within the tolerance, and
  // figure definitions match by their size text.
  FontRecord* fig = find_or_create_font("cmbx10", "", 0, 655360, 655360, "10");
  // Set by hand, since the size text marks the record as a figure's and the lookups below depend
  // on it.
  fig->figure_size_text = "10";
  EXPECT_EQ(define("cmbx10", 655360 + 66), fig);
  // The size text decides here: the sizes differ by one unit and still give the same record.
  EXPECT_EQ(find_or_create_font("cmbx10", "", 0, 655361, 655360, "10"), fig);
  // The text is compared as written, not as a number, so "10.0" does not match "10" even at an
  // equal size.
  EXPECT_NE(find_or_create_font("cmbx10", "", 0, 655360, 655360, "10.0"), fig);
  EXPECT_NE(define("cmbx10", 655360 + 67), fig) << "beyond the tolerance";
  FontRecord* tt = define("cmtt10");
  EXPECT_EQ(find_or_create_font("cmtt10", "", 0, 655361, 655360, "10"), tt)
      << "a DVI record without size text serves a figure";
}

TEST(Records, NewRecordValues) {
  reset_fonts();
  FontRecord* f = find_or_create_font("cmr10", "", 7, 786432, 655360, nullptr);  // 12pt
  EXPECT_EQ(fonts.font_list, f);
  EXPECT_EQ(f->state, FONT_DEFINED);
  // A sixth of the font's size: 786432 / 6 = 131072.
  EXPECT_EQ(f->motion_threshold, 786432 / 6);
  EXPECT_EQ(f->dpi, 360) << "magstep 1 at 300 dpi";
  EXPECT_EQ(f->loaded_dpi, 360);
  EXPECT_EQ(f->checksum, 7u);
  EXPECT_STREQ(f->area, "");
  EXPECT_EQ(f->resident, nullptr);
  EXPECT_EQ(f->figure_size_text, nullptr);
  // Slightly over 15pt: 300 x 983695 / 655360 is about 450.3, which rounds to 450. The nearest
  // standard sizes, 432 and 518, are too far away to snap to.
  FontRecord* g = define("cmr10", 655360 * 3 / 2 + 655);
  EXPECT_EQ(fonts.font_list, g) << "newest first";
  EXPECT_EQ(g->next, f);
  EXPECT_EQ(g->dpi, 450) << "no standard resolution lies within 1 of 450";
  FontRecord* zero = find_or_create_font("cmr10", "", 0, 655360, 0, nullptr);
  // 65535 is the largest value a 16-bit unsigned resolution can hold.
  EXPECT_EQ(zero->dpi, 65535) << "a zero design size gives a clamped resolution";
}

}  // namespace
