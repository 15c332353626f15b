// The conserve-memory prescan (-a). Before the section walk the selected
// pages are read once, with the walk's own page selection, to mark the
// characters of each bitmap font they use; such fonts stay unloaded in
// state 3 and the PK loader later keeps the rasters of marked characters
// only. Resident and virtual fonts are loaded as they are met, since a
// virtual font's packets name the fonts whose characters must be marked.
// The prescan writes nothing, charges no memory and records no page state:
// specials are read and passed over (they take effect in the walk).
#include "dvi/prescan.h"

#include <cstdio>

#include "base/messages.h"
#include "base/settings.h"
#include "dvi/reader.h"
#include "dvi/scan.h"
#include "dvi/sections.h"
#include "fonts/records.h"
#include "fonts/resident.h"
#include "fonts/virtual.h"

namespace {

// Occurrence counters of the first and last page and the pages met, apart
// from the walk's; the settings themselves are not changed.
struct PrescanCounter {
  int32_t ordinal = 0;
  int32_t first_seen = -1;
  int32_t last_seen = -1;
  int32_t pages_left = 0;  // copy of max_pages
};

int32_t page_number(const PrescanCounter& c) {
  return settings.absolute_page_numbers ? c.ordinal : page_walk.page_count0;
}

void prescan_font(FontRecord* f) {
  fonts.current_font = f;
  if (f->state != FONT_DEFINED) return;
  if (refuse_insecure_font(f)) return;
  if (make_resident(f)) return;
  if (load_virtual_font(f)) return;
  for (CharRecord& ch : f->chars) ch.flags = 0;
  f->state = FONT_PRESCANNED;
}

void prescan_char(int32_t code) {
  FontRecord* f = fonts.current_font;
  if (f == nullptr) report("! Bad DVI file: no font selected");
  if (f->state == FONT_VIRTUAL) {
    if (left_out_virtual(f->chars[code])) return;
    FontRecord* first = enter_virtual_char(f->chars[code]);
    if (first != nullptr) prescan_font(first);
  } else if (expansion_over_limit()) {
    return;
  } else if (f->state == FONT_PRESCANNED) {
    f->chars[code].flags = CHAR_PRESENT;
  }
}

void prescan_select(int32_t k) {
  FontRecord* f = lookup_font(k);
  if (f == nullptr) report("! no font selected");
  prescan_font(f);
}

// A special's text is read (so that a bad length is met as in the walk)
// and dropped.
void pass_special(const DviCommand& command) {
  int32_t length = read_parameter(command);
  read_special_text(length, false);
}

// One command of a page; true at the page's own eop. Pages not `wanted`
// only register their font definitions.
bool prescan_command(int32_t c, bool wanted) {
  const DviCommand& command = dvi_command(c);
  switch (command.kind) {
    case DviKind::set_char:
    case DviKind::put_char: {
      const int32_t code = read_parameter(command);
      if (wanted) prescan_char(code);
      break;
    }
    case DviKind::font: {
      const int32_t k = read_parameter(command);
      if (wanted) prescan_select(k);
      break;
    }
    case DviKind::special: pass_special(command); break;
    case DviKind::font_def: define_font(command.bytes); break;
    case DviKind::set_rule:
    case DviKind::put_rule:
      // Past the limit the reading is back in the file: nothing to skip.
      if (!expansion_over_limit()) skip_bytes(command.bytes);
      break;
    case DviKind::eop:
      if (dvi_reader.virtual_depth == 0) return true;
      pop_virtual();
      break;
    default:
      // Rules and moves are passed over; no-ops, push and pop have no bytes.
      if (outside_page(command.kind))
        reportf("! DVI file contains unexpected command (%d)", static_cast<int>(c));
      skip_bytes(command.bytes);
  }
  return false;
}

// The commands that make most of a wanted page, read straight from the
// block outside packets: characters of a non-virtual current font (marked
// when the font waits for its load), moves, rules, push, pop, no-ops and
// the selection of a font met before. It stops before any other command
// and near the block's end.
void prescan_plain_commands() {
  if (dvi_reader.packet.pos) return;
  const uint8_t* p = dvi_input.next;
  const uint8_t* const limit = dvi_input.limit;
  FontRecord* font = fonts.current_font;
  // Every command read here is at most 9 bytes long.
  while (limit - p >= 9) {
    uint32_t c = *p;
    if (c < DVI_SET1) {
      if (font == nullptr || font->state == FONT_VIRTUAL) break;
      if (font->state == FONT_PRESCANNED) font->chars[c].flags = CHAR_PRESENT;
      p++;
    } else if (c >= DVI_FNT_NUM_0 && c < DVI_FNT_NUM_0 + 64) {
      FontRecord* f = fonts.dvi_font_table[c - DVI_FNT_NUM_0];
      if (f == nullptr || f->state == FONT_DEFINED) break;
      font = fonts.current_font = f;
      p++;
    } else {
      int32_t n = motion_command_length(c);
      if (n == 0) break;
      p += n;
    }
  }
  dvi_input.next = p;
}

void read_page(bool wanted) {
  reset_reader();
  for (;;) {
    if (wanted)
      prescan_plain_commands();
    else
      pass_unkept_commands();
    if (prescan_command(read_byte(), wanted)) return;
  }
}

// A page that is not wanted, shown with -d 8 as the walk shows it.
void pass_page() {
  if (debugging(D_PAGES))
    std::fprintf(stderr, "Skipping page %ld\n", static_cast<long>(page_walk.page_count0));
  read_page(false);
}

void prescan_page() {
  if (debugging(D_PAGES))
    std::fprintf(stderr, "PPrescanning page %ld\n", static_cast<long>(page_walk.page_count0));
  read_page(true);
}

// Reads a bop's \count0 and counts the page; false at post.
bool next_bop(PrescanCounter& counter) {
  const int32_t c = next_command();
  if (c == DVI_POST) return false;
  if (c != DVI_BOP) report("! Bad DVI file: expected bop");
  page_walk.page_count0 = read_quad();
  counter.ordinal++;
  return true;
}

// Passes the pages before the first one wanted, as the walk does; leaves
// the file after that page's \count0.
void find_first_page(PrescanCounter& counter) {
  bool awaiting = settings.first_page_given;
  for (;;) {
    if (!next_bop(counter)) report("! End of document before first specified page");
    const int32_t number = page_number(counter);
    if (awaiting && number == settings.first_page) counter.first_seen++;
    if (settings.last_page_given && number == settings.last_page) counter.last_seen++;
    if (awaiting && number == settings.first_page && counter.first_seen == settings.first_page_seq)
      awaiting = false;
    if (awaiting || !page_wanted(page_walk.page_count0)) {
      skip_bytes(bop_bytes_after_count0);
      pass_page();
      continue;
    }
    // The walk below counts this page again.
    if (settings.last_page_given && number == settings.last_page) counter.last_seen--;
    return;
  }
}

}  // namespace

void conserve_memory_prescan() {
  page_walk.prescanning = true;
  read_preamble();
  PrescanCounter counter;
  counter.pages_left = settings.max_pages;
  find_first_page(counter);
  skip_bytes(bop_bytes_after_count0);
  while (counter.pages_left > 0) {
    if (page_wanted(page_walk.page_count0)) {
      prescan_page();
      counter.pages_left--;
    } else {
      pass_page();
    }
    const int32_t number = page_number(counter);
    if (settings.last_page_given && number == settings.last_page &&
        ++counter.last_seen == settings.last_page_seq)
      counter.pages_left = -1;
    if (!next_bop(counter)) break;
    skip_bytes(bop_bytes_after_count0);
  }
  seek_dvi_file(0);
  page_walk.prescanning = false;
}
