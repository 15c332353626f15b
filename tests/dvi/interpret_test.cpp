// The page interpreter: Maxdrift rounding of moves and characters, rules,
// the position stack, virtual characters and the page start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/messages.h"
#include "base/settings.h"
#include "dvi/interpret.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "fixture.h"
#include "fonts/records.h"
#include "output/primitives.h"

namespace {

// With these units one pixel is 100 DVI units at 300 dpi, and the default
// motion thresholds are 750 units (7.5 pixels).
testkit::DviWriter centipixel_writer() {
  auto w = dvitest::writer();
  w.num = 25400000;
  w.den = 3000000;
  return w;
}

class InterpretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dvitest::reset_run();
    settings.magnification = 0;
    auto w = centipixel_writer();
    w.preamble();
    dvitest::open_and_read_preamble(w.bytes());
    reset_page_state();
  }
  // Interprets the first page of the file written by `page`.
  void interpret(const std::function<void(testkit::DviWriter&)>& page) {
    auto w = centipixel_writer();
    w.bop({1});
    page(w);
    w.eop();
    dvitest::open_and_read_preamble(w.bytes());
    ASSERT_EQ(next_command(), DVI_BOP);
    page_walk.page_count0 = read_quad();
    skip_bytes(40);
    interpret_page();
  }
  // A plain font installed as DVI font k.
  FontRecord* plain_font(int32_t k, int32_t scaled = 655360) {
    FontRecord* f = create_font_record(pool_store("cmr10"), "", 0, scaled, 655360);
    f->state = FONT_LOADED;
    fonts.dvi_font_table[k] = f;
    return f;
  }
};

int32_t exact_h() { return round_pixels(page_state.h * dvi_units.dvi_to_pixels); }

struct MoveCase {
  const char* what;
  std::vector<int32_t> moves;  // in DVI units
  int32_t expected;            // cur_h or cur_v afterwards
};

// Three moves of 1.49 pixels leave the pixel position at 3 against an
// exact 4 (447 units), so resets and additions give different answers.
TEST_F(InterpretTest, HorizontalMovesSmallAndLarge) {
  const MoveCase cases[] = {
      {"a move of the threshold resets to the exact position", {149, 149, 149, 750}, 12},
      {"one unit less adds its own rounded size", {149, 149, 149, 749}, 10},
      {"leftward five thresholds is still small", {149, 149, 149, -3750}, -34},
      {"leftward six thresholds is large", {149, 149, 149, -4500}, -41},
      {"drift keeps the lag at 3 pixels", {149, 149, 149, 149, 149, 149, 149, 149}, 9},
      {"large negative move", {-100000}, -1000},
  };
  for (const MoveCase& c : cases) {
    reset_page_state();
    for (int32_t d : c.moves) move_right(d);
    EXPECT_EQ(output.cur_h, c.expected) << c.what;
  }
}

TEST_F(InterpretTest, VerticalMovesSmallAndLarge) {
  const MoveCase cases[] = {
      {"downward threshold is large", {149, 149, 149, 750}, 12},
      {"upward threshold is large too", {149, 149, 149, -750}, -3},
      {"upward one unit less is small", {149, 149, 149, -749}, -4},
      {"drift keeps the lag at 3 pixels", {149, 149, 149, 149, 149, 149, 149, 149}, 9},
  };
  for (const MoveCase& c : cases) {
    reset_page_state();
    for (int32_t d : c.moves) move_down(d);
    EXPECT_EQ(output.cur_v, c.expected) << c.what;
  }
}

TEST_F(InterpretTest, DriftNeverExceedsMaxdrift) {
  for (int k = 1; k <= 40; k++) {
    move_right(149);
    int32_t lag = exact_h() - output.cur_h;
    EXPECT_GE(lag, 0) << k;
    EXPECT_LE(lag, 3) << k;
  }
  EXPECT_EQ(exact_h() - output.cur_h, 3);
}

TEST_F(InterpretTest, CharactersRoundingDownLagByAtMostMaxdrift) {
  FontRecord* f = plain_font(0);
  f->chars[uint8_t{'A'}].tfm_width = 149;
  f->chars[uint8_t{'A'}].pixel_width = 1;
  interpret([](testkit::DviWriter& w) {
    w.fnt(0);
    for (int i = 0; i < 40; i++) w.set_char('A');
  });
  EXPECT_EQ(page_state.h, 40 * 149);
  EXPECT_EQ(output.cur_h, 60 - 3);
}

