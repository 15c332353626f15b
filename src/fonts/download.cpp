// Bitmap font download: the characters a section uses become a Type 3 font
// under a two-character name. Each raster is unpacked into one reused buffer
// and written as hexadecimal strings; characters without CHAR_LONG carry
// their metrics in five bytes behind the raster, the others as numbers.
#include "fonts/download.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/resident_map.h"
#include "fonts/resident.h"
#include "base/messages.h"
#include "base/settings.h"
#include "fonts/compress.h"
#include "fonts/glyph_names.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "output/primitives.h"

DownloadState download;

namespace {

constexpr int32_t max_string = 65520;  // longest PostScript string written

uint8_t* unpack_room(int32_t size) {
  if (download.unpack_capacity < size) {
    release(download.unpack_buffer);
    download.unpack_buffer = nullptr;  // allocate() may end the run next
    download.unpack_capacity = 0;
    int32_t want = size < 8192 ? 8192 : size + size / 4;
    download.unpack_buffer = static_cast<uint8_t*>(allocate(want));
    download.unpack_capacity = want;
  }
  return download.unpack_buffer;
}

uint32_t big_endian_quad(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void rescale_widths(FontRecord* font) {
  for (CharRecord& r : font->chars) {
    int64_t p = r.pixel_width;
    r.pixel_width = static_cast<int16_t>((2 * p * font->dpi + font->loaded_dpi) /
                                         (2 * static_cast<int64_t>(font->loaded_dpi)));
  }
  font->widths_rescaled = 1;
}

}  // namespace

void emit_font_key(int16_t n) {
  char key[24] = "/";
  std::strcat(key, font_identifier(n));
  emit_word(key);
}

void emit_raster_strings(uint8_t* rows, int32_t w, int32_t h, int32_t t) {
  const int32_t wpr = (w + 15) / 16, rb = (w + 7) / 8, stride = 2 * wpr;
  emit_byte('<');
  if (static_cast<int64_t>(rb) * h > max_string) {
    int32_t in_string = 0;
    for (int32_t y = 0; y < h; ++y) {
      if (in_string + rb > max_string) {
        emit_byte('>');
        emit_byte('<');
        in_string = 0;
      }
      emit_hex(rows + static_cast<int64_t>(y) * stride, rb);
      in_string += rb;
    }
  } else {
    // The rows' significant bytes and the trailer, packed together in
    // place, go out in one piece: the lines break where they would break
    // row by row.
    if (stride != rb) {
      for (int32_t y = 1; y < h; ++y) std::memmove(rows + y * rb, rows + y * stride, static_cast<size_t>(rb));
      std::memmove(rows + rb * h, rows + stride * h, static_cast<size_t>(t));
    }
    emit_hex(rows, rb * h + t);
  }
  emit_byte('>');
}

void download_char(CharRecord* record, int16_t code) {
  // Under -Z texc.pro decodes every bitmap character, so each one is sent
  // compressed, also one the page scan has not charged.
  const bool compressed = settings.compress_fonts;
  if (compressed && record->packet && !(record->flags & CHAR_COMPRESSED)) compress_char(record);
  GlyphFields g{0, 0, 0, 0, nullptr};
  if (record->packet) g = glyph_fields(record->packet);
  const int32_t t = (record->flags & CHAR_LONG) ? 0 : 5;
  uint8_t* data = nullptr;
  int32_t length = 0;
  if (compressed) {
    if (record->packet) {
      length = static_cast<int32_t>(big_endian_quad(g.raster));
      data = const_cast<uint8_t*>(g.raster) + 4;
    }
  } else {
    int32_t size = 2 * ((g.w + 15) / 16) * g.h;
    if (size == 0) size = 2;
    size += t;
    data = unpack_room(size);
    std::memset(data, 0, static_cast<size_t>(size));
    if (record->packet) unpack_char(record, g, data);
    length = size - t;
  }
  if (g.w == 0 || g.h == 0 || length == 0) {  // sent as a blank 1 x 1 glyph
    g.w = g.h = 1;
    length = 2;
    if (compressed) {
      data = unpack_room(2 + t);
      data[0] = 0xFC;
      data[1] = 0x00;
    }
  }
  if (t == 5) {
    uint8_t* trailer = data + length;
    trailer[0] = static_cast<uint8_t>(g.w);
    trailer[1] = static_cast<uint8_t>(g.h);
    trailer[2] = static_cast<uint8_t>(g.hoff + 128);
    trailer[3] = static_cast<uint8_t>(g.voff + 128);
    trailer[4] = static_cast<uint8_t>(record->pixel_width);
  }
  if (t == 0) emit_byte('[');
  if (compressed) {
    emit_byte('<');
    emit_hex(data, length + t);
    emit_byte('>');
  } else {
    emit_raster_strings(data, g.w, g.h, t);
  }
  if (t == 0) {
    emit_number(g.w);
    emit_number(g.h);
    emit_number(g.hoff + 128);
    emit_number(g.voff + 128);
    emit_number(record->pixel_width);
  }
  if (code == download.last_char_code + 1) {
    emit_word("I");
  } else {
    emit_number(code);
    emit_word("D");
  }
  download.last_char_code = code;
}

void download_resident_font(SectionFont* entry, int16_t n) {
  FontRecord* font = entry->font;
  emit_font_key(n);
  int32_t count = 0, skipped = 0;
  auto flush_skipped = [&] {
    if (skipped == 0) return;
    emit_number(skipped);
    emit_byte('[');
    skipped = 0;
  };
  for (int c = 255; c >= 0; --c) {
    CharRecord& r = font->chars[c];
    if (!section_uses(entry, c)) {
      ++skipped;
      r.flags &= static_cast<uint8_t>(~CHAR_PRESENT);
      continue;
    }
    flush_skipped();
    emit_number(r.pixel_width);
    r.flags |= CHAR_PRESENT;
    ++count;
  }
  flush_skipped();
  emit_byte('{');
  if (font->resident->special_code) emit_word(font->resident->special_code);
  emit_byte('}');
  emit_number(count);
  // The size in device pixels, in single precision as the printer's own
  // arithmetic would round it.
  float size = static_cast<float>(font->scaled_size / 655360.0);
  size = size * static_cast<float>(dvi_units.magnification / 7200.0);
  size = static_cast<float>(settings.hres) * size;
  size = static_cast<float>(size * resident_unit_ratio());
  // A size that prints as 0 makes a font matrix the printer cannot show
  // with; the smallest size the format writes stands in.
  if (std::fabs(size) < 0.000001f) size = std::signbit(size) ? -0.000001f : 0.000001f;
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(size));
  emit_word(text);
  std::string name = "/";
  emit_word((name + font->resident->ps_name).c_str());
  emit_word("rf");
}

