// The page scans: loading fonts on first need, marking characters and
// charging their download memory to the section being built.
#include "dvi/scan.h"

#include <cstdio>

#include "base/budget.h"
#include "base/messages.h"
#include "base/settings.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "specials/colour.h"
#include "specials/specials.h"
#include "fonts/charges.h"
#include "fonts/records.h"

namespace {

PageFit fit_answer() {
  if (printer_memory.vm_left > printer_memory.page_chars) return PageFit::fits;
  return page_walk.pages_in_section > 0 ? PageFit::starts_next_section : PageFit::fits;
}

void unexpected_command(int32_t c) { reportf("! DVI file contains unexpected command (%d)", c); }

// A character of a virtual font: its packet becomes the window and the
// first of the font's local fonts is charged.
PageFit scan_virtual_char(int32_t code) {
  const CharRecord& r = fonts.current_font->chars[code];
  if (left_out_virtual(r)) return PageFit::fits;
  FontRecord* first = enter_virtual_char(r);
  return first != nullptr && charge_font(first) ? fit_answer() : PageFit::fits;
}

inline PageFit scan_char(int32_t code) {
  FontRecord* f = fonts.current_font;
  if (!f) [[unlikely]]
    report("! Bad DVI file: no font selected");
  if (f->state == FONT_VIRTUAL) [[unlikely]]
    return scan_virtual_char(code);
  if (expansion_over_limit()) [[unlikely]]
    return PageFit::fits;
  printer_memory.page_chars++;
  CharRecord* r = &f->chars[code];
  // A character already marked costs nothing more.
  if (r->flags & (CHAR_IN_SECTION | CHAR_ON_PAGE)) [[likely]]
    return PageFit::fits;
  return charge_char(r) ? fit_answer() : PageFit::fits;
}

PageFit scan_font_select(int32_t k) {
  FontRecord* f = lookup_font(k);
  if (!f) {
    printf("Font number %d not found\n", k);
    report("! no font selected");
  }
  return charge_font(f) ? fit_answer() : PageFit::fits;
}

// Hands a special's text to the first pass of the special interpreter.
void prescan_special(const DviCommand& command, bool page_printed) {
  int32_t length = read_parameter(command);
  char* text = read_special_text(length, false);
  predospecial(text, length, page_printed);
}

// The commands that make most of a page, read straight from the block
// outside packets with the reading place and the page's character count
// kept in registers: characters of a non-virtual current font that are
// marked already, moves, push, pop and no-ops, and the selection of a font
// the section has charged. It stops before any other command (and near
// the block's end), which the general loop then reads.
void scan_marked_run() {
  const uint8_t* p = dvi_input.next;
  const uint8_t* const limit = dvi_input.limit;
  FontRecord* font = fonts.current_font;
  const CharRecord* chars = font != nullptr && font->state != FONT_VIRTUAL ? font->chars : nullptr;
  int64_t count = 0;
  // Every command read here is at most 5 bytes long.
  while (limit - p >= 5) {
    uint32_t c = *p;
    if (c < DVI_SET1) {
      if (chars == nullptr || (chars[c].flags & (CHAR_IN_SECTION | CHAR_ON_PAGE)) == 0) break;
      count++;
      p++;
    } else if (c >= DVI_PUSH && c < DVI_FNT_NUM_0) {
      p += motion_command_length(c);
    } else if (c >= DVI_FNT_NUM_0 && c < DVI_FNT_NUM_0 + 64) {
      FontRecord* f = fonts.dvi_font_table[c - DVI_FNT_NUM_0];
      // A font to load or to charge goes the general way.
      if (f == nullptr || f->section_font_number == 0 || f->state == FONT_DEFINED ||
          f->state == FONT_PRESCANNED)
        break;
      fonts.current_font = f;
      chars = f->state != FONT_VIRTUAL ? f->chars : nullptr;
      p++;
    } else if (c == DVI_NOP) {
      p++;
    } else {
      break;
    }
  }
  dvi_input.next = p;
  printer_memory.page_chars += count;
}

// The length of a command an unwanted page keeps nothing of (characters
// set2 to set4 and put2 to put4 aside, which no page may hold), whose
// code is `c`: 0 for any other command.
inline int32_t unkept_command_length(uint32_t c) {
  if (c < DVI_SET1) return 1;
  if (c >= DVI_FNT_NUM_0 && c < DVI_FNT1) return 1;
  if (c >= DVI_FNT1 && c < DVI_XXX1) return static_cast<int32_t>(c - DVI_FNT1) + 2;
  if (c == DVI_SET1 || c == DVI_PUT1) return 2;
  return motion_command_length(c);
}

}  // namespace

void pass_unkept_commands() {
  if (dvi_reader.packet.pos) return;
  const uint8_t* p = dvi_input.next;
  const uint8_t* const limit = dvi_input.limit;
  // Every command passed here is at most 9 bytes long.
  while (limit - p >= 9) {
    int32_t n = unkept_command_length(*p);
    if (n == 0) break;
    p += n;
  }
  dvi_input.next = p;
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
    case DviKind::set_rule:
    case DviKind::put_rule:
      // Past the limit the reading is back in the file: nothing to skip.
      if (!expansion_over_limit()) skip_bytes(command.bytes);
      break;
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
  if (page_walk.first_page_position < 0) page_walk.first_page_position = dvi_file_position();
  printer_memory.page_chars = 0;
  if (debugging(D_PAGES)) fprintf(stderr, "Scanning page %ld\n", static_cast<long>(page_walk.page_count0));
  reset_reader();
  restore_page_colors(static_cast<int32_t>(dvi_file_position()), page_walk.page_count0, 0);
  for (bool done = false; !done;) {
    if (!dvi_reader.packet.pos) scan_marked_run();
    int32_t c = read_byte();
    // set_char_0 to set_char_127 go straight to the character; outside
    // packets the moves, push and pop (most other commands of a page) are
    // passed over by their codes, without the command table.
    PageFit fit;
    if (c < 128) [[likely]] {
      fit = scan_char(c);
    } else if (c >= DVI_PUSH && c < DVI_FNT_NUM_0 && !dvi_reader.packet.pos) [[likely]] {
      skip_bytes(motion_command_length(static_cast<uint32_t>(c)) - 1);
      continue;
    } else {
      fit = scan_command(c, done);
    }
    if (fit == PageFit::starts_next_section) {
      leave_all_packets();
      return PageFit::starts_next_section;
    }
  }
  if (printer_memory.vm_left > printer_memory.page_chars) return PageFit::fits;
  if (page_walk.pages_in_section > 0) return PageFit::starts_next_section;
  fprintf(stderr, "Page %ld may be too complex to print\n", static_cast<long>(page_walk.page_count0));
  return PageFit::too_complex;
}

void skip_page() {
  if (debugging(D_PAGES)) fprintf(stderr, "Skipping page %ld\n", static_cast<long>(page_walk.page_count0));
  reset_reader();
  restore_page_colors(static_cast<int32_t>(dvi_file_position()), page_walk.page_count0, 0);
  for (;;) {
    pass_unkept_commands();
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
