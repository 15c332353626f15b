// The page scans: loading fonts on first need, marking characters and
// charging their download memory to the section being built.
#include "dvi/scan.h"

#include <cstdio>

#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "config/resident_map.h"
#include "fonts/compress.h"
#include "fonts/virtual.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "specials/colour.h"
#include "specials/specials.h"
#include "fonts/pk.h"
#include "fonts/records.h"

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
  int64_t left = static_cast<int64_t>(page_walk.vm_left) - bytes;
  if (left < -1000000000) left = -1000000000;
  page_walk.vm_left = static_cast<int32_t>(left);
}

int fit_answer() {
  if (page_walk.vm_left > page_walk.page_chars) return 1;
  return page_walk.pages_in_section > 0 ? 0 : 1;
}

void unexpected_command(int32_t c) { reportf("! DVI file contains unexpected command (%d)", c); }

// Parameter bytes of the moves right1..z4 (codes 143..170); 0 for w0..z0.
int move_bytes(int32_t c) {
  if (c <= 146) return c - 142;  // right
  if (c <= 151) return c - 147;  // w
  if (c <= 156) return c - 152;  // x
  if (c <= 160) return c - 156;  // down
  if (c <= 165) return c - 161;  // y
  return c - 166;                // z
}

bool is_move(int32_t c) { return c >= 143 && c <= 170; }
bool is_font_number(int32_t c) { return c >= DVI_FNT_NUM_0 && c < DVI_FNT1; }
bool is_font_select(int32_t c) { return c >= DVI_FNT1 && c < DVI_FNT1 + 4; }
bool is_special(int32_t c) { return c >= DVI_XXX1 && c < DVI_XXX1 + 4; }
bool is_font_def(int32_t c) { return c >= DVI_FNT_DEF1 && c < DVI_FNT_DEF1 + 4; }

// A character of a virtual font: its packet becomes the window and the
// first of the font's local fonts is charged.
int enter_virtual_char(int32_t code) {
  FontRecord* vf = fonts.current_font;
  push_virtual();
  const uint8_t* packet = vf->chars[code].packet;
  if (!packet) report("! a non-existent virtual character is being used; check vf/tfm files");
  enter_packet(packet);
  dvi_reader.fonts_in_force = vf->local_fonts;
  if (!vf->local_fonts) {
    fonts.current_font = nullptr;
    return 1;
  }
  return charge_font(vf->local_fonts->font);
}

int scan_char(int32_t code) {
  if (!fonts.current_font) report("! Bad DVI file: no font selected");
  if (fonts.current_font->state == FONT_VIRTUAL) return enter_virtual_char(code);
  page_walk.page_chars++;
  return charge_char(&fonts.current_font->chars[code]);
}

int scan_font_select(int32_t k) {
  FontRecord* f = lookup_font(k);
  if (!f) {
    printf("Font number %d not found\n", k);
    report("! no font selected");
  }
  return charge_font(f);
}

// The scan stopped early: back to the page's own reading state.
void abandon_packets() {
  DviReader& r = dvi_reader;
  if (r.virtual_depth == 0) return;
  const VirtualFrame& bottom = r.virtual_stack[0];
  r.packet_pos = bottom.packet_pos;
  r.packet_end = bottom.packet_end;
  r.fonts_in_force = bottom.fonts_in_force;
  fonts.current_font = bottom.font;
  r.virtual_depth = 0;
}

void start_page_reading() {
  fonts.current_font = nullptr;
  dvi_reader.packet_pos = dvi_reader.packet_end = nullptr;
  dvi_reader.fonts_in_force = nullptr;
  dvi_reader.virtual_depth = 0;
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
  if (make_resident(f)) return;
  if (load_virtual_font(f)) return;
  load_pk_font(f);
}

int charge_font(FontRecord* f) {
  fonts.current_font = f;
  if (f->state == FONT_DEFINED || f->state == FONT_PRESCANNED) load_font(f);
  if (f->section_font_number != 0) return 1;
  if (f->state < FONT_VIRTUAL) {
    if (f->resident)
      charge(resident_font_cost);
    else
      charge(f->char_limit + bitmap_font_cost + (f->loaded_dpi != f->dpi ? substituted_font_cost : 0));
  }
  f->section_font_number = 1;
  return fit_answer();
}

