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

PageFit fit_answer() {
  if (page_walk.vm_left > page_walk.page_chars) return PageFit::fits;
  return page_walk.pages_in_section > 0 ? PageFit::starts_next_section : PageFit::fits;
}

void unexpected_command(int32_t c) { reportf("! DVI file contains unexpected command (%d)", c); }

// A character of a virtual font: its packet becomes the window and the
// first of the font's local fonts is charged.
PageFit scan_virtual_char(int32_t code) {
  FontRecord* first = enter_virtual_char(
      fonts.current_font->chars[code],
      "! a non-existent virtual character is being used; check vf/tfm files");
  return first ? charge_font(first) : PageFit::fits;
}

PageFit scan_char(int32_t code) {
  if (!fonts.current_font) report("! Bad DVI file: no font selected");
  if (fonts.current_font->state == FONT_VIRTUAL) return scan_virtual_char(code);
  page_walk.page_chars++;
  return charge_char(&fonts.current_font->chars[code]);
}

PageFit scan_font_select(int32_t k) {
  FontRecord* f = lookup_font(k);
  if (!f) {
    printf("Font number %d not found\n", k);
    report("! no font selected");
  }
  return charge_font(f);
}

// Hands a special's text to the first pass of the special interpreter.
void prescan_special(const DviCommand& command, bool page_printed) {
  int32_t length = read_parameter(command);
  predospecial(read_special_text(length, "predospecial"), length, page_printed);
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

PageFit charge_font(FontRecord* f) {
  fonts.current_font = f;
  if (f->state == FONT_DEFINED || f->state == FONT_PRESCANNED) load_font(f);
  if (f->section_font_number != 0) return PageFit::fits;
  if (f->state < FONT_VIRTUAL) {
    if (f->resident)
      charge(resident_font_cost);
    else
      charge(f->char_limit + bitmap_font_cost + (f->loaded_dpi != f->dpi ? substituted_font_cost : 0));
  }
  f->section_font_number = 1;
  return fit_answer();
}

PageFit charge_char(CharRecord* r) {
  if (r->flags & (CHAR_IN_SECTION | CHAR_ON_PAGE)) return PageFit::fits;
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

namespace {

// One command of a page being scanned; the page's eop ends the scan
// (`done`), and so does a charge that does not fit.
PageFit scan_command(int32_t c, bool& done) {
  const DviCommand& command = dvi_command(c);
  switch (command.kind) {
    case DviKind::set_char:
    case DviKind::put_char: return scan_char(read_parameter(command));
    case DviKind::font: return scan_font_select(read_parameter(command));
    case DviKind::special: prescan_special(command, true); break;
    case DviKind::font_def: define_font(command.bytes); break;
    case DviKind::eop:
      if (dvi_reader.virtual_depth == 0)
        done = true;
      else
        pop_virtual();
      break;
    default:
      // Rules and moves are passed over; no-ops, push and pop have no bytes.
      if (outside_page(command.kind)) unexpected_command(c);
      skip_bytes(command.bytes);
  }
  return PageFit::fits;
}

}  // namespace

PageFit scan_page() {
  if (page_walk.first_page_position < 0) page_walk.first_page_position = ftell(run.dvi_file);
  page_walk.page_chars = 0;
  if (debugging(D_PAGES)) fprintf(stderr, "Scanning page %ld\n", static_cast<long>(page_walk.page_count0));
  reset_reader();
  restore_page_colors(dvi_file_position(), page_walk.page_count0, 0);
  for (bool done = false; !done;) {
    if (scan_command(read_byte(), done) == PageFit::starts_next_section) {
      leave_all_packets();
      return PageFit::starts_next_section;
    }
  }
  if (page_walk.vm_left > page_walk.page_chars) return PageFit::fits;
  if (page_walk.pages_in_section > 0) return PageFit::starts_next_section;
  fprintf(stderr, "Page %ld may be too complex to print\n", static_cast<long>(page_walk.page_count0));
  return PageFit::too_complex;
}

void skip_page() {
  if (debugging(D_PAGES)) fprintf(stderr, "Skipping page %ld\n", static_cast<long>(page_walk.page_count0));
  reset_reader();
  restore_page_colors(dvi_file_position(), page_walk.page_count0, 0);
  for (;;) {
    int32_t c = read_byte();
    const DviCommand& command = dvi_command(c);
    switch (command.kind) {
      case DviKind::special: prescan_special(command, false); break;
      case DviKind::font_def: define_font(command.bytes); break;
      case DviKind::eop: return;
      default:
        // Characters, fonts and virtual fonts are not followed here.
        if (outside_page(command.kind)) unexpected_command(c);
        skip_bytes(command.bytes);
    }
  }
}
