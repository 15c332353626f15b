/*
 * Builds PK and TFM files in memory, byte by byte, and brings the run's global state to a known
 * start for a test. A picture becomes raster bits in bitmap_raster(), bitmap_char() adds the glyph
 * measures, and pk_bytes() lays the characters out between preamble and postamble; stored_packet()
 * takes the same raster straight to the loader's layout. The builders only return bytes, and
 * write_file() puts such bytes on disk. reset_fonts() belongs before a test's own setup, because
 * it resets the tables that define() fills.
 */
#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "config/config.h"
#include "files.h"
#include "scratch.h"
#include "base/settings.h"
#include "fonts/download.h"
#include "fonts/library.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "output/primitives.h"
#include "driver/run.h"

namespace fonttest {

void reset_fonts(int hres) {
  // Records, raster blocks and buffers live for the whole run; keep the old
  // ones reachable so leak checkers see them as the run's own storage.
  static auto* kept = new std::vector<void*>;
  // These pointers are collected before reset_run_state(), because they are reached only through
  // the state it resets.
  for (FontRecord* f = fonts.font_list; f; f = f->next) kept->push_back(f);
  kept->push_back(pk.raster_pool.current);
  kept->push_back(download.unpack_buffer);
  reset_run_state();
  settings.hres = settings.vres = static_cast<int16_t>(hres);
  dvi_units.magnification = 1000;
  config.last_resort_sizes[0] = 0;
  const double num = 25400000, den = 473628672;
  dvi_units.dvi_to_pixels = num * hres * 1000 / (den * 254000000.0);
  dvi_units.dvi_to_pixels_v = dvi_units.dvi_to_pixels;
  dvi_units.fix_to_dvi = den / 7227.0 / 1048576.0 * (25400000.0 / num);
  // A thousandth of a point in DVI units, truncated, plus one. hres cancels out: at 300 dpi
  // dvi_to_pixels is about 6.334e-5, so 300 / 4.578 = 65.5 gives 66, and other resolutions give
  // the same.
  dvi_units.size_tolerance = static_cast<int32_t>(hres / (72270.0 * dvi_units.dvi_to_pixels)) + 1;
}

// With dyn_f 10 the two-nybble form reaches 58: 11 gives {11, 0} and 58 gives {13, 15}. 59 is the
// first long number: v is 16, hex 10, so one zero goes in front and the result is {0, 1, 0}.
std::vector<int> packed_nybbles(int32_t n, int dyn_f) {
  const int32_t two_limit = (13 - dyn_f) * 16 + dyn_f;
  if (n >= 1 && n <= dyn_f) return {n};
  if (n > dyn_f && n <= two_limit)
    return {(n - dyn_f - 1) / 16 + dyn_f + 1, (n - dyn_f - 1) % 16};
  // Long form: k zero nybbles, then k + 1 hex digits of n - two_limit + 15.
  uint32_t v = static_cast<uint32_t>(n - two_limit + 15);
  std::vector<int> digits;
  for (; v > 0; v >>= 4) digits.insert(digits.begin(), static_cast<int>(v & 15));
  std::vector<int> out(digits.size() - 1, 0);
  out.insert(out.end(), digits.begin(), digits.end());
  return out;
}

Bytes nybble_bytes(const std::vector<int>& nybbles) {
  Bytes out;
  for (size_t i = 0; i < nybbles.size(); i += 2) {
    int lo = i + 1 < nybbles.size() ? nybbles[i + 1] : 0;
    out.push_back(static_cast<uint8_t>(nybbles[i] << 4 | lo));
  }
  return out;
}

// Runs carry on over row ends, so 111/101/111 gives {0, 4, 1, 4}. The leading 0 stays when the
// first pixel is black, which keeps the even entries white.
std::vector<int32_t> picture_runs(const Picture& p) {
  std::vector<int32_t> runs{0};
  char colour = '0';
  for (const std::string& row : p)
    for (char c : row) {
      if (c != colour) {
        runs.push_back(0);
        colour = c;
      }
      ++runs.back();
    }
  return runs;
}

Bytes bitmap_raster(const Picture& p) {
  Bytes out;
  int bit = 0;
  for (const std::string& row : p)
    for (char c : row) {
      // A byte is started only when a pixel needs it, so unused low bits of the last one stay 0:
      // 0110/1001/0110 gives 69 60.
      if (bit % 8 == 0) out.push_back(0);
      if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (bit % 8));
      ++bit;
    }
  return out;
}

// The width is taken from the first row, so all rows must be equally long. The flag value 14 * 16
// is dyn_f 14, which marks a bit map instead of packed runs.
PkChar bitmap_char(int32_t code, const Picture& p, Form form, uint32_t tfm_width,
                   int32_t escapement) {
  PkChar c{code, form, tfm_width, escapement, 0, static_cast<int32_t>(p.size()), 0, 0, 14 * 16,
           bitmap_raster(p)};
  c.w = p.empty() ? 0 : static_cast<int32_t>(p[0].size());
  c.hoff = -1;
  c.voff = c.h - 1;
  return c;
}

