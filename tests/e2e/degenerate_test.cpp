// Degenerate values in the DVI file and the options: units of 0, fonts of
// size 0 or magnified to nothing. Each is refused with its message, or
// printed as PostScript that Ghostscript reads to its end without an error
// (a resolution of 0 once reached the printer as a divisor).
#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"
#include "vf_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

constexpr int32_t kNum = 25400000, kDen = 473628672, kTenPoints = 10 << 16;

struct DegenerateCase {
  const char* name;
  int32_t num, den, mag;  // of the preamble
  int32_t scaled_size;    // of the font definition
  std::vector<std::string> args;
  std::string message;  // the fatal message; empty: the run succeeds
};

const DegenerateCase kCases[] = {
    {"numerator 0", 0, kDen, 1000, kTenPoints, {}, "! Bad DVI file: numerator not positive"},
    {"numerator negative", -kNum, kDen, 1000, kTenPoints, {}, "! Bad DVI file: numerator not positive"},
    {"denominator 0", kNum, 0, 1000, kTenPoints, {}, "! Bad DVI file: denominator not positive"},
    {"magnification 0", kNum, kDen, 0, kTenPoints, {}, "! Bad DVI file: magnification not positive"},
    {"magnification 0 with -y", kNum, kDen, 0, kTenPoints, {"-y", "1000"},
     "! Bad DVI file: magnification not positive"},
    {"option -x 0", kNum, kDen, 1000, kTenPoints, {"-x", "0"}, "! Bad magnification parameter (-x)."},
    // Printable: the font gets resolution 1 and is drawn from the 300 dpi
    // last-resort font.
    {"magnification 0 replaced by -x", kNum, kDen, 0, kTenPoints, {"-x", "1000"}, ""},
    {"magnification 1", kNum, kDen, 1, kTenPoints, {}, ""},
    {"-y rounding to 0", kNum, kDen, 1, kTenPoints, {"-y", "10"}, ""},
    {"scaled size 0", kNum, kDen, 1000, 0, {}, ""},
    {"scaled size negative", kNum, kDen, 1000, -kTenPoints, {}, ""},
};

void PrintTo(const DegenerateCase& c, std::ostream* os) { *os << c.name; }

class Degenerate : public testing::TestWithParam<DegenerateCase> {};

TEST_P(Degenerate, RefusedOrValidPostScript) {
  const DegenerateCase& dc = GetParam();
  testkit::PkFont font;
  font.chars.push_back(testkit::box_char('a', 6, 8, 10));
  ASSERT_TRUE(testkit::save_pk(in_scratch("kt.300pk"), font));
  ASSERT_TRUE(write_file(in_scratch("kolmo.ini"), "R 300\n"));
  DviWriter d;
  d.num = dc.num;
  d.den = dc.den;
  d.mag = dc.mag;
  testkit::DviFont kt;
  kt.name = "kt";
  kt.scaled_size = dc.scaled_size;
  d.define_font(kt);
  begin_page_with_a(d);
  d.put_rule(inches(0.1), inches(0.1));
  d.eop();
  RunOptions o;
  o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  std::vector<std::string> args = dc.args;
  args.push_back("-M");
  Converted c = convert(d, args, o);
  if (!dc.message.empty()) {
    EXPECT_EQ(c.run.exit_code, 1) << c.run.err;
    EXPECT_TRUE(has_line(c.run.err, "kolmo: " + dc.message)) << c.run.err;
    // The preamble and the options are read before the output is opened.
    EXPECT_FALSE(file_exists(c.ps_path));
    return;
  }
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
  EXPECT_NE(c.ps.find(" dfs"), std::string::npos) << "the font is downloaded";
  E2E_NEED("gs");
  Render r = render(c.ps_path, 72, 72);
  EXPECT_TRUE(r.ok) << r.messages;
}

// A virtual font whose character is drawn from a font it defines at size
// 0: that font gets resolution 1 as a DVI definition would.
TEST(Degenerate, VirtualFontsLocalFontOfSizeZero) {
  testkit::PkFont font;
  font.chars.push_back(testkit::box_char('a', 6, 8, 10));
  ASSERT_TRUE(testkit::save_pk(in_scratch("kt.300pk"), font));
  ASSERT_TRUE(write_file(in_scratch("kolmo.ini"), "R 300\n"));
  testkit::VfFile vf;
  vf.fonts.push_back(testkit::vf_font(0, "kt", 0));
  testkit::VfChar a = testkit::vf_char('a', 1 << 19);
  a.packet.set_char('a');
  vf.chars.push_back(a);
  ASSERT_TRUE(testkit::save_vf(vf, in_scratch("kv.vf")));
  DviWriter d;
  testkit::DviFont kv;
  kv.name = "kv";
  d.define_font(kv);
  begin_page_with_a(d);
  d.eop();
  RunOptions o;
  o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  o.env.push_back("VFFONTS=" + scratch());
  Converted c = convert(d, {"-M"}, o);
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_NE(c.ps.find("1 300 dfs"), std::string::npos) << c.ps;
  E2E_NEED("gs");
  Render r = render(c.ps_path, 72, 72);
  EXPECT_TRUE(r.ok) << r.messages;
}

INSTANTIATE_TEST_SUITE_P(E2E, Degenerate, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DegenerateCase>& i) { return case_name(i.param.name); });

}  // namespace
