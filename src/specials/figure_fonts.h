// Fonts used inside included figures ("%*Font:" comments): their download
// and their registration with fstore in the setup.
#pragma once
#include <cstdint>

// Hexadecimal digit values for the font comments of figures, and the count
// of such fonts.
struct FigureFontTables {
  uint8_t hex_value[256];
  int16_t figure_font_count;
};
extern FigureFontTables figure_font_tables;
void fill_hex_table();

// The setup's definitions of the fonts of included figures.
void emit_fstore();
