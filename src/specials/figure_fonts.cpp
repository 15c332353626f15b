// Fonts used inside included figures. Until figures are scanned for their
// fonts there are none to register.
#include "specials/figure_fonts.h"

#include <cstring>

FigureFontTables figure_font_tables;

void fill_hex_table() {
  memset(figure_font_tables.hex_value, 0, sizeof figure_font_tables.hex_value);
  const char* upper = "0123456789ABCDEF";
  for (int i = 0; i < 16; i++) figure_font_tables.hex_value[static_cast<uint8_t>(upper[i])] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; i++) figure_font_tables.hex_value[static_cast<uint8_t>('a' + i)] = static_cast<uint8_t>(10 + i);
  figure_font_tables.figure_font_count = 0;
}

void emit_fstore() {}
