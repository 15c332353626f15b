// Characters as the primitives write them: the motion letters and their
// choice, strings with their escapes and their length limit. The fixture
// font is written by the test kit, so every escapement is known exactly.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// DVI units for n pixels at 300 dpi.
int32_t px(double n) { return static_cast<int32_t>(n * kUnitsPerInch / 300 + (n < 0 ? -0.5 : 0.5)); }

// The font "kt": every character a 6 by 8 box with an escapement of 10
// pixels at 300 dpi; the TFM widths agree with the escapements.
bool write_font(const std::string& dir) {
  testkit::PkFont f;
  for (int code : {1, 37, 40, 41, 92, 97, 98, 127, 255}) f.chars.push_back(testkit::box_char(code, 6, 8, 10));
  return testkit::save_pk(dir + "/kt.300pk", f);
}

RunOptions font_options() {
  RunOptions o;
  o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  return o;
}

struct CharCase {
  const char* name;
  std::function<void(DviWriter&)> body;  // after the font is selected at (300, 300)
  std::string page;                      // the page's lines, from bop to eop
};

void chars(DviWriter& d, int code, int n) {
  for (int i = 0; i < n; ++i) d.set_char(code);
}

const CharCase kCharCases[] = {
    {"consecutive characters make one string", [](DviWriter& d) { chars(d, 'a', 3); },
     "1 0 bop 300 300 a Fa(aaa)p eop\n"},
    // After a: 3 pixels on gives s; 40 gives the number and b; 42 after
    // a delta of 40 gives i.
    {"small and repeated deltas",
     [](DviWriter& d) {
       d.set_char('a');
       d.right(px(3));
       d.set_char('a');
       d.right(px(40));
       d.set_char('a');
       d.right(px(42));
       d.set_char('a');
     },
     "1 0 bop 300 300 a Fa(a)s(a)40 b(a)i(a)p eop\n"},
    {"leftward small delta",
     [](DviWriter& d) {
       d.set_char('a');
       d.right(px(-4));
       d.set_char('b');
     },
     "1 0 bop 300 300 a Fa(a)l(b)p eop\n"},
    {"vertical move with a string pending",
     [](DviWriter& d) {
       d.set_char('a');
       d.down(px(20));
       d.set_char('a');
     },
     "1 0 bop 300 300 a Fa(a)310 320 y(a)p eop\n"},
    // A rule ends the pending string; afterwards the moves have no string.
    {"vertical move only, no string",
     [](DviWriter& d) {
       d.set_char('a');
       d.put_rule(px(1) - 1, px(1) - 1);
       d.down(px(20));
       d.set_char('a');
     },
     "1 0 bop 300 300 a Fa(a)p 310 300 1 1 v 20 x(a)p eop\n"},
    {"both coordinates, no string",
     [](DviWriter& d) {
       d.set_char('a');
       d.put_rule(px(1) - 1, px(1) - 1);
       d.down(px(20));
       d.right(px(5));
       d.set_char('a');
     },
     // The line holds 52 characters before eop, so eop starts a new one.
     "1 0 bop 300 300 a Fa(a)p 310 300 1 1 v 315 320 a(a)p\neop\n"},
    {"horizontal only, no string",
     [](DviWriter& d) {
       d.set_char('a');
       d.put_rule(px(1) - 1, px(1) - 1);
       d.right(px(5));
       d.set_char('a');
     },
     "1 0 bop 300 300 a Fa(a)p 310 300 1 1 v 5 w(a)p eop\n"},
    {"escapes",
     [](DviWriter& d) {
       for (int code : {255, 37, 40, 41, 92, 1, 127, 97}) d.set_char(code, code > 127 ? 1 : 0);
     },
     "1 0 bop 300 300 a Fa(\\377\\045\\(\\)\\\\\\001\\177a)p eop\n"},
    {"a string holds at most 67 plain characters", [](DviWriter& d) { chars(d, 'a', 68); },
     "1 0 bop 300 300 a Fa\n(" + std::string(67, 'a') + ")p\n(a)p eop\n"},
    {"escapes count in full",
     [](DviWriter& d) {
       chars(d, 'a', 63);
       d.set_char(255, 1);  // 4 characters: 67 in all
       d.set_char('a');
     },
     "1 0 bop 300 300 a Fa\n(" + std::string(63, 'a') + "\\377)p\n(a)p eop\n"},
    {"put leaves the position",
     [](DviWriter& d) {
       d.put_char('a');
       d.set_char('b');
     },
     "1 0 bop 300 300 a Fa(a)-10 b(b)p eop\n"},
};