TEST_F(InterpretTest, EveryMoveFormAndRegister) {
  interpret([](testkit::DviWriter& w) {
    w.w(5, 1);
    w.w0();
    w.x(-7, 2);
    w.x0();
    w.y(11, 3);
    w.y0();
    w.z(-13, 4);
    w.z0();
    w.right(-6, 4);
    w.down(2, 2);
    w.right(-1, 3);
    w.down(-300, 2);
  });
  const PageState& s = page_state;
  EXPECT_EQ(s.h, 5 + 5 - 7 - 7 - 6 - 1);
  EXPECT_EQ(s.v, 11 + 11 - 13 - 13 + 2 - 300);
  EXPECT_EQ(s.w, 5);
  EXPECT_EQ(s.x, -7);
  EXPECT_EQ(s.y, 11);
  EXPECT_EQ(s.z, -13);
}

TEST_F(InterpretTest, RulesRoundUpAndMoveBySetOnly) {
  interpret([](testkit::DviWriter& w) {
    w.put_rule(100, 30);   // 1.0 x 0.3 pixels
    w.put_rule(100, 30);
    w.put_rule(101, 250);  // 1.01 x 2.5 pixels
    w.set_rule(0, 200);    // not drawn, still moves
  });
  std::string ps = dvitest::postscript();
  EXPECT_NE(ps.find("0 0 1 1 v"), std::string::npos) << ps;
  EXPECT_NE(ps.find("0 0 V"), std::string::npos) << ps;
  EXPECT_NE(ps.find("0 0 3 2 v"), std::string::npos) << ps;
  EXPECT_EQ(page_state.h, 200);
  EXPECT_EQ(output.cur_h, 0);
}

// At 10^8 DVI units to the pixel a size can lie a hair above a whole
// number of pixels.
TEST(InterpretRules, SizeWithinATenMillionthAboveAWholePixelIsNotRoundedUp) {
  dvitest::reset_run();
  auto w = dvitest::writer();
  w.num = 254;
  w.den = 30000000;
  w.bop({1});
  w.put_rule(100000001, 100000001);  // 1.00000001 pixels
  w.put_rule(100000020, 300000000);  // 1.0000002 and 3 pixels
  w.put_rule(300000000, 100000020);  // the same with width and height swapped
  w.eop();
  dvitest::open_and_read_preamble(w.bytes());
  next_command();
  skip_bytes(44);
  interpret_page();
  std::string ps = dvitest::postscript();
  EXPECT_NE(ps.find("0 0 1 1 v"), std::string::npos) << ps;
  EXPECT_NE(ps.find("0 0 3 2 v"), std::string::npos) << ps;
  EXPECT_NE(ps.find("0 0 2 3 v"), std::string::npos) << ps;
}

// The selected font's threshold decides: 800 units are a large move by the
// default threshold (750) but small for a 10pt font (109226).
TEST_F(InterpretTest, FontSelectionSetsTheMotionThreshold) {
  plain_font(0);
  interpret([](testkit::DviWriter& w) {
    w.right(149);
    w.right(149);
    w.right(149);
    w.fnt(0);
    w.right(800);
  });
  EXPECT_EQ(output.cur_h, 3 + 8);
}

TEST_F(InterpretTest, NinetyNineNestedPushesAreAccepted) {
  interpret([](testkit::DviWriter& w) {
    for (int i = 0; i < 99; i++) {
      w.push();
      w.right(1000);
    }
    for (int i = 0; i < 99; i++) w.pop();
  });
  EXPECT_EQ(page_state.h, 0);
  EXPECT_EQ(output.cur_h, 0);
}

struct FatalPage {
  const char* what;
  std::function<void(testkit::DviWriter&)> page;
  const char* message;
};

