// Calls of the run sequence into features that are not built yet: resident
// font map, colour, font libraries, conserve-memory prescan, font generation
// job file, global "!" specials, and the header requests of specials and
// included-figure fonts. Each is a no-op in pending.cpp until its feature
// lands and replaces it.
#pragma once
#include <cstdint>

// Resident font map.
void resident_reverse();
void read_font_map(const char* name);
// Colour state at the start of the run.
void reset_color_state();
// Font libraries (.fli) named by fli_path and fli_names.
void open_font_libraries();
// The conserve-memory prescan (-a).
void conserve_memory_prescan();
// Closes the font-generation job file with its final "}" line; true when one
// was open, so the user may be asked to make the fonts now.
bool close_font_job_file();

// Header requests made while the pages were scanned.
struct PendingHeaders {
  bool finclude_pro_needed = false;  // fonts used inside included figures
  bool texps_pro_needed = false;     // a font was made resident
  bool special_pro_needed = false;
  bool color_pro_needed = false;
};
extern PendingHeaders pending_headers;

// Hexadecimal digit values for the font comments of included figures, and
// the count of such fonts.
struct FigureFontTables {
  uint8_t hex_value[256];
  int16_t figure_font_count;
};
extern FigureFontTables figure_font_tables;
void fill_hex_table();
