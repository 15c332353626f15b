// Draws one DVI page into a bitmap the way kolmo's page interpreter places
// things: DVI positions kept beside whole-pixel positions, small moves
// rounded one by one within Maxdrift of the exact position, rules rounded
// up, characters stamped from their rasters at their reference points.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "bitmap.h"
#include "dvi_bytes.h"
#include "glyph_fonts.h"

struct PageSettings {
  int maxdrift_h = 3, maxdrift_v = 3;
  int32_t offset_h = 0, offset_v = 0;  // scaled points, from -O
  long origin_x = 300, origin_y = 300;  // device pixel of the DVI origin (one inch in)
  // When set, every character drawn from a raster is appended here, with
  // its font, in the order the page sets it.
  std::vector<std::pair<const RefFont*, uint32_t>>* chars_drawn = nullptr;
};

struct FontTable {
  std::vector<RefFont*> fonts;       // owned; freed by the caller at exit
  std::map<int32_t, RefFont*> by_number;
};

// Reads a font definition whose command byte (243..246) was just read and
// adds it unless its number is already defined.
void define_font(DviBytes& dvi, int command, FontTable& table, const FontPlaces& places,
                 const Units& units);
// Interprets from just after a bop's parameters to its eop.
void draw_page(DviBytes& dvi, const FontTable& table, const Units& units,
               const PageSettings& settings, Bitmap& page);
// Passes over a page (from after its bop parameters to its eop), defining
// the fonts defined inside it.
void skip_page(DviBytes& dvi, FontTable& table, const FontPlaces& places, const Units& units);
