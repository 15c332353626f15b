#include "base/numbers.h"

#include <cctype>

namespace {

// Any magnitude past this is out of every 32-bit range; digits beyond it
// are read but no longer counted.
constexpr int64_t past_32_bits = int64_t{1} << 40;

// White space, a sign and digits, as strtol takes them. False, with *cursor
// unmoved, when no digit follows.
bool scan_number(const char** cursor, int64_t* value) {
  const char* p = *cursor;
  while (std::isspace(static_cast<unsigned char>(*p))) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (*p < '0' || *p > '9') return false;
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (v < past_32_bits) v = v * 10 + (*p - '0');
  *value = negative ? -v : v;
  *cursor = p;
  return true;
}

}  // namespace

bool read_number_at(const char** cursor, int32_t low, int32_t high, int32_t* value) {
  int64_t v = 0;
  if (!scan_number(cursor, &v) || v < low || v > high) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool read_number(const char* text, int32_t low, int32_t high, int32_t* value) {
  return read_number_at(&text, low, high, value);
}

bool read_clamped_number(const char** cursor, int32_t* value) {
  int64_t v = 0;
  if (!scan_number(cursor, &v)) return false;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *value = static_cast<int32_t>(v);
  return true;
}
