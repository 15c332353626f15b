// Bitmap font download: a section's characters of one font become a Type 3
// font (df/dfs ... D/I ... E) under a two-character name.
#pragma once
#include <cstdint>

struct SectionFont;
struct CharRecord;

struct DownloadState {
  int16_t last_char_code = -5;
  uint8_t* unpack_buffer = nullptr;
  int32_t unpack_capacity = 0;
};
extern DownloadState download;

// Writes the font's definition for section font number n (1, 2, ...).
void download_font(SectionFont* entry, int16_t n);
void download_char(CharRecord* record, int16_t code);
// Writes "/" + identifier as one token.
void emit_font_key(int16_t n);
// The resident-font branch of download_font: the font under its key at
// the section's escapements (rf).
void download_resident_font(SectionFont* entry, int16_t n);
// Writes h unpacked rows (2 * ((w + 15) / 16) bytes each, t trailing bytes
// behind them) as hexadecimal strings of the row's significant bytes,
// split into strings of at most 65520 bytes. The rows may be packed
// together in place (their padding bytes dropped) as they are written.
void emit_raster_strings(uint8_t* rows, int32_t w, int32_t h, int32_t t);
