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
}

INSTANTIATE_TEST_SUITE_P(E2E, Characters, testing::ValuesIn(kCharCases),
                         [](const testing::TestParamInfo<CharCase>& param_info) {
                           std::string n;
                           for (const char* p = param_info.param.name; *p; ++p)
                             n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

}  // namespace
