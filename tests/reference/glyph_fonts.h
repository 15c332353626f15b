// Fonts as the reference sees them: each DVI font definition gets the pixel
// widths and rasters kolmo would print with. Rasters come from kolmo-mkpk's
// raster dumps (never from PK files); without a dump, widths come from the
// TFM file when one is given, else every character advances by nothing.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct Glyph {
  int32_t tfm_width = 0;    // DVI units
  int32_t pixel_width = 0;  // escapement in device pixels
  bool has_raster = false;
  int w = 0, h = 0, hoff = 0, voff = 0;
  std::vector<uint8_t> bits;  // w*h, row-major from the top, 1 = black
};

struct RefFont {
  std::string name;
  int32_t scaled_size = 0;
  int32_t design_size = 0;
  int32_t motion_threshold = 0;  // scaled_size / 6
  int dpi = 0;                   // wanted, snapped resolution
  int loaded_dpi = 0;            // resolution of the dump used (differs for a last-resort size)
  std::string source;            // dump or TFM file the widths came from; empty when none
  bool from_dump = false;        // rasters came from a dump
  Glyph chars[256];
};

// Where fonts are looked for and how sizes are chosen.
struct FontPlaces {
  std::vector<std::string> dump_dirs;  // each holds <dpi>dpi/<name>.<dpi>dump or <name>.<dpi>dump
  std::string tfm_dir;                 // holds <name>.tfm
  std::vector<int> last_resort_sizes;  // ascending; empty when there is none
};

// Pixel conversion values of the run, set from the preamble.
struct Units {
  int hres = 300, vres = 300;
  int32_t magnification = 1000;
  double dvi_to_pixels = 0, dvi_to_pixels_v = 0;
  double fix_to_dvi = 0;
};

// x * s / 2^20 with the rounding kolmo's metrics use (toward zero).
int32_t scale_fix_word(int32_t x, int32_t s);
// The standard resolution a wanted resolution is snapped to, for base hres.
int snap_dpi(int wanted, int hres);
// Fills the font's widths and rasters; the record's name and sizes are set.
void load_ref_font(RefFont& font, const FontPlaces& places, const Units& units);
// The readers behind it: a raster dump's text and a TFM file's bytes (label
// names the file in messages).
void parse_dump(std::istream& in, const std::string& label, RefFont& font, const Units& units);
void parse_tfm(const std::vector<uint8_t>& d, const std::string& label, RefFont& font,
               const Units& units);
