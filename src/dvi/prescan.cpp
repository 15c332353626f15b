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
#include "config/resident_map.h"
#include "driver/run.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "fonts/records.h"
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

bool is_move(int32_t c) { return c >= 143 && c <= 170; }

// Parameter bytes of the moves right1..z4 (codes 143..170); 0 for w0..z0.
int32_t move_bytes(int32_t c) {
  if (c <= 146) return c - 142;  // right
  if (c <= 151) return c - 147;  // w
  if (c <= 156) return c - 152;  // x
  if (c <= 160) return c - 156;  // down
  if (c <= 165) return c - 161;  // y
  return c - 166;                // z
}

void prescan_font(FontRecord* f) {
  fonts.current_font = f;
  if (f->state != FONT_DEFINED) return;
  if (make_resident(f)) return;
  if (load_virtual_font(f)) return;
  for (CharRecord& ch : f->chars) ch.flags = 0;
  f->state = FONT_PRESCANNED;
}

void prescan_char(int32_t code) {
  FontRecord* f = fonts.current_font;
  if (f == nullptr) report("! Bad DVI file: no font selected");
  if (f->state == FONT_VIRTUAL) {
    push_virtual();
    const uint8_t* packet = f->chars[code].packet;
    if (packet == nullptr)
      report("! a non-existent virtual char is being used; check vf/tfm files");
    enter_packet(packet);
    dvi_reader.fonts_in_force = f->local_fonts;
    if (f->local_fonts != nullptr)
      prescan_font(f->local_fonts->font);
    else
      fonts.current_font = nullptr;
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
void pass_special(int32_t c) {
  const int32_t length = read_special_length(c - DVI_XXX1 + 1);
  read_special_text(length, "predospecial");
}

// Reads one page up to its eop; `wanted` pages mark what they set, the
// others only register their font definitions.
void read_page(bool wanted) {
  fonts.current_font = nullptr;
  dvi_reader.packet_pos = dvi_reader.packet_end = nullptr;
  dvi_reader.fonts_in_force = nullptr;
  dvi_reader.virtual_depth = 0;
  for (;;) {
    const int32_t c = read_byte();
    if (c < DVI_SET1 || c == DVI_SET1 || c == DVI_PUT1) {
      const int32_t code = c < DVI_SET1 ? c : read_byte();
      if (wanted) prescan_char(code);
    } else if (c == DVI_SET_RULE || c == DVI_PUT_RULE) {
      skip_bytes(8);
    } else if (is_move(c)) {
      skip_bytes(move_bytes(c));
    } else if (c == DVI_NOP || c == DVI_PUSH || c == DVI_POP) {
    } else if (c >= DVI_FNT_NUM_0 && c < DVI_FNT1) {
      if (wanted) prescan_select(c - DVI_FNT_NUM_0);
    } else if (c >= DVI_FNT1 && c < DVI_FNT1 + 4) {
      const int32_t k = read_unsigned(c - DVI_FNT1 + 1);
      if (wanted) prescan_select(k);
    } else if (c >= DVI_XXX1 && c < DVI_XXX1 + 4) {
      pass_special(c);
    } else if (c >= DVI_FNT_DEF1 && c < DVI_FNT_DEF1 + 4) {
      define_font(c - DVI_FNT_DEF1 + 1);
    } else if (c == DVI_EOP) {
      if (dvi_reader.virtual_depth == 0) return;
      pop_virtual();
    } else {
      reportf("! DVI file contains unexpected command (%d)", static_cast<int>(c));
    }
  }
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
      skip_bytes(40);
      read_page(false);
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
  skip_bytes(40);
  while (counter.pages_left > 0) {
    if (page_wanted(page_walk.page_count0)) {
      prescan_page();
      counter.pages_left--;
    } else {
      read_page(false);
    }
    const int32_t number = page_number(counter);
    if (settings.last_page_given && number == settings.last_page &&
        ++counter.last_seen == settings.last_page_seq)
      counter.pages_left = -1;
    if (!next_bop(counter)) break;
    skip_bytes(40);
  }
  std::fseek(run.dvi_file, 0, SEEK_SET);
  page_walk.prescanning = false;
}
