// Extreme numbers in configuration lines and options: each is refused with
// its message before any arithmetic is done with it, or taken as it stands;
// none may overflow (the sanitizer build reports that as a runtime error).
#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"

using namespace e2e;

namespace {

struct ExtremeCase {
  const char* name;
  std::string config;  // the lines of kolmo.ini
  std::vector<std::string> args;
  int exit_code;
  std::string message;  // a line of standard error; empty: none expected
  const char* output = "doc.ps";  // on exit 0, the file that must be complete
};

const char* kBadLine = "kolmo: Error in config file:";

const ExtremeCase kExtremes[] = {
    {"memory most negative", "m -2147483648\n", {}, 1, kBadLine},
    {"memory negative", "m -1\n", {}, 1, kBadLine},
    {"memory too little", "m 31000\n", {}, 1, "kolmo: ! Too little VM in printer"},
    {"memory largest", "m 2147483647\n", {}, 0, ""},
    {"memory beyond 32 bits", "m 99999999999\n", {}, 1, kBadLine},
    {"magnification 0", "x 0\n", {}, 1, kBadLine},
    {"magnification most negative", "x -2147483648\n", {}, 1, kBadLine},
    {"magnification largest", "y 2147483647\n", {}, 1, kBadLine},
    {"magnification at its limits", "x 10\ny 100000\n", {}, 0, ""},
    {"resolution beyond 32 bits", "D 99999999999\n", {}, 1, kBadLine},
    {"drift largest", "e 2147483647\n", {}, 1, kBadLine},
    {"copies beyond 32 bits", "b 4294967297\n", {}, 1, kBadLine},
    {"last resort size 0", "R 0 300\n", {}, 1, kBadLine},
    // One file per section: doc.001 and doc.002.
    {"section size extremes", "i 99999999999\ni -2147483648\n", {}, 0, "", "doc.002"},
    {"offset beyond 2^30 sp", "O 99999in,0in\n", {}, 1, "kolmo: ! arithmetic overflow in parameter"},
    {"option copies 0", "", {"-c", "0"}, 1, "kolmo: ! Bad number of copies option (-c)."},
    {"option collated copies -1", "", {"-C", "-1"}, 1, "kolmo: ! Bad number of collated copies option (-C)."},
    {"option magnification 0", "", {"-x", "0"}, 1, "kolmo: ! Bad magnification parameter (-x)."},
    {"option magnification beyond 32 bits", "", {"-y", "-4294967296000"}, 1,
     "kolmo: ! Bad magnification parameter (-x)."},
    {"option resolution most negative", "", {"-D", "-2147483648"}, 1, "kolmo: ! Bad dpi parameter (-D)."},
    {"option page most negative", "", {"-p", "-2147483648"}, 1,
     "kolmo: ! End of document before first specified page"},
    {"option page beyond 32 bits", "", {"-l", "2147483648"}, 1, "kolmo: ! Bad last page option (-p)."},
    {"option pages most negative", "", {"-n", "-2147483648"}, 0, ""},
    {"option debug beyond 32 bits", "", {"-d", "99999999999"}, 1, "kolmo: ! Bad debug option (-d)."},
    {"option offset beyond 2^30 sp", "", {"-O", "0in,-99999in"}, 1, "kolmo: ! arithmetic overflow in parameter"},
};

void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << c.name; }

class ExtremeNumbers : public testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeNumbers, RefusedWithTheirMessageNeverOverflowing) {
  const ExtremeCase& ec = GetParam();
  ASSERT_TRUE(write_file(in_scratch("kolmo.ini"), ec.config));
  testkit::DviWriter d = marked_pages({1, 2});
  Converted c = convert(d, ec.args);
  EXPECT_EQ(c.run.exit_code, ec.exit_code) << c.run.err;
  EXPECT_EQ(c.run.err.find("runtime error"), std::string::npos) << c.run.err;
  if (!ec.message.empty()) {
    EXPECT_TRUE(has_line(c.run.err, ec.message)) << c.run.err;
  }
  if (ec.exit_code == 0) {
    EXPECT_TRUE(ends_with(read_file(in_scratch(ec.output)), kClosingLines));
  }
}

INSTANTIATE_TEST_SUITE_P(E2E, ExtremeNumbers, testing::ValuesIn(kExtremes),
                         [](const testing::TestParamInfo<ExtremeCase>& i) { return case_name(i.param.name); });

// Header costs that take the whole budget (and more) leave the printer too
// little memory, and the arithmetic on the budget stays inside 32 bits.
TEST(ExtremeNumbers, HeaderCostsBeyondTheBudget) {
  const std::string huge = "%!\n%%VMusage: 2147483647 2147483647\n% padding padding padding\n";
  ASSERT_TRUE(write_file(in_scratch("big1.pro"), huge));
  ASSERT_TRUE(write_file(in_scratch("big2.pro"), huge));
  ASSERT_TRUE(write_file(in_scratch("kolmo.ini"), "m 0\nH .;\nh big1.pro\nh big2.pro\n"));
  testkit::DviWriter d = marked_pages({1});
  Converted c = convert(d, {});
  EXPECT_EQ(c.run.exit_code, 1) << c.run.err;
  EXPECT_EQ(c.run.err.find("runtime error"), std::string::npos) << c.run.err;
  EXPECT_TRUE(has_line(c.run.err, "kolmo: ! Too little VM in printer")) << c.run.err;
}

}  // namespace
