/*
 * Turns text such as "8.5in,11in" into whole numbers of scaled points. parse_dimension_pair runs
 * parse_dimension twice along one cursor; each run takes an optional minus, lets parse_digits
 * split the number into an integer and a fraction, matches a two-letter unit and has
 * scale_dimension combine them. The arithmetic is all in integers, so no floating-point rounding
 * enters. A missing number is reported and read as 10, a missing unit as inches.
 */
#include "config/dimensions.h"

#include "base/messages.h"

namespace {
// Scaled points per unit, in the order the units are tried.
const char unit_names[] = "cmptpcmmspbpddccin";
const int32_t unit_factors[] = {1864680, 65536, 786432, 186468, 1, 65782, 70124, 841489, 4736286};
constexpr int32_t inch_factor = 4736286;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

DigitsValue parse_digits(const char** cursor) {
  const char* p = *cursor;
  DigitsValue v{0, 0, 1};
  if (!is_digit(*p)) {
    report("expected number!  returning 10");
    v.integer = 10;
  }
  while (is_digit(*p)) {
    // Tested before the multiplication: the largest value let through, 100000000, becomes at most
    // 1000000009, which still fits 32 bits.
    if (v.integer > 100000000) report("! arithmetic overflow in parameter");
    v.integer = v.integer * 10 + (*p++ - '0');
  }
  if (*p == '.') {
    p++;
    // Four fraction digits count exactly; the fifth rounds into a
    // half-step; the rest are passed over.
    while (is_digit(*p)) {
      int digit = *p++ - '0';
      // For ".12345" four digits give 1234/10000 and the fifth makes it 2469/20000; at 20000
      // neither branch applies, so later digits change nothing.
      if (v.denominator <= 1000) {
        v.denominator *= 10;
        v.numerator = v.numerator * 10 + digit;
      } else if (v.denominator == 10000) {
        v.denominator = 20000;
        v.numerator = v.numerator * 2 + (digit >= 5 ? 1 : 0);
      }
    }
  }
  *cursor = p;
  return v;
}

int32_t scale_dimension(int32_t integer, int32_t numerator, int32_t denominator, int32_t factor) {
  // Wide arithmetic: the narrow form's wrap-around checks all amount to "the
  // exact value is above 2^30".
  int64_t e = int64_t{integer} * factor + int64_t{numerator} * (factor / denominator);
  if (e < 0 || e > (int64_t{1} << 30) || e / factor != integer) report("! arithmetic overflow in parameter");
  int64_t q = denominator;
  // Adds, rounded to nearest, what factor / denominator cut off above. For 1.5in, e is 4736286 + 5
  // * 473628 = 7104426 and share is (2 * 5 * 6 + 10) / 20 = 3, giving 7104429.
  int64_t share = (2 * int64_t{numerator} * (factor % denominator) + q) / (2 * q);
  return static_cast<int32_t>(e + share);
}

int32_t parse_dimension(const char** cursor) {
  const char* p = *cursor;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  DigitsValue v = parse_digits(&p);
  while (*p == ' ') p++;
  int32_t factor = 0;
  for (int i = 0; i < 9; i++) {
    if (p[0] == unit_names[2 * i] && p[0] != '\0' && p[1] == unit_names[2 * i + 1]) {
      factor = unit_factors[i];
      p += 2;
      break;
    }
  }
  if (factor == 0) {
    report("expected units!  assuming inches.");
    factor = inch_factor;
  }
  int32_t result = scale_dimension(v.integer, v.numerator, v.denominator, factor);
  *cursor = p;
  return negative ? -result : result;
}

void parse_dimension_pair(const char* text, int32_t* first, int32_t* second) {
  const char* p = text;
  while (*p == ' ') p++;
  *first = parse_dimension(&p);
  while (*p == ' ' || *p == ',') p++;
  *second = parse_dimension(&p);
}
