// Fonts used inside included figures ("%*Font:" comments): their download
// and their registration with fstore in the setup.
#pragma once
#include <cstdio>
#include <cstdint>

struct FontRecord;

constexpr int16_t figure_font_room = 100;

// Hexadecimal digit values for the font comments of figures, and the table
// of the fonts figures declared: one entry per name and area, the first
// record of a chain (one record per size, linked by figure_next, newest
// first), in the order the names were met.
struct FigureFontTables {
  uint8_t hex_value[256];
  int16_t figure_font_count;
  FontRecord* figure_font_table[figure_font_room];
  FILE* scan_file = nullptr;  // the figure being scanned; a fatal error leaves it open
};
extern FigureFontTables figure_font_tables;
void fill_hex_table();

// Reads the "%*Font:" comments at the head of the figure and charges the
// fonts they name to the page being scanned.
void scan_figure_fonts(const char* name);

// The setup's definitions of the fonts of included figures.
void emit_fstore();

// Pieces of the scan, exposed for tests. The text is the rest of a
// "%*Font:" line (it is cut into words in place), of a "%%VMusage:" line, or
// a character usage table.
void parse_font_comment(char* text);
int32_t parse_vm_usage(const char* text);
void add_figure_font(FontRecord* font);
void mark_figure_chars(FontRecord* font, char* table);
// DVI units per PostScript point for the sizes figures give.
double figure_size_factor();
