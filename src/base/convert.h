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

// Rounded as floor(t + 0.5).
inline int32_t round_pixels(double t) { return truncate_to_int32(std::floor(t + 0.5)); }