TEST_F(InterpretTest, BadPagesAreFatal) {
  const FatalPage cases[] = {
      {"100th nested push", [](testkit::DviWriter& w) { for (int i = 0; i < 100; i++) w.push(); },
       "! Out of stack space"},
      {"more pops than pushes", [](testkit::DviWriter& w) { w.push(); w.pop(); w.pop(); },
       "! More pops than pushes"},
      {"bop", [](testkit::DviWriter& w) { w.raw({139}); }, "! synch"},
      {"set2", [](testkit::DviWriter& w) { w.raw({129, 1, 0}); }, "! synch"},
      {"put3", [](testkit::DviWriter& w) { w.raw({135, 0, 1, 0}); }, "! synch"},
      {"pre", [](testkit::DviWriter& w) { w.raw({247}); }, "! synch"},
      {"post_post", [](testkit::DviWriter& w) { w.raw({249}); }, "! synch"},
      {"undefined code", [](testkit::DviWriter& w) { w.raw({255}); }, "! synch"},
  };
  for (const FatalPage& c : cases)
    EXPECT_EXIT(interpret(c.page), ::testing::ExitedWithCode(1), c.message) << c.what;
}

// A line of words in two fonts with every form of move, push and pop,
// no-ops and a character the font lacks: what the interpreter reads
// straight from the block for most pages.
void words_and_moves(testkit::DviWriter& w) {
  auto word = [&](const char* text) {
    for (const char* c = text; *c; c++) w.set_char(*c);
  };
  w.fnt(0);
  word("The");
  w.w(330);
  word("quick");
  w.w0();
  w.nop();
  word("brown");
  w.x(-140);
  word("fox");
  w.right(2400);  // a large move
  word("z");      // not in the font: moves, shows nothing
  w.push();
  w.down(1200);
  w.fnt(1);
  word("jumps");
  w.y(350);
  w.x0();
  word("over");
  w.z(-220);
  w.y0();
  w.z0();
  word("the");
  w.pop();
  w.right(123456, 3);
  w.w(77, 4);
  word("lazy");
  w.down(-900, 2);
  w.x(88, 3);
  word("dog");
}

// A font whose letters a to y (and T) are present with widths of 4.5 to
// 6.9 pixels, as section font `number`.
FontRecord* letters_font(int32_t k, int16_t number) {
  FontRecord* f = create_font_record(pool_store(k ? "cmbx10" : "cmr10"), "", 0, 655360, 655360);
  f->state = FONT_LOADED;
  f->section_font_number = number;
  for (int c = 'a'; c < 'z'; c++) {
    CharRecord& r = f->chars[c];
    r.flags = CHAR_PRESENT;
    r.tfm_width = 450 + 10 * (c - 'a') + 3 * k;
    r.pixel_width = static_cast<int16_t>((r.tfm_width + 50) / 100);
  }
  // The capital of "The" is set as its small letter.
  f->chars[int{'T'}] = f->chars[int{'t'}];
  fonts.dvi_font_table[k] = f;
  return f;
}

// The PostScript of a page of `body` whose first command stands `before`
// bytes before the end of the reader's first block (after no-ops that fill
// the block up to there).
std::string page_across_block_end(int64_t before) {
  dvitest::reset_run();
  settings.magnification = 0;
  letters_font(0, 1);
  letters_font(1, 2);
  auto w = centipixel_writer();
  w.bop({1});
  const int64_t block = 1 << 16;
  for (int64_t n = block - static_cast<int64_t>(w.size()) - before; n > 0; n--) w.nop();
  words_and_moves(w);
  w.eop();
  dvitest::open_and_read_preamble(w.bytes());
  EXPECT_EQ(next_command(), DVI_BOP);
  page_walk.page_count0 = read_quad();
  skip_bytes(40);
  interpret_page();
  return dvitest::postscript();
}

// The commands near the end of a block are read one by one, past the
// block's end: wherever the end falls, the page is written alike.
TEST(InterpretBlocks, APageAcrossTheBlockEndIsWrittenAsInOnePiece) {
  const std::string whole = page_across_block_end(1000);
  ASSERT_NE(whole.find("Fa(The)"), std::string::npos) << whole;
  ASSERT_NE(whole.find("Fb(jumps)"), std::string::npos) << whole;
  for (int64_t before = 0; before < 120; before++)
    ASSERT_EQ(page_across_block_end(before), whole) << before << " bytes before the end";
}

