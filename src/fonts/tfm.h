// TFM metrics: widths of a font's characters, and the fixed-point scaling
// that turns every 2^-20 width (TFM, PK, VF) into DVI units.
#pragma once
#include <cstdint>
#include <cstdio>

struct FontRecord;

// Opens name.tfm along the font's area or the TFM path; falls back to
// cmr10.tfm along the TFM path with two warnings, and ends the run when
// that is missing too. A font that only an included figure declared has no
// stand-in: null, with a warning (its characters are left out).
FILE* open_tfm(FontRecord* font);
// Opens name.tfm along the font's area or the TFM path, saying nothing
// when it is not found (null).
FILE* search_tfm(const FontRecord* font, const char* name);
// Reads the widths into the record (state becomes 1); returns the number of
// codes in bc..ec whose char_info word is not all zero. A malformed file is
// refused with a fatal message.
int32_t load_tfm(FontRecord* font);
// x * s / 2^20, truncated toward zero, in 32-bit arithmetic.
int32_t scale_fix_word(int32_t x, int32_t s);
// Width in DVI units to pixels, rounded half away from zero.
int16_t width_to_pixels(int32_t width);

struct ByteSource;
// The reading behind load_tfm: returns the count, or -1 with *error set for
// a file that ends early or whose tables overrun 256 entries.
int32_t read_tfm(ByteSource& in, FontRecord* font, const char* file_name, const char** error);
// trunc(file_design_size * fix_to_dvi) outside design_size +- size_tolerance.
bool design_size_differs(int32_t file_design_size, int32_t design_size);
// Truncation toward zero; values out of range (or NaN) give 0.
int64_t truncate_clamped(double x);
