// TeX dimensions ("3.2in", "-32.1cm") to scaled points, integer arithmetic only.
#pragma once
#include <cstdint>

struct DigitsValue {
  int32_t integer;      // the integer part
  int32_t numerator;    // the fraction as numerator / denominator
  int32_t denominator;
};

// Reads the digits at *cursor (integer part and fraction) and moves past them.
DigitsValue parse_digits(const char** cursor);
// i + n/q units of f scaled points each, rounded to nearest.
int32_t scale_dimension(int32_t integer, int32_t numerator, int32_t denominator, int32_t factor);
// One dimension: optional "-", digits, optional blanks, a two-letter unit.
int32_t parse_dimension(const char** cursor);
// "w,h" (blanks and commas between) into the horizontal and vertical results.
void parse_dimension_pair(const char* text, int32_t* first, int32_t* second);