TEST_F(InterpretTest, FontDefinitionInsideAPageIsPassedOver) {
  interpret([](testkit::DviWriter& w) {
    w.define_font(dvitest::font(20, "cmss10"), true);
    w.define_font(dvitest::font(70000, "cmss12"), true, 4);
    w.right(1000);
  });
  EXPECT_EQ(fonts.dvi_font_table[20], nullptr);
  EXPECT_EQ(fonts.font_list, nullptr);
  EXPECT_EQ(page_state.h, 1000);
}

TEST_F(InterpretTest, OffsetOfAnInchStartsEveryPageAt300) {
  auto w = dvitest::writer();  // the usual units
  w.preamble();
  dvitest::open_and_read_preamble(w.bytes());
  settings.offset_h = 4736286;
  settings.offset_v = 4736286;
  reset_page_state();
  EXPECT_EQ(output.cur_h, 300);
  EXPECT_EQ(output.cur_v, 300);
}

// A virtual font installed as DVI font k whose character 0 is `packet`
// (length included) and starts in `first`.
FontRecord* virtual_font(int32_t k, std::vector<uint8_t> packet, FontRecord* first,
                         int32_t scaled = 1 << 20) {
  FontRecord* f = create_font_record(pool_store("vfont"), "", 0, scaled, 655360);
  f->state = FONT_VIRTUAL;
  f->local_fonts = nullptr;
  if (first != nullptr) {
    f->local_fonts = static_cast<FontRef*>(allocate(sizeof(FontRef)));
    *f->local_fonts = FontRef{0, first, nullptr};
  }
  auto* stored = static_cast<uint8_t*>(allocate(static_cast<int32_t>(packet.size())));
  std::copy(packet.begin(), packet.end(), stored);
  f->chars[0].packet = stored;
  f->chars[0].flags = CHAR_PRESENT;
  f->chars[0].tfm_width = 1000;
  f->chars[0].pixel_width = 10;
  if (k >= 0) fonts.dvi_font_table[k] = f;
  return f;
}

struct VirtualPutCase {
  const char* what;
  std::vector<uint8_t> packet;
  int32_t cur_h;
};

TEST_F(InterpretTest, PutOfVirtualCharacterComesBackToItsStart) {
  const VirtualPutCase cases[] = {
      {"packet ends a pixel away: kept", {0, 2, 143, 100}, 1},
      {"packet ends two pixels away: restored", {0, 3, 144, 0, 150}, 0},
      {"packet ends a pixel to the left: kept", {0, 2, 143, 0x9C}, -1},
  };
  for (const VirtualPutCase& c : cases) {
    SetUp();
    virtual_font(0, c.packet, plain_font(1));
    interpret([](testkit::DviWriter& w) {
      w.fnt(0);
      w.put_char(0);
    });
    EXPECT_EQ(page_state.h, 0) << c.what;
    EXPECT_EQ(output.cur_h, c.cur_h) << c.what;
  }
}

TEST_F(InterpretTest, SetOfVirtualCharacterAdvancesByItsWidth) {
  virtual_font(0, {0, 3, 144, 0x27, 0x10}, plain_font(1));  // moves 10000 inside
  interpret([](testkit::DviWriter& w) {
    w.fnt(0);
    w.set_char(0);
  });
  EXPECT_EQ(page_state.h, 1000);
  EXPECT_EQ(output.cur_h, 10);
  EXPECT_EQ(dvi_reader.virtual_depth, 0);
  EXPECT_EQ(page_state.positions.depth, 0);
}

// The packet starts with its own spacing registers at zero; the page's
// come back afterwards.
TEST_F(InterpretTest, VirtualCharacterStartsWithClearRegisters) {
  virtual_font(0, {0, 10, 147, 137, 0, 0, 0, 100, 0, 0, 0, 100}, plain_font(1));  // w0, put_rule
  interpret([](testkit::DviWriter& w) {
    w.w(100);
    w.fnt(0);
    w.put_char(0);
  });
  std::string ps = dvitest::postscript();
  EXPECT_NE(ps.find("1 0 1 1 v"), std::string::npos) << ps;  // drawn at the page's w only
  EXPECT_EQ(page_state.w, 100);
}

