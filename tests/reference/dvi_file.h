// The DVI file as a whole: its preamble's units and the pages a run
// selects, found by walking the file in order (font definitions anywhere).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "dvi_bytes.h"
#include "glyph_fonts.h"
#include "interpreter.h"

struct Selection {
  bool odd_only = false, even_only = false;
  bool first_given = false, last_given = false;
  int32_t first_page = 0, last_page = 0;  // \count0 values, first occurrence
  long max_pages = 100000;
  bool ranges_given = false;
  std::vector<std::pair<int32_t, int32_t>> ranges;  // \count0 low..high
};

struct PageInfo {
  size_t start;  // just after the bop parameters
  int32_t count0;
};

// mag_mode 1 replaces the file's magnification by mag, -1 multiplies it by
// mag / 1000, 0 keeps it.
void read_preamble(DviBytes& dvi, int hres, int vres, int mag_mode, int32_t mag, Units& u);
// From after the preamble to post: defines every font, returns the selected pages.
std::vector<PageInfo> collect_pages(DviBytes& dvi, const Selection& s, FontTable& fonts,
                                    const FontPlaces& places, const Units& u);
