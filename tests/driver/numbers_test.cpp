// The shared decimal reader: what "%d" would read, with values beyond 32
// bits refused (range form) or held at the limit (clamping form).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "base/numbers.h"

namespace {

// Each row is run through both readers in one loop: read_number has to give the value,
// read_number_at the same value and also move its cursor. The bounds count as allowed values,
// since INT32_MAX passes with high at INT32_MAX. Where ok is false, value and consumed are fillers
// that are not compared.
struct RangeCase {
  const char* text;
  int32_t low, high;
  bool ok;
  int32_t value;
  int consumed;  // characters read by the cursor form when ok
};

// Leading blanks and the sign count as consumed, and reading stops at the first character that is
// no digit: "  -12x" takes 2 + 1 + 2 = 5 and leaves the x.
const RangeCase kRange[] = {
    {"300", 10, 10000, true, 300, 3},
    {"  -12x", INT32_MIN, INT32_MAX, true, -12, 5},
    {"+7", 0, 10, true, 7, 2},
    {"9", 10, 10000, false, 0, 0},
    {"10001", 10, 10000, false, 0, 0},
    {"2147483647", INT32_MIN, INT32_MAX, true, INT32_MAX, 10},
    {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN, 11},
    {"2147483648", INT32_MIN, INT32_MAX, false, 0, 0},
    {"-2147483649", INT32_MIN, INT32_MAX, false, 0, 0},
    {"99999999999999999999999999", INT32_MIN, INT32_MAX, false, 0, 0},
    {"", INT32_MIN, INT32_MAX, false, 0, 0},
    {"-", INT32_MIN, INT32_MAX, false, 0, 0},
    {"- 5", INT32_MIN, INT32_MAX, false, 0, 0},
    {"x5", INT32_MIN, INT32_MAX, false, 0, 0},
};

TEST(Numbers, RangeCheckedForms) {
  for (const RangeCase& c : kRange) {
    SCOPED_TRACE(c.text);
    int32_t v = 0;
    EXPECT_EQ(read_number(c.text, c.low, c.high, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    const char* cursor = c.text;
    // Cleared so that the second reader cannot pass on the value the first one stored.
    v = 0;
    EXPECT_EQ(read_number_at(&cursor, c.low, c.high, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(cursor - c.text, c.consumed);
    }
  }
}

TEST(Numbers, ClampingFormHoldsTheLimitAndMovesOn) {
  const char* text = " 1000 99999999999999999999 -99999999999 end";
  const char* cursor = text;
  int32_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(read_clamped_number(&cursor, &a));
  ASSERT_TRUE(read_clamped_number(&cursor, &b));
  ASSERT_TRUE(read_clamped_number(&cursor, &c));
  EXPECT_EQ(a, 1000);
  EXPECT_EQ(b, INT32_MAX);
  EXPECT_EQ(c, INT32_MIN);
  // The cursor now stands on the blank before "end"; a failed read must not skip even that blank.
  const char* before = cursor;
  EXPECT_FALSE(read_clamped_number(&cursor, &d));
  EXPECT_EQ(cursor, before);
}

}  // namespace