int charge_char(CharRecord* r) {
  if (r->flags & (CHAR_IN_SECTION | CHAR_ON_PAGE)) return 1;
  if (fonts.current_font->resident) {
    charge(resident_char_cost);
    r->flags |= CHAR_ON_PAGE;
  } else if (r->packet) {
    if (settings.compress_fonts && !(r->flags & CHAR_COMPRESSED)) compress_char(r);
    int32_t base = (r->flags & CHAR_LONG) ? long_char_cost : char_cost;
    // Without a compressor the raster is charged at its plain size.
    bool compressed = settings.compress_fonts && (r->flags & CHAR_COMPRESSED);
    charge(base + (compressed ? compressed_charge(r->packet) : raster_charge(r->packet)));
    r->flags |= CHAR_ON_PAGE;
  }
  return fit_answer();
}

int scan_page() {
  if (page_walk.first_page_position < 0) page_walk.first_page_position = ftell(run.dvi_file);
  page_walk.page_chars = 0;
  if (debugging(D_PAGES)) fprintf(stderr, "Scanning page %ld\n", static_cast<long>(page_walk.page_count0));
  start_page_reading();
  restore_page_colors(0);
  for (;;) {
    int32_t c = read_byte();
    int answer = 1;
    if (c < DVI_SET1) {
      answer = scan_char(c);
    } else if (c == DVI_SET1 || c == DVI_PUT1) {
      answer = scan_char(read_byte());
    } else if (c == DVI_SET_RULE || c == DVI_PUT_RULE) {
      skip_bytes(8);
    } else if (is_move(c)) {
      skip_bytes(move_bytes(c));
    } else if (c == DVI_NOP || c == DVI_PUSH || c == DVI_POP) {
    } else if (is_font_number(c)) {
      answer = scan_font_select(c - DVI_FNT_NUM_0);
    } else if (is_font_select(c)) {
      answer = scan_font_select(read_unsigned(c - DVI_FNT1 + 1));
    } else if (is_special(c)) {
      {
        int32_t length = read_special_length(c - DVI_XXX1 + 1);
        predospecial(read_special_text(length, "predospecial"), length, true);
      }
    } else if (is_font_def(c)) {
      define_font(c - DVI_FNT_DEF1 + 1);
    } else if (c == DVI_EOP) {
      if (dvi_reader.virtual_depth == 0) break;
      pop_virtual();
    } else {
      unexpected_command(c);
    }
    if (answer == 0) {
      abandon_packets();
      return 0;
    }
  }
  if (page_walk.vm_left > page_walk.page_chars) return 1;
  if (page_walk.pages_in_section > 0) return 0;
  fprintf(stderr, "Page %ld may be too complex to print\n", static_cast<long>(page_walk.page_count0));
  return 2;
}

void skip_page() {
  if (debugging(D_PAGES)) fprintf(stderr, "Skipping page %ld\n", static_cast<long>(page_walk.page_count0));
  // Fonts are not followed here, so only the window is reset.
  dvi_reader.packet_pos = dvi_reader.packet_end = nullptr;
  dvi_reader.virtual_depth = 0;
  restore_page_colors(0);
  for (;;) {
    int32_t c = read_byte();
    if (c < DVI_SET1 || c == DVI_NOP || c == DVI_PUSH || c == DVI_POP || is_font_number(c)) {
    } else if (c == DVI_SET1 || c == DVI_PUT1) {
      skip_bytes(1);
    } else if (c == DVI_SET_RULE || c == DVI_PUT_RULE) {
      skip_bytes(8);
    } else if (is_move(c)) {
      skip_bytes(move_bytes(c));
    } else if (is_font_select(c)) {
      skip_bytes(c - DVI_FNT1 + 1);
    } else if (is_special(c)) {
      {
        int32_t length = read_special_length(c - DVI_XXX1 + 1);
        predospecial(read_special_text(length, "predospecial"), length, false);
      }
    } else if (is_font_def(c)) {
      define_font(c - DVI_FNT_DEF1 + 1);
    } else if (c == DVI_EOP) {
      return;
    } else {
      unexpected_command(c);
    }
  }
}
