// No-op call sites of features that are not built yet (see pending.h), and
// the few tables the run sequence initialises for them.
#include "driver/pending.h"

#include <cstring>

#include "config/config.h"

PendingHeaders pending_headers;
FigureFontTables figure_font_tables;

void reset_color_state() {}
void open_font_libraries() {}
void conserve_memory_prescan() {}
bool close_font_job_file() { return false; }

void fill_hex_table() {
  memset(figure_font_tables.hex_value, 0, sizeof figure_font_tables.hex_value);
  const char* upper = "0123456789ABCDEF";
  for (int i = 0; i < 16; i++) figure_font_tables.hex_value[static_cast<uint8_t>(upper[i])] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; i++) figure_font_tables.hex_value[static_cast<uint8_t>('a' + i)] = static_cast<uint8_t>(10 + i);
  figure_font_tables.figure_font_count = 0;
}