TEST_F(InterpretTest, RuleInsideVirtualCharacterIsScaledByItsSize) {
  // set_rule of height 0 and width 1000, then a 100 x 100 put_rule, in a
  // font at half the unit size.
  virtual_font(0,
               {0, 18, 132, 0, 0, 0, 0, 0, 0, 0x03, 0xE8, 137, 0, 0, 0, 100, 0, 0, 0, 100},
               plain_font(1), 1 << 19);
  interpret([](testkit::DviWriter& w) {
    w.fnt(0);
    w.put_char(0);
  });
  // 500 units moved cur_h by 0, then drift brought it to 5 - 3.
  std::string ps = dvitest::postscript();
  EXPECT_NE(ps.find("2 0 1 1 v"), std::string::npos) << ps;
}

// Each virtual font's character 0 sets character 0 of the next one; the
// last sets a plain character.
void nest_virtual_fonts(int levels, FontRecord* plain) {
  FontRecord* inner = plain;
  for (int i = levels - 1; i >= 0; i--) inner = virtual_font(i == 0 ? 0 : -1, {0, 1, 0}, inner);
}

TEST_F(InterpretTest, NineNestedVirtualFontsWork) {
  FontRecord* plain = plain_font(1);
  plain->chars[0].tfm_width = 500;
  nest_virtual_fonts(9, plain);
  interpret([](testkit::DviWriter& w) {
    w.fnt(0);
    w.set_char(0);
  });
  EXPECT_EQ(page_state.h, 1000);
  EXPECT_EQ(dvi_reader.virtual_depth, 0);
}

TEST_F(InterpretTest, TenthNestedVirtualFontIsFatal) {
  nest_virtual_fonts(10, plain_font(1));
  EXPECT_EXIT(interpret([](testkit::DviWriter& w) {
                w.fnt(0);
                w.set_char(0);
              }),
              ::testing::ExitedWithCode(1), "! virtual recursion stack overflow");
}

}  // namespace

namespace {

// Conversion factors of 0 or infinity (the preamble refuses units of 0,
// but the factors are set here as such units would make them): positions
// must still come out as ordinary numbers.
TEST(InterpretDegenerate, ZeroUnitsGiveFinitePositions) {
  for (int32_t num : {0, 1}) {
    dvitest::reset_run();
    auto w = dvitest::writer();
    w.bop({1});
    w.right(100000);
    w.down(-100000);
    w.set_rule(1000, 1000);
    w.eop();
    dvitest::open_and_read_preamble(w.bytes());
    double factor = num == 0 ? 0.0 : HUGE_VAL;
    dvi_units.dvi_to_pixels = dvi_units.dvi_to_pixels_v = factor;
    dvi_units.fix_to_dvi = num == 0 ? HUGE_VAL : 0.0;
    next_command();
    skip_bytes(44);
    interpret_page();
    EXPECT_EQ(page_state.h, 101000) << num;
  }
}

}  // namespace

// Rounding is floor(t + 0.5) kept inside the 32-bit range, NaN giving 0,
// at the halves, on both sides of zero and at the ends of the range.
TEST(PixelRounding, IsTheFloorOfHalfMoreWithinThe32BitRange) {
  const double values[] = {0.0, 0.5, -0.5, 0.49999999999999994, -0.49999999999999994, 1.5, -1.5,
                           -2.5000001, 2.4999999, -1e-300, 7.0, -7.0, 1234567.5, -1234567.5,
                           2147483646.4, 2147483646.5, 2147483647.0, -2147483648.5, -2147483648.6,
                           -2147483649.0, 1e300, -1e300};
  for (double t : values) {
    double f = std::floor(t + 0.5);
    int32_t expected = f >= 2147483647.0    ? 2147483647
                       : f <= -2147483648.0 ? -2147483647 - 1
                                            : static_cast<int32_t>(f);
    EXPECT_EQ(round_pixels(t), expected) << t;
  }
  EXPECT_EQ(round_pixels(NAN), 0);
  EXPECT_EQ(round_pixels(INFINITY), 2147483647);
  EXPECT_EQ(round_pixels(-INFINITY), -2147483647 - 1);
}
