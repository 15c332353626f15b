// Hand-made font files for the font tests: PK files built from pictures
// (bit-map form or run-length packed numbers), TFM files, a scratch
// directory, and a fresh run state with the usual 300 dpi units.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FontRecord;

namespace fonttest {

using Bytes = std::vector<uint8_t>;
using Picture = std::vector<std::string>;  // rows of '0' and '1'

// Settings, configuration, font tables and PK state back to their defaults;
// units of a DVI file with num 25400000, den 473628672, magnification 1000
// (1 DVI unit = 1sp, fix_to_dvi 1/16) at `hres` dpi.
void reset_fonts(int hres = 300);

// Nybbles of one packed number (the encoding the PK format defines).
std::vector<int> packed_nybbles(int32_t n, int dyn_f);
// Nybbles to bytes, high nybble first; an odd count is padded with 0.
Bytes nybble_bytes(const std::vector<int>& nybbles);
// Run lengths of a picture read row after row, the first run white.
std::vector<int32_t> picture_runs(const Picture& p);
// The raster of a picture in bit-map form (rows run on without alignment).
Bytes bitmap_raster(const Picture& p);

enum class Form { short_form, extended, long_form };

struct PkChar {
  int32_t code;
  Form form;
  uint32_t tfm_width;     // fix_word
  int32_t escapement;     // pixels
  int32_t w, h, hoff, voff;
  uint8_t dyn_black;      // dyn_f * 16 + (black first ? 8 : 0)
  Bytes raster;
  int32_t pl_adjust = 0;  // added to the true packet length
};
// A bit-map form character of the picture.
PkChar bitmap_char(int32_t code, const Picture& p, Form form = Form::short_form,
                   uint32_t tfm_width = 0x80000, int32_t escapement = 5);

// A packet as the PK loader stores it: flag byte (bit-map form), the glyph
// fields of the short or extended form, the raster.
Bytes stored_packet(const Picture& p, int hoff, int voff, bool extended);

struct PkFile {
  int32_t design_size = 10 << 20;  // 10pt
  uint32_t checksum = 0;
  std::vector<PkChar> chars = {};
  Bytes before_post = {};          // raw commands after the characters
  bool post = true;
};
Bytes pk_bytes(const PkFile& f);

struct TfmFile {
  uint32_t checksum = 0;
  int32_t design_size = 10 << 20;
  int32_t bc = 65, ec = 66;
  std::vector<uint8_t> width_index;  // per code bc..ec; {1, 2}
  std::vector<int32_t> widths;       // {0, 0x80000, 0x100000}
  TfmFile();
};
Bytes tfm_bytes(const TfmFile& f);

// A fresh scratch directory (removed at exit); files are written into it.
const std::string& scratch_dir();
std::string write_file(const std::string& name, const Bytes& bytes);

// A record for a definition at 10pt design size, by the identity rule.
FontRecord* define(const char* name, int32_t scaled = 655360, uint32_t checksum = 0,
                   const char* area = "");

// A death-test pattern matching the text literally.
std::string regex_literal(const std::string& text);

}  // namespace fonttest