namespace {

// Big-endian, keeping only the low bytes of v; a negative offset thus comes out in two's
// complement, -1 in one byte as FF.
void put(Bytes& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_char(Bytes& b, const PkChar& c) {
  const uint32_t r = static_cast<uint32_t>(c.raster.size());
  if (c.form == Form::short_form) {
    // The length counts what follows the character code: 3 + 1 + 4 bytes of measures, then the
    // raster. Its bits 8 and 9 go into the flag byte, so this form reaches 1023.
    uint32_t pl = 8 + r + c.pl_adjust;
    b.push_back(static_cast<uint8_t>(c.dyn_black | (pl >> 8 & 3)));
    put(b, pl, 1);
    put(b, c.code, 1);
    put(b, c.tfm_width, 3);
    put(b, c.escapement, 1);
    for (int32_t v : {c.w, c.h, c.hoff, c.voff}) put(b, static_cast<uint32_t>(v), 1);
  } else if (c.form == Form::extended) {
    // Here the measures take 3 + 2 + 8 bytes. Length bits 16 and 17 share the flag byte, and both
    // set would read as the long form's 7, so the length must stay below 196608.
    uint32_t pl = 13 + r + c.pl_adjust;
    b.push_back(static_cast<uint8_t>(c.dyn_black | 4 | (pl >> 16 & 3)));
    put(b, pl, 2);
    put(b, c.code, 1);
    put(b, c.tfm_width, 3);
    put(b, c.escapement, 2);
    for (int32_t v : {c.w, c.h, c.hoff, c.voff}) put(b, static_cast<uint32_t>(v), 2);
  } else {
    uint32_t pl = 28 + r + c.pl_adjust;
    b.push_back(static_cast<uint8_t>(c.dyn_black | 7));
    put(b, pl, 4);
    put(b, static_cast<uint32_t>(c.code), 4);
    put(b, c.tfm_width, 4);
    // The long form holds the escapement as 16.16 fixed point, hence the shift; the zero word
    // after it is the vertical escapement.
    put(b, static_cast<uint32_t>(c.escapement) << 16, 4);
    put(b, 0, 4);
    for (int32_t v : {c.w, c.h, c.hoff, c.voff}) put(b, static_cast<uint32_t>(v), 4);
  }
  b.insert(b.end(), c.raster.begin(), c.raster.end());
}

}  // namespace

// Length, code, TFM width and escapement are left out. 111/101/111 with offsets -1 and 2 gives E0
// 03 03 FF 02 F7 80.
Bytes stored_packet(const Picture& p, int hoff, int voff, bool extended) {
  PkChar c = bitmap_char(0, p);
  Bytes b{static_cast<uint8_t>(c.dyn_black | (extended ? 4 : 0))};
  const int bytes = extended ? 2 : 1;
  for (int v : {c.w, c.h, hoff, voff})
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  b.insert(b.end(), c.raster.begin(), c.raster.end());
  return b;
}

Bytes pk_bytes(const PkFile& f) {
  Bytes b{247, 89, 3, 'f', 'i', 'x'};
  put(b, static_cast<uint32_t>(f.design_size), 4);
  put(b, f.checksum, 4);
  put(b, 0x4c1f6, 4);  // hppp, vppp (ignored)
  put(b, 0x4c1f6, 4);
  for (const PkChar& c : f.chars) put_char(b, c);
  b.insert(b.end(), f.before_post.begin(), f.before_post.end());
  if (f.post) b.push_back(245);
  return b;
}

TfmFile::TfmFile() : width_index{1, 2}, widths{0, 0x80000, 0x100000} {}

Bytes tfm_bytes(const TfmFile& f) {
  const int32_t lh = 2, chars = f.ec - f.bc + 1, nw = static_cast<int32_t>(f.widths.size());
  // The length is in four-byte words: six for the twelve halfwords, then header, characters,
  // widths and three single-entry tables. The defaults give 6 + 2 + 2 + 3 + 3 = 16.
  const int32_t lf = 6 + lh + chars + nw + 3;
  Bytes b;
  for (int32_t v : {lf, lh, f.bc, f.ec, nw, 1, 1, 1, 0, 0, 0, 0}) put(b, static_cast<uint32_t>(v), 2);
  put(b, f.checksum, 4);
  put(b, static_cast<uint32_t>(f.design_size), 4);
  for (int32_t c = 0; c < chars; ++c) {
    // Codes beyond width_index get index 0, which in a TFM file means the character does not
    // exist.
    put(b, c < static_cast<int32_t>(f.width_index.size()) ? f.width_index[c] : 0, 1);
    put(b, 0, 3);
  }
  for (int32_t w : f.widths) put(b, static_cast<uint32_t>(w), 4);
  b.insert(b.end(), 12, 0);  // height, depth, italic correction 0
  return b;
}

const std::string& scratch_dir() {
  static testkit::ScratchDir dir;  // one for the process, gone at its end
  return dir.path();
}

std::string write_file(const std::string& name, const Bytes& bytes) {
  std::string path = scratch_dir() + "/" + name;
  // The name may contain directories, which are created as needed.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testkit::write_bytes(path, bytes);
  return path;
}

FontRecord* define(const char* name, int32_t scaled, uint32_t checksum, const char* area) {
  return find_or_create_font(name, area, checksum, scaled, 655360, nullptr);
}

// Without the escapes a dot in a file name would match any character, and a bracket or star would
// change the pattern; lib.fli becomes lib\.fli.
std::string regex_literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr(".^$|()[]{}*+?\\", c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace fonttest
