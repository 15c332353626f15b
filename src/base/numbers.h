// Decimal numbers in option values, configuration lines and the comments of
// header files, read as "%d" and "%ld" would read them (white space, an
// optional sign, digits; what follows is left for the caller) but without
// overflow: a value beyond 32 bits is refused or held at the limit, never
// wrapped.
#pragma once
#include <cstdint>

// Reads the number at the start of text into *value; false when there is
// none or it lies outside [low, high].
bool read_number(const char* text, int32_t low, int32_t high, int32_t* value);
// The same from *cursor, which moves past the digits when a number was read
// (in range or not) and stays where it was when there was none.
bool read_number_at(const char** cursor, int32_t low, int32_t high, int32_t* value);
// Reads the number at *cursor and moves past it; a value beyond 32 bits is
// held at the nearer limit. False, and the cursor unmoved, when there is none.
bool read_clamped_number(const char** cursor, int32_t* value);