// gtest shows a case by its name.
void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

class Characters : public testing::TestWithParam<CharCase> {};

TEST_P(Characters, PageText) {
  const CharCase& cc = GetParam();
  ASSERT_TRUE(write_font(scratch()));
  DviWriter d;
  d.define_font({0, "kt", "", 0, 655360, 655360});
  d.bop({1});
  d.fnt_def(0);
  d.down(px(300));
  d.right(px(300));
  d.fnt(0);
  cc.body(d);
  d.eop();
  Converted c = convert(d, {}, font_options());
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  std::string page = after_line(c.ps, "%%Page: 1 1");
  EXPECT_EQ(page.substr(0, page.find("%%Trailer")), cc.page);
  if (have_program("gs")) {
    Render r = render(c.ps_path, 300, 300);
    EXPECT_TRUE(r.ok) << r.messages;
  }
  if (have_program("ps2pdf")) {
    EXPECT_EQ(ps2pdf_messages(c.ps_path), "");
  }
}

INSTANTIATE_TEST_SUITE_P(E2E, Characters, testing::ValuesIn(kCharCases),
                         [](const testing::TestParamInfo<CharCase>& i) { return case_name(i.param.name); });

}  // namespace

namespace {

// The font "kd" for pixel tests: glyphs that show their orientation and
// reference point, and two characters whose TFM widths differ from their
// escapements by almost half a pixel, one each way, so that a run of them
// drifts until the drift limit pulls the pixel position back.
testkit::PkFont drift_font() {
  testkit::PkFont f;
  testkit::PkChar ell = testkit::box_char('L', 6, 8, 9);
  for (int y = 0; y < 7; ++y) ell.rows[y] = "110000";
  f.chars.push_back(ell);
  testkit::PkChar low = testkit::box_char('g', 5, 9, 7);
  low.hoff = -2;  // starts two pixels right of the reference point
  low.voff = 5;   // three rows below the baseline
  low.rows[0] = "10001";
  f.chars.push_back(low);
  testkit::PkChar slow = testkit::box_char('s', 4, 12, 10);
  slow.tfm_width = testkit::tfm_width_for_pixels(10.45, 300, 10);
  slow.rows[3] = "1001";
  f.chars.push_back(slow);
  testkit::PkChar fast = testkit::box_char('f', 4, 12, 10);
  fast.tfm_width = testkit::tfm_width_for_pixels(9.55, 300, 10);
  fast.rows[5] = "0110";
  f.chars.push_back(fast);
  return f;
}

struct GlyphCase {
  const char* name;
  std::function<void(DviWriter&)> body;  // after the font is selected, an inch in
  std::vector<std::string> args;
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

void drift_runs(DviWriter& d) {
  d.push();
  chars(d, 's', 40);
  d.pop();
  d.down(px(30));
  d.push();
  chars(d, 'f', 40);
  d.pop();
  d.down(px(30));
  for (int i = 0; i < 20; ++i) {
    d.set_char('s');
    d.set_char('f');
    d.set_char('s');
  }
}

void mixed(DviWriter& d) {
  for (int i = 0; i < 12; ++i) {
    d.set_char(i % 2 ? 'L' : 'g');
    d.right(px(i * 0.7 - 3));
    if (i % 3 == 0) d.put_char('s');
    if (i % 4 == 1) d.down(px(0.6 * i - 2));
  }
  d.push();
  d.down(px(40));
  d.right(-px(250));
  chars(d, 'L', 5);
  d.pop();
  d.right(px(400));
  d.set_char('g');
}

// With a font selected the small-move limit is the font's size / 6: moves
// of exactly that and one unit less, after drift has built up.
void font_threshold_moves(DviWriter& d) {
  const int32_t t = 655360 / 6;
  for (int32_t move : {t, t - 1, -5 * t, -6 * t, -6 * t + 1, t + 1}) {
    chars(d, 's', 9);
    d.right(move);
    d.set_char('L');
  }
}

const GlyphCase kGlyphCases[] = {
    {"moves at the font's threshold", font_threshold_moves, {}},
    {"drifting runs", drift_runs, {}},
    {"drifting runs with no drift allowed", drift_runs, {"-e", "0"}},
    {"drifting runs with a wide allowance", drift_runs, {"-e", "8"}},
    {"mixed moves", mixed, {}},
    {"mixed moves with offsets", mixed, {"-O", "1in,0.5in"}},
    {"mixed moves at 300 by 600", mixed, {"-X", "300", "-Y", "600"}},
    {"mixed moves, compressed characters", mixed, {"-Z"}},
    {"drifting runs, compressed characters", drift_runs, {"-Z"}},
    {"mixed moves, compressed characters with numbered metrics", mixed, {"-Z", "-U"}},
};

class GlyphPixels : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphPixels, GhostscriptMatchesTheReference) {
  const GlyphCase& gc = GetParam();
  E2E_NEED("gs");
  if (!have_reference()) GTEST_SKIP() << "the reference rasterizer is not built";
  testkit::PkFont f = drift_font();
  ASSERT_TRUE(testkit::save_pk(in_scratch("kd.300pk"), f));
  ASSERT_TRUE(testkit::save_dump(in_scratch("kd.300dump"), f, "kd"));
  DviWriter d;
  d.define_font({0, "kd", "", 0, 655360, 655360}, true);
  d.bop({1});
  d.down(px(300));
  d.right(px(300));
  d.fnt(0);
  gc.body(d);
  d.eop();
  Converted c = convert(d, gc.args, font_options());
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  int xdpi = 300, ydpi = 300;
  for (size_t i = 0; i + 1 < gc.args.size(); ++i) {
    if (gc.args[i] == "-X") xdpi = std::stoi(gc.args[i + 1]);
    if (gc.args[i] == "-Y") ydpi = std::stoi(gc.args[i + 1]);
  }
  Render r = render(c.ps_path, xdpi, ydpi);
  ASSERT_TRUE(r.ok) << r.messages;
  std::vector<std::string> layout;  // -Z changes how characters travel, not where they land
  for (const std::string& a : gc.args)
    if (a != "-Z" && a != "-U") layout.push_back(a);
  expect_reference_pixels(r, layout, {"--dumps", scratch()});
  if (have_program("ps2pdf")) {
    EXPECT_EQ(ps2pdf_messages(c.ps_path), "");
  }
}

INSTANTIATE_TEST_SUITE_P(E2E, GlyphPixels, testing::ValuesIn(kGlyphCases),
                         [](const testing::TestParamInfo<GlyphCase>& i) { return case_name(i.param.name); });

// -Z: texc.pro is the base header, and each character travels as its row
// codes. A 6 by 8 box: its first row (FC) as one literal byte that ends the
// row (code 18), then seven rows as the one above (code 168); behind the
// codes the five metric bytes w, h, hoff + 128, voff + 128, escapement.
TEST(Characters, CompressedDownload) {
  ASSERT_TRUE(write_font(scratch()));
  DviWriter d;
  d.define_font({0, "kt", "", 0, 655360, 655360}, true);
  d.bop({1});
  d.fnt(0);
  chars(d, 'a', 1);
  chars(d, 'b', 1);
  d.eop();
  Converted c = convert(d, {"-Z"}, font_options());
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_NE(c.ps.find("\n%%BeginProcSet: texc.pro\n"), std::string::npos);
  EXPECT_EQ(c.ps.find("tex.pro"), std::string::npos);
  EXPECT_NE(c.ps.find("/Fa 2 99 df<12FCA8060880870A>97 D<12FCA8060880870A>I"), std::string::npos)
      << c.ps;
}

// Lines written by the primitives never pass 72 characters, whatever mix of
// strings, motions, numbers and rules a page holds.
TEST(Characters, PageLinesStayWithin72Columns) {
  ASSERT_TRUE(write_font(scratch()));
  DviWriter d;
  d.define_font({0, "kt", "", 0, 655360, 655360}, true);
  d.bop({1});
  d.down(px(300));
  d.fnt(0);
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  const int codes[] = {1, 37, 40, 41, 92, 97, 98, 127, 255};
  for (int i = 0; i < 600; ++i) {
    switch (next(6)) {
      case 0: d.right(px(next(120) - 30)); break;
      case 1: d.down(px(next(9) - 2)); break;
      case 2: d.put_rule(px(next(30) + 1), px(next(300) + 1)); break;
      case 3: d.right(-px(next(2000))); break;
      default: d.set_char(codes[next(9)], 1); break;
    }
  }
  d.eop();
  Converted c = convert(d, {}, font_options());
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  std::string page = after_line(c.ps, "%%Page: 1 1");
  page = page.substr(0, page.find("%%Trailer"));
  for (const std::string& l : lines_of(page)) EXPECT_LE(l.size(), 72u) << l;
  if (have_program("gs")) {
    Render r = render(c.ps_path, 300, 300);
    EXPECT_TRUE(r.ok) << r.messages;
  }
}

}  // namespace
