// A PK font writer for test fixtures: small fonts with chosen rasters,
// escapements and TFM widths, so that tests know every pixel width and
// glyph exactly. Characters are written in the short form with raw
// bitmaps (dyn_f 14); glyphs must be at most 255 pixels each way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct PkChar {
  int code = 0;                    // 0..255
  int32_t tfm_width = 0;           // fix_word, relative to the design size (below 1.0 = 2^20)
  int dx = 0;                      // escapement in whole pixels (0..255)
  int hoff = 0, voff = 0;          // reference point within the raster (-128..127)
  std::vector<std::string> rows;   // rows from the top, '1' black, all of one length
};

struct PkFont {
  int dpi = 300;
  int32_t design_size = 10 << 20;  // fix_word points
  uint32_t checksum = 0;
  std::string comment = "kolmo test font";
  std::vector<PkChar> chars;
};

std::vector<uint8_t> pk_bytes(const PkFont& font);
bool save_pk(const std::string& path, const PkFont& font);

// The same font as a kolmo-mkpk raster dump, which the reference
// rasterizer reads instead of PK files.
std::string dump_text(const PkFont& font, const std::string& name);
bool save_dump(const std::string& path, const PkFont& font, const std::string& name);

// The fix_word TFM width of a character px pixels wide at dpi in a font of
// design_pt points, rounded.
int32_t tfm_width_for_pixels(double px, int dpi, double design_pt);

// A character of the given code: a filled box of w by h pixels standing on
// the baseline at the reference point, with escapement dx and the matching
// TFM width.
PkChar box_char(int code, int w, int h, int dx, int dpi = 300, double design_pt = 10);

}  // namespace testkit
