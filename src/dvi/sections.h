// The preamble's units, page selection and the division of the selected
// pages into sections that fit the printer's memory budget. The preamble
// sets the conversion values `dvi_units` (declared with the font records).
#pragma once
#include <cstdint>

struct FontRecord;

struct SectionFont {
  FontRecord* font;      // a loaded font (state 1) used in the section
  int16_t figure_flag;   // 2 when an included figure of the section needs it
  uint16_t char_bits[16];  // character 16 j + k: bit (0x8000 >> k) of word j
};

struct Section {
  int32_t start;         // position after the bop byte of the first page in output order
  Section* next;         // next in output order
  int16_t page_count;    // pages placed (skipped pages not counted)
  SectionFont* fonts;    // ended by an entry whose font is null; same allocation
};

// State of the walk over the pages.
struct PageWalk {
  int32_t page_count0 = 0;         // \count0 of the page being handled
  int32_t vm_left = 0;             // printer memory still free in the section
  int32_t page_chars = 0;          // characters set on the page being scanned
  int32_t pages_in_section = 0;
  long first_page_position = -1;   // first page scanned for output; -1 until then
  bool prescanning = false;
  char dvi_comment[256] = {};      // the preamble comment, terminated
};
extern PageWalk page_walk;

void read_preamble();
bool in_page_ranges(int32_t n);
// Odd/even and range selection by \count0.
bool page_wanted(int32_t count0);
void build_sections();
