// The preamble's units, page selection and the division of the selected
// pages into sections that fit the printer's memory budget. The preamble
// sets the conversion values `dvi_units` (declared with the font records).
#pragma once
#include <cstdint>
#include <cstdio>

#include "fonts/records.h"

struct Section {
  int32_t start;         // position after the bop byte of the first page in output order
  Section* next;         // next in output order
  int32_t page_count;    // pages placed (skipped pages not counted)
  SectionFont* fonts;    // ended by an entry whose font is null; same allocation
};

// The DVI file and the sections made of its pages.
struct DviJob {
  FILE* dvi_file = nullptr;
  Section* section_list = nullptr;  // in output order
  int32_t total_pages = 0;          // pages placed in all sections
};
extern DviJob dvi_job;

// State of the walk over the pages.
struct PageWalk {
  int32_t page_count0 = 0;         // \count0 of the page being handled
  int32_t pages_left = 0;          // pages still to place (-n), -1 past the last page (-l)
  int32_t pages_in_section = 0;
  long first_page_position = -1;   // first page scanned for output; -1 until then
  bool prescanning = false;
  char dvi_comment[256] = {};      // the preamble comment, terminated
};
extern PageWalk page_walk;

// Closes the DVI file (never standard input) and puts the DVI floor's
// state (the section plan, the page walk, the reader, the interpreter)
// back to its start.
void reset_dvi_state();

void read_preamble();
bool in_page_ranges(int32_t n);
// Odd/even and range selection by \count0.
bool page_wanted(int32_t count0);
void build_sections();
