// Real values that stand for 32-bit DVI quantities or pixel positions. A
// degenerate preamble can make the conversion factors zero or infinite, so
// every conversion is kept inside the 32-bit range (NaN becomes 0).
#pragma once
#include <cmath>
#include <cstdint>

// Truncated toward zero.
inline int32_t truncate_to_int32(double t) {
  if (std::isnan(t)) return 0;
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(t);
}

// Rounded as floor(t + 0.5). Inside the 32-bit range (never for NaN) one
// truncation and a correction for negative values give the floor, without
// the library's floor, which costs a call or a long sequence on a baseline
// processor.
inline int32_t round_pixels(double t) {
  double x = t + 0.5;
  if (x > -2147483648.0 && x < 2147483647.0) [[likely]] {
    int32_t i = static_cast<int32_t>(x);
    return i - (static_cast<double>(i) > x ? 1 : 0);
  }
  return truncate_to_int32(std::floor(x));
}
