// Bounding box of an EPSF page (-E): the page's DVI commands are read a
// second time by a small walker that widens a box, in DVI units, by every
// character (TFM heights, depths and the font's slant) and every rule.
// Specials, and so included figures, do not count.
#pragma once
#include <cstdint>

#include "dvi/position.h"

struct FontRecord;

// Extent of one character relative to its reference point, in DVI units.
struct ExtentEntry {
  int32_t left;
  int32_t depth;  // stored negated: the lowest point below the baseline, as -depth
  int32_t right;
  int32_t height;
};

struct ExtentWalk {
  int32_t min_h = 1000000000;
  int32_t max_h = -1000000000;
  int32_t min_v = 1000000000;
  int32_t max_v = -1000000000;
  DviRegisters regs;
  PositionStack stack;  // the pixel fields stay 0
  const ExtentEntry* metrics = nullptr;  // the current font's table
  FontRecord* font = nullptr;            // the current font
};
extern ExtentWalk extent_walk;
// Forgets the walk and the metric tables of the fonts it has met.
void reset_extent_walk();

// The box text "llx lly urx ury" in PostScript points, in the string pool's
// free space (not kept): used at once by the caller.
const char* compute_epsf_bbox();
// Starts a walk: an empty box, registers at h, v (DVI units), no font.
void start_extent_walk(int32_t h, int32_t v);
// Reads the DVI file from its current position up to and including eop.
void walk_page_extent();
// The extent table of the font bound to DVI font number n, made on first
// use and kept for the run.
const ExtentEntry* load_extent_metrics(int32_t n);
// The box text for the walked extent, given the DVI preamble's num, den and
// the magnification in force, and the page height in PostScript points.
void format_epsf_bbox(char* buffer, int size, double num, double den, double mag,
                      double page_height);
