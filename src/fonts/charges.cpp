// Loading a font on first need and charging the printer memory its
// download takes in the section being built.
#include "fonts/charges.h"

#include "base/budget.h"
#include "base/settings.h"
#include "fonts/compress.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "fonts/resident.h"
#include "fonts/resident_glyphs.h"
#include "fonts/virtual.h"

PageMarks page_marks;

namespace {

// Memory charges in bytes of printer memory.
constexpr int32_t resident_font_cost = 1100;
constexpr int32_t bitmap_font_cost = 298;
constexpr int32_t substituted_font_cost = 48;
constexpr int32_t resident_char_cost = 20;
constexpr int32_t char_cost = 15;
constexpr int32_t long_char_cost = 58;

// Takes a charge off the budget without letting a huge raster wrap it.
void charge(int64_t bytes) {
  int64_t left = static_cast<int64_t>(printer_memory.vm_left) - bytes;
  if (left < -1000000000) left = -1000000000;
  printer_memory.vm_left = static_cast<int32_t>(left);
}

// Raster bytes of a stored packet: rows of whole bytes.
int64_t raster_charge(const uint8_t* packet) {
  GlyphFields g = glyph_fields(packet);
  if (g.w <= 0 || g.h <= 0) return 0;
  return static_cast<int64_t>(g.h) * ((static_cast<int64_t>(g.w) + 7) / 8);
}

// Length of the compressed data, stored big-endian after the glyph fields.
int64_t compressed_charge(const uint8_t* packet) {
  const uint8_t* l = glyph_fields(packet).raster;
  return (static_cast<int64_t>(l[0]) << 24) | (l[1] << 16) | (l[2] << 8) | l[3];
}

}  // namespace

void load_font(FontRecord* f) {
  if (refuse_insecure_font(f)) return;
  if (make_resident(f)) return;
  if (load_virtual_font(f)) return;
  load_pk_font(f);
}

bool charge_font(FontRecord* f) {
  fonts.current_font = f;
  if (f->state == FONT_DEFINED || f->state == FONT_PRESCANNED) load_font(f);
  if (f->section_font_number != 0) return false;
  if (f->state < FONT_VIRTUAL) {
    if (f->resident)
      charge(resident_font_cost);
    else
      charge(f->char_limit + bitmap_font_cost + (f->loaded_dpi != f->dpi ? substituted_font_cost : 0));
  }
  f->section_font_number = 1;
  return true;
}

bool charge_char(CharRecord* r) {
  if (r->flags & (CHAR_IN_SECTION | CHAR_ON_PAGE)) return false;
  if (fonts.current_font->resident) {
    charge(resident_char_cost);
    mark_resident_glyph(fonts.current_font, static_cast<int>(r - fonts.current_font->chars));
    r->flags |= CHAR_ON_PAGE;
    page_marks.marks.push_back({fonts.current_font, r});
  } else if (r->packet) {
    if (settings.compress_fonts && !(r->flags & CHAR_COMPRESSED)) compress_char(r);
    int32_t base = (r->flags & CHAR_LONG) ? long_char_cost : char_cost;
    // Without a compressor the raster is charged at its plain size.
    bool compressed = settings.compress_fonts && (r->flags & CHAR_COMPRESSED);
    charge(base + (compressed ? compressed_charge(r->packet) : raster_charge(r->packet)));
    r->flags |= CHAR_ON_PAGE;
    page_marks.marks.push_back({fonts.current_font, r});
  }
  return true;
}
