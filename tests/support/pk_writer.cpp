/*
 * Serialises a PkFont in memory either to PK file bytes or to a plain-text raster dump, and saves
 * either one to disk. Both forms are built whole from the same rows, taking a glyph's width from
 * its first row and its height from the row count, so the two describe one font. The width helper
 * turns pixels into the design-size-relative unit that the character records carry, and the box
 * maker uses it to keep escapement and TFM width in step.
 */
#include "pk_writer.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace testkit {

namespace {
void be(std::vector<uint8_t>& out, uint32_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> pk_bytes(const PkFont& font) {
  std::vector<uint8_t> out;
  out.reserve(256);  // (growing from nothing trips a false -Wstringop-overflow of gcc 12 at -O3)
  out.push_back(247);
  out.push_back(89);
  out.push_back(static_cast<uint8_t>(font.comment.size()));
  out.insert(out.end(), font.comment.begin(), font.comment.end());
  be(out, static_cast<uint32_t>(font.design_size), 4);
  be(out, font.checksum, 4);
  // Pixels per point as a 16.16 fixed-point number: 300 dpi gives 300 / 72.27 * 65536, rounded to
  // 272046. The same value serves for both directions.
  uint32_t ppp = static_cast<uint32_t>(std::lround(font.dpi / 72.27 * 65536.0));
  be(out, ppp, 4);
  be(out, ppp, 4);
  for (const PkChar& c : font.chars) {
    int h = static_cast<int>(c.rows.size());
    int w = h ? static_cast<int>(c.rows[0].size()) : 0;
    // Raw raster, rows packed one after the other, padded at the end only.
    std::vector<uint8_t> raster((static_cast<size_t>(w) * h + 7) / 8, 0);
    // The bit counter runs on across rows, so a glyph 5 wide and 3 high takes 15 bits in 2 bytes,
    // and its second row starts at mask 0x04 of the first byte. A row shorter than the first still
    // advances by the full width, leaving white pixels.
    size_t bit = 0;
    for (const std::string& row : c.rows)
      for (int x = 0; x < w; ++x, ++bit)
        if (x < static_cast<int>(row.size()) && row[x] == '1') raster[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    // Counts the bytes after the character code: 8 of metrics, then the raster. A raster of 300
    // bytes gives 308, stored as flag byte 225 (high bits 1) and length byte 52.
    uint32_t pl = 8 + static_cast<uint32_t>(raster.size());
    out.push_back(static_cast<uint8_t>((14 << 4) | ((pl >> 8) & 3)));
    out.push_back(static_cast<uint8_t>(pl));
    out.push_back(static_cast<uint8_t>(c.code));
    be(out, static_cast<uint32_t>(c.tfm_width), 3);
    out.push_back(static_cast<uint8_t>(c.dx));
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(h));
    out.push_back(static_cast<uint8_t>(static_cast<int8_t>(c.hoff)));
    out.push_back(static_cast<uint8_t>(static_cast<int8_t>(c.voff)));
    out.insert(out.end(), raster.begin(), raster.end());
  }
  out.push_back(245);
  while (out.size() % 4 != 0) out.push_back(246);
  return out;
}

bool save_pk(const std::string& path, const PkFont& font) {
  std::vector<uint8_t> b = pk_bytes(font);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // The close comes first in the condition so that it happens even after a short write; it can
  // fail itself when buffered bytes are flushed.
  return std::fclose(f) == 0 && ok;
}

std::string dump_text(const PkFont& font, const std::string& name) {
  std::string s = "kolmo-mkpk-dump 1\n";
  s += "font " + name + " dpi " + std::to_string(font.dpi) + " designsize " + std::to_string(font.design_size) +
       " checksum " + std::to_string(font.checksum) + "\n";
  for (const PkChar& c : font.chars) {
    int h = static_cast<int>(c.rows.size());
    int w = h ? static_cast<int>(c.rows[0].size()) : 0;
    s += "char " + std::to_string(c.code) + " w " + std::to_string(w) + " h " + std::to_string(h) + " hoff " +
         std::to_string(c.hoff) + " voff " + std::to_string(c.voff) + " dx " + std::to_string(c.dx) +
         " tfmwidth " + std::to_string(c.tfm_width) + "\n";
    for (const std::string& row : c.rows) s += row + "\n";
  }
  return s + "end\n";
}

bool save_dump(const std::string& path, const PkFont& font, const std::string& name) {
  std::string text = dump_text(font, name);
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// For example, 30 pixels at 300 dpi in a 10 point font are 0.7227 of the design size, which gives
// 757806.
int32_t tfm_width_for_pixels(double px, int dpi, double design_pt) {
  return static_cast<int32_t>(std::lround(px * 72.27 / (dpi * design_pt) * 1048576.0));
}

PkChar box_char(int code, int w, int h, int dx, int dpi, double design_pt) {
  PkChar c;
  c.code = code;
  c.dx = dx;
  c.tfm_width = tfm_width_for_pixels(dx, dpi, design_pt);
  c.hoff = 0;
  c.voff = h - 1;  // the bottom row sits on the baseline
  c.rows.assign(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '1'));
  return c;
}

}  // namespace testkit
