// The preamble, the search for the first page wanted, and the walk that
// gathers the selected pages into sections fitting the memory budget.
#include "dvi/sections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/budget.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/convert.h"
#include "dvi/bbox.h"
#include "dvi/interpret.h"
#include "dvi/reader.h"
#include "dvi/scan.h"
#include "fonts/charges.h"
#include "fonts/records.h"
#include "output/document.h"

PageWalk page_walk;
DviJob dvi_job;

static void set_magnification(int32_t dvi_mag) {
  dvi_units.magnification = settings.magnification;
  if (settings.mag_mode > 0) return;  // -x: the option's value stands
  // The file's own value is used: 0 or less would size every font and
  // length 0 or mirrored.
  if (dvi_mag <= 0) report("! Bad DVI file: magnification not positive");
  if (settings.mag_mode < 0) {
    // -y scales the file's value, rounded, held between 1 and the 32-bit
    // limit (a product that rounds to 0 would size every font 0).
    int64_t scaled = (int64_t{settings.magnification} * dvi_mag + 500) / 1000;
    dvi_units.magnification = static_cast<int32_t>(std::clamp<int64_t>(scaled, 1, INT32_MAX));
    return;
  }
  dvi_units.magnification = dvi_mag;
}

void read_preamble() {
  if (read_byte() != DVI_PRE) report("! Bad DVI file: first byte not preamble");
  if (read_byte() != 2) report("! Bad DVI file: id byte not 2");
  double num = read_quad();
  double den = read_quad();
  // Units of 0 or less would make every length 0, infinite or mirrored.
  if (num <= 0) report("! Bad DVI file: numerator not positive");
  if (den <= 0) report("! Bad DVI file: denominator not positive");
  set_magnification(read_quad());
  double mag = dvi_units.magnification;
  dvi_units.dvi_to_pixels = num * settings.hres * mag / (den * 254000000.0);
  dvi_units.dvi_to_pixels_v = num * settings.vres * mag / (den * 254000000.0);
  dvi_units.fix_to_dvi = den / 7227.0 / 1048576.0 * (25400000.0 / num);
  dvi_units.size_tolerance =
      truncate_to_int32(std::trunc(settings.hres / (72270.0 * dvi_units.dvi_to_pixels)) + 1);

  int32_t k = read_byte();
  if (page_walk.prescanning) {
    skip_bytes(k);
    return;
  }
  for (int32_t i = 0; i < k; i++) page_walk.dvi_comment[i] = static_cast<char>(read_byte());
  page_walk.dvi_comment[k] = 0;
  if (!settings.quiet) {
    std::string comment = shown_text(page_walk.dvi_comment, static_cast<size_t>(k));
    fprintf(stderr, "'%s' -> %s\n", comment.c_str(), shown_text(document_job.output_name).c_str());
  }
}

bool in_page_ranges(int32_t n) {
  for (PageRange* r = settings.page_ranges; r; r = r->next)
    if (r->low <= n && n <= r->high) return true;
  return false;
}

bool page_wanted(int32_t count0) {
  bool odd = (count0 & 1) != 0;
  if (settings.even_pages_only && odd) return false;
  if (settings.odd_pages_only && !odd) return false;
  if (settings.page_ranges_given && !in_page_ranges(count0)) return false;
  return true;
}

