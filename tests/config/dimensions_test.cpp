// TeX dimensions to scaled points: every unit, fractions and their
// rounding, the warnings' fall-backs and where the cursor stops.
#include <gtest/gtest.h>

#include <string>

#include "config/dimensions.h"
#include "base/messages.h"

namespace {

using testing::ExitedWithCode;

struct Case {
  const char* text;
  int32_t value;
  size_t consumed;       // characters the cursor moved
  const char* warnings;  // what went to standard error
};

const std::string no_number = "kolmo: expected number!  returning 10\n";
const std::string no_units = "kolmo: expected units!  assuming inches.\n";

// Whole numbers multiply the unit's rounded size and the fraction is added: 3.2in is 3 * 4736286 =
// 14208858 plus 947257, which gives 15156115. For 1.234567cm the exact product would be 2302072,
// so the table pins the function's own fraction arithmetic, not the ideal value. A blank may stand
// between number and unit.
TEST(Dimensions, Values) {
  const Case cases[] = {
      {"1cm", 1864680, 3, ""},
      {"1pt", 65536, 3, ""},
      {"1pc", 786432, 3, ""},
      {"1mm", 186468, 3, ""},
      {"1sp", 1, 3, ""},
      {"1bp", 65782, 3, ""},
      {"1dd", 70124, 3, ""},
      {"1cc", 841489, 3, ""},
      {"1in", 4736286, 3, ""},
      {"3.2in", 15156115, 5, ""},
      {"-32.1cm", -59856228, 7, ""},
      {"8.5in", 40258431, 5, ""},
      {"11in", 52099146, 4, ""},
      {"1.234567cm", 2302041, 10, ""},
      {"3 cm", 3 * 1864680, 4, ""},
      {"0in", 0, 3, ""},
      {"-0.5pt", -32768, 6, ""},
      {"226in", 226 * 4736286, 5, ""},
  };
  for (const Case& c : cases) {
    // Capturing starts before the call so that a case with no warning is compared too, against the
    // empty string.
    testing::internal::CaptureStderr();
    const char* cursor = c.text;
    EXPECT_EQ(parse_dimension(&cursor), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.consumed) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.text;
  }
}

TEST(Dimensions, WarningsFallBack) {
  struct Warned {
    const char* text;
    int32_t value;
    size_t consumed;
    std::string warnings;
  };
  // A missing number counts as 10 and a missing unit as inches, and the number's warning comes
  // first. In ".5in" the fraction still counts: 47362860 + 2368143 = 49731003. A minus sign is
  // kept even when no digit follows, but "+" is not taken as a sign, so the cursor stays at 0.
  const Warned cases[] = {
      {".5in", 49731003, 4, no_number},  // 10.5 inches
      {"12", 12 * 4736286, 2, no_units},
      {"12 x", 12 * 4736286, 3, no_units},
      {"- 3cm", -10 * 4736286, 2, no_number + no_units},
      {"", 10 * 4736286, 0, no_number + no_units},
      {"+1pt", 10 * 4736286, 0, no_number + no_units},
  };
  for (const Warned& c : cases) {
    testing::internal::CaptureStderr();
    const char* cursor = c.text;
    EXPECT_EQ(parse_dimension(&cursor), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.consumed) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings) << c.text;
  }
}

// Two limits apply. The result may not pass 2^30: 226in fits at 1070400636, 227in would be
// 1075136922. The integer part may not pass 1000000009, which is why 1000000010sp fails although
// it is below 2^30.
TEST(Dimensions, Overflow) {
  for (const char* text : {"227in", "16385pt", "1000000010sp", "99999999999pt", "1073741825sp"}) {
    const char* cursor = text;
    EXPECT_EXIT(parse_dimension(&cursor), ExitedWithCode(1), "! arithmetic overflow in parameter") << text;
  }
  const char* cursor = "1000000009sp";  // the largest integer part
  EXPECT_EQ(parse_dimension(&cursor), 1000000009);
  cursor = "16384pt";  // exactly 2^30
  EXPECT_EQ(parse_dimension(&cursor), 1073741824);
}

// Blanks and commas, in any mixture, separate the two dimensions, and blanks before the first are
// skipped.
TEST(Dimensions, Pairs) {
  struct Pair {
    const char* text;
    int32_t first, second;
  };
  const Pair cases[] = {
      {"3.2in,-32.1cm", 15156115, -59856228},
      {"  1pt , ,2pt", 65536, 131072},
      {"1pt 2pt", 65536, 131072},
  };
  for (const Pair& c : cases) {
    int32_t a = 0, b = 0;
    parse_dimension_pair(c.text, &a, &b);
    EXPECT_EQ(a, c.first) << c.text;
    EXPECT_EQ(b, c.second) << c.text;
  }
}

}  // namespace
