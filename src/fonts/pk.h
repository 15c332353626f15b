// PK bitmap fonts: resolution snapping, the file search with its size
// fallbacks, reading the character packets into the raster pool, and
// unpacking a stored raster into a plain bit map.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

struct FontRecord;

struct RasterPool {
  uint8_t* current = nullptr;  // next free byte of the current block
  int32_t left = 0;            // bytes left in the current block
};

struct PkState {
  RasterPool raster_pool;
  FILE* pk_file = nullptr;
  char pk_name[512] = {};          // last name formed with "%s.%dpk"
  bool pk_file_is_library = false; // set by the font-library lookup
  bool scaling_warned = false;     // "Such scaling ..." given
  bool zero_escapement_warned = false;
  uint32_t standard_resolutions[24] = {};
  int16_t standard_count = 0;      // 0 until built
  // The bytes of the PK file being read, in memory kept from font to font.
  std::unique_ptr<uint8_t[]> file_bytes;
  size_t file_room = 0;
};
extern PkState pk;

uint16_t snap_dpi(uint16_t dpi);
// Fills a font in state 0 or 3 from its PK file (or TFM metrics when none is
// found); state is 1 on return.
void load_pk_font(FontRecord* font);
// True with pk.pk_file open (loaded_dpi maybe changed), false after the
// "not found" warning.
bool find_pk_file(FontRecord* font);
// Takes n bytes from the raster pool (or an allocation of its own).
uint8_t* pool_raster(int32_t n);

// Decodes a stored raster, whose bytes end at `end`, into h rows of
// (w + 15) / 16 16-bit words, each word high byte first. Returns the raster
// bytes passed over, or -1 (nothing reported) when the decoding would read
// at or past `end`; decoding errors are fatal messages.
int32_t unpack_pk_raster(const uint8_t* raster, const uint8_t* end, uint8_t* out, uint16_t w,
                         uint16_t h, uint8_t flag);

// Glyph fields of a stored packet (flag byte first), whatever its form.
struct GlyphFields {
  int32_t w, h, hoff, voff;
  const uint8_t* raster;  // first raster byte after the fields
};
GlyphFields glyph_fields(const uint8_t* packet);

struct CharRecord;
// Unpacks a character's stored PK packet (glyph fields g) into `out`, which
// holds h rows of 2 * ((w + 15) / 16) bytes. A raster that runs past the
// stored packet ends the run with "! Bad PK file %s: packet length too
// small", naming the font's PK file. Returns the raster bytes passed over.
int32_t unpack_char(const CharRecord* record, const GlyphFields& g, uint8_t* out);

struct ByteSource;
// The reading behind load_pk_font, from the byte after the file's start:
// returns null, or the reason the file is bad. *repaired counts the zero
// escapements replaced from the TFM widths.
const char* read_pk(ByteSource& in, FontRecord* font, const char* file_name, int32_t* repaired);
