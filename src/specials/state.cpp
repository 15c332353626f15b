// The specials' run state back to its start.
#include "specials/figure_fonts.h"
#include "specials/figure_names.h"
#include "specials/colour.h"
#include "specials/dispatch.h"
#include "specials/drawPS.h"
#include "specials/em.h"
#include "specials/figures.h"
#include "specials/images.h"
#include "specials/keywords.h"
#include "specials/requests.h"
#include "specials/specials.h"

// Puts fresh default values over the state objects the special handlers share, so that a new run
// starts with, for instance, 20 error messages left and an empty list of "!" texts.
void reset_special_state() {
  keyword_parse = KeywordParse{};
  special_errors = SpecialErrors{};
  // Closed first: the assignment after it overwrites the pointer.
  if (figure_font_tables.scan_file != nullptr) fclose(figure_font_tables.scan_file);
  figure_font_tables = FigureFontTables{};
  fill_hex_table();
  figure = FigureState{};
  defspecials = DefSpecials{};
  special_pass = SpecialPass{};
  init_colors();
  tpic = TpicState{};
  em = EmState{};
  reset_em_graph_state();
  em_graph_document = EmGraphDocument{};
  figure_names = FigureNames{};
}