namespace {

// Page counting shared by the search for the first page and the walk.
struct PageCounter {
  int32_t ordinal = 0;         // pages met so far
  int32_t first_seen = -1;     // occurrences of first_page so far
  int32_t last_seen = -1;      // occurrences of last_page so far
  long position = 0;           // after the bop byte of the current page
};

int32_t page_number(const PageCounter& counter) {
  return settings.absolute_page_numbers ? counter.ordinal : page_walk.page_count0;
}

// Called right after a bop byte was read.
void note_bop(PageCounter& counter) {
  counter.position = dvi_file_position();
  if (debugging(D_PAGES)) fprintf(stderr, "bop at %ld\n", counter.position);
}

void expect_bop(int32_t c) {
  if (c != DVI_BOP) report("! Bad DVI file: expected bop");
}

// Finds the first page that starts the output, leaving the file after
// its \count0.
void find_first_page(PageCounter& counter) {
  bool awaiting = settings.first_page_given;
  for (;;) {
    int32_t c = next_command();
    if (c == DVI_POST) report("! End of document before first specified page");
    expect_bop(c);
    note_bop(counter);
    page_walk.page_count0 = read_quad();
    counter.ordinal++;
    int32_t number = page_number(counter);
    if (awaiting && number == settings.first_page) counter.first_seen++;
    if (settings.last_page_given && number == settings.last_page) counter.last_seen++;
    if (awaiting && number == settings.first_page && counter.first_seen == settings.first_page_seq)
      awaiting = false;
    if (awaiting || !page_wanted(page_walk.page_count0)) {
      skip_bytes(bop_bytes_after_count0);
      skip_page();
      continue;
    }
    // This page is counted again when the walk places it.
    if (settings.last_page_given && number == settings.last_page) counter.last_seen--;
    return;
  }
}

void clear_section_marks() {
  for (FontRecord* f = fonts.font_list; f; f = f->next) {
    f->section_font_number = 0;
    if (f->state != FONT_LOADED) continue;
    for (CharRecord& ch : f->chars) ch.flags &= CHAR_KEEP_BITS;
  }
  page_marks.marks.clear();
}

// The page was accepted: its marks become the section's.
void accept_page_marks() {
  for (FontRecord* f = fonts.font_list; f; f = f->next)
    if (f->state == FONT_LOADED && (f->figure_marks & FIGURE_ON_PAGE)) f->figure_marks = FIGURE_IN_SECTION;
  for (const PageMark& m : page_marks.marks) {
    CharRecord& ch = *m.record;
    if (m.font->state == FONT_LOADED && (ch.flags & CHAR_ON_PAGE))
      ch.flags = (ch.flags & CHAR_KEEP_BITS) | CHAR_IN_SECTION;
  }
  page_marks.marks.clear();
}

bool in_section(const FontRecord* f) {
  return f->state == FONT_LOADED && f->section_font_number != 0;
}

void record_section(int32_t start, int32_t pages, int32_t memory_used) {
  dvi_job.total_pages += pages;
  int32_t count = 0;
  for (FontRecord* f = fonts.font_list; f; f = f->next)
    if (in_section(f)) count++;
  Section* s = static_cast<Section*>(
      allocate(static_cast<int32_t>(sizeof(Section) + (count + 1) * sizeof(SectionFont))));
  s->start = start;
  s->next = nullptr;
  s->page_count = pages;
  s->fonts = reinterpret_cast<SectionFont*>(s + 1);
  SectionFont* e = s->fonts;
  for (FontRecord* f = fonts.font_list; f; f = f->next) {
    if (!in_section(f)) continue;
    e->font = f;
    e->figure_flag = f->figure_marks & FIGURE_IN_SECTION;
    f->figure_marks = 0;
    memset(e->char_bits, 0, sizeof e->char_bits);
    for (int c = 0; c < 256; c++)
      if (f->chars[c].flags & CHAR_IN_SECTION)
        e->char_bits[c >> 4] = static_cast<uint16_t>(e->char_bits[c >> 4] | (0x8000u >> (c & 15)));
    e++;
  }
  e->font = nullptr;
  e->figure_flag = 0;
  memset(e->char_bits, 0, sizeof e->char_bits);

  if (settings.reverse_order || !dvi_job.section_list) {
    if (settings.reverse_order) s->next = dvi_job.section_list;
    dvi_job.section_list = s;
  } else {
    Section* tail = dvi_job.section_list;
    while (tail->next) tail = tail->next;
    tail->next = s;
  }
  if (debugging(D_PAGES))
    fprintf(stderr, "Have a section: %ld pages at %ld fontmem %ld\n", static_cast<long>(pages),
            static_cast<long>(start), static_cast<long>(memory_used));
}

// Reads the next page's bop and parameters; false at post.
bool next_page(PageCounter& counter) {
  int32_t c = next_command();
  if (c == DVI_POST) return false;
  expect_bop(c);
  note_bop(counter);
  page_walk.page_count0 = read_quad();
  skip_bytes(bop_bytes_after_count0);
  return true;
}

}  // namespace

void build_sections() {
  read_preamble();
  PageCounter counter;
  find_first_page(counter);
  bool at_post = false;
  int32_t memory_used = 0;
  page_walk.pages_left = settings.max_pages;
  while (page_walk.pages_left > 0 && !at_post) {
    clear_section_marks();
    // Header costs may have taken swmem far below zero.
    int64_t usable = int64_t{printer_memory.swmem} - 30000;
    if (usable <= 1000) report("! Too little VM in printer");
    printer_memory.vm_left = static_cast<int32_t>(usable);
    page_walk.pages_in_section = 0;
    seek_dvi_file(counter.position);
    page_walk.page_count0 = read_quad();
    skip_bytes(bop_bytes_after_count0);
    int32_t start = static_cast<int32_t>(counter.position);

    while (page_walk.pages_left > 0) {
      PageFit answer = PageFit::fits;
      if (!page_wanted(page_walk.page_count0)) {
        skip_page();
      } else {
        answer = scan_page();
        if (answer == PageFit::starts_next_section) break;
        page_walk.pages_in_section++;
        page_walk.pages_left--;
      }
      memory_used = printer_memory.swmem - printer_memory.vm_left - 30000;
      int32_t number = page_number(counter);
      counter.ordinal++;
      if (settings.last_page_given && number == settings.last_page &&
          ++counter.last_seen == settings.last_page_seq)
        page_walk.pages_left = -1;
      if (settings.reverse_order) start = static_cast<int32_t>(counter.position);
      accept_page_marks();
      if (!next_page(counter)) {
        at_post = true;
        break;
      }
      if (answer == PageFit::too_complex) break;
      if (settings.max_section_pages != 0 &&
          page_walk.pages_in_section >= settings.max_section_pages)
        break;
    }
    if (page_walk.pages_in_section > 0)
      record_section(start, page_walk.pages_in_section, memory_used);
  }
  // The default limit stopped the walk with pages still to come: the
  // document is cut short, which the user must hear of.
  if (!at_post && page_walk.pages_left == 0 && !settings.max_pages_given)
    reportf("Stopped after %ld pages, the default page limit; -n sets another",
            static_cast<long>(settings.max_pages));
}

void reset_dvi_state() {
  if (dvi_job.dvi_file != nullptr && dvi_job.dvi_file != stdin) fclose(dvi_job.dvi_file);
  dvi_job = DviJob{};
  page_walk = PageWalk{};
  dvi_reader = DviReader{};
  release_long_special();
  dvi_input = DviInput{};
  page_state = PageState{};
  reset_extent_walk();
}