void download_font(SectionFont* entry, int16_t n) {
  FontRecord* font = entry->font;
  download.last_char_code = -5;
  fonts.current_font = font;
  font->section_font_number = n;
  if (font->resident) {
    download_resident_font(entry, n);
    return;
  }
  int32_t count = 0, highest = -1;
  for (int c = 0; c < 256; ++c)
    if (section_uses(entry, c)) ++count, highest = c;
  if (count == 0) {
    // The font is not defined in this section: none of its characters is shown.
    for (CharRecord& r : font->chars) r.flags &= static_cast<uint8_t>(~CHAR_PRESENT);
    return;
  }
  emit_font_glyph_names(font);
  emit_font_key(n);
  emit_number(count);
  emit_number(highest + 1);
  if (font->dpi == font->loaded_dpi) {
    emit_word("df");
  } else {
    emit_number(font->dpi);
    emit_number(font->loaded_dpi);
    if (font->widths_rescaled == 0) rescale_widths(font);
    emit_word("dfs");
  }
  for (int c = 0; c < 256; ++c) {
    CharRecord& r = font->chars[c];
    if (section_uses(entry, c)) {
      download_char(&r, static_cast<int16_t>(c));
      r.flags |= CHAR_PRESENT;
    } else {
      r.flags &= static_cast<uint8_t>(~CHAR_PRESENT);
    }
  }
  emit_word("E");
}
