// Routing of \special texts: the text, with its blanks cut at both ends, is
// given to the handler whose table prefix it begins with (the first that
// fits). kolmo meets every special twice. The scan collects what reaches
// beyond the page (paper, headers, colours, the fonts figures use); the
// output pass writes the special's PostScript where the page stands.
#include "specials/dispatch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/settings.h"
#include "output/headers.h"
#include "specials/colour.h"
#include "specials/drawPS.h"
#include "specials/em.h"
#include "specials/figure_fonts.h"
#include "specials/figure_names.h"
#include "specials/figures.h"
#include "specials/keywords.h"
#include "specials/postscript.h"
#include "specials/requests.h"
#include "specials/specials.h"

SpecialPass special_pass;

namespace {

void ignore_special(char*) {}

// Moves up to `count` characters on, never past the terminator, so a text
// that is only its prefix ("color") leaves an empty argument.
char* advance(char* text, int count) {
  while (count-- > 0 && *text != '\0') text++;
  return text;
}

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// "color push <colour>", "color pop", or a colour that replaces the whole
// stack. Past "push" the scan steps five characters and the output four,
// and both then pass over blanks.
void colour_special(char* text, int output, int push_skip) {
  if (starts_with(text, "push")) {
    push_color(skip_special_blanks(advance(text, push_skip)), output);
  } else if (starts_with(text, "pop")) {
    pop_color(output);
  } else {
    set_color(text, output);
  }
}

void colour_scan(char* text) {
  header_requests.color_pro_needed = true;
  colour_special(skip_special_blanks(text), 0, 5);
}
void colour_output(char* text) { colour_special(skip_special_blanks(text), 1, 4); }
void background_scan(char* text) {
  header_requests.color_pro_needed = true;
  set_background(skip_special_blanks(text));
}

// A figure on a printed page may use fonts of the document; only the
// special's first keyword is looked at.
void figure_font_scan(char* text) {
  if (!special_pass.page_printed) return;
  // Literal PostScript may use a resident font by name.
  if (text[0] == '"' || starts_with(text, "ps:")) {
    scan_text_font_names(text, strlen(text));
    return;
  }
  int index = KEYWORD_UNKNOWN;
  if (next_keyword(text, &index) == nullptr || index != KEYWORD_PSFILE) return;
  std::string name = keyword_parse.value_text;
  scan_figure_font_names(name.c_str());
  scan_figure_fonts(name.c_str());
}

SpecialRow prescan_rows[] = {
    {"landscape", MATCH_PREFIX, 9, false, landscape_special},
    {"papersize", MATCH_PREFIX, 9, false, papersize_special},
    {"xtex:", MATCH_PREFIX, 0, false, ignore_special},
    {"header", MATCH_PREFIX, 6, true, header_special},
    {"background", MATCH_PREFIX, 11, true, background_scan},
    {"color", MATCH_PREFIX, 6, true, colour_scan},
    {"!", MATCH_PREFIX, 1, true, add_defspecial},
    {"", MATCH_PREFIX, 0, true, figure_font_scan},
};

SpecialRow output_rows[] = {
    {"em:", MATCH_PREFIX, 0, false, do_em_special},
    {"xtex:", MATCH_PREFIX, 0, false, ignore_special},
    {"ps:", MATCH_PREFIX, 3, false, ps_special},
    {"landscape", MATCH_PREFIX, 0, false, ignore_special},
    {"header", MATCH_PREFIX, 0, false, ignore_special},
    {"papersize", MATCH_PREFIX, 0, false, ignore_special},
    {"background", MATCH_PREFIX, 0, false, ignore_special},
    {"!", MATCH_PREFIX, 0, false, ignore_special},
    {"color", MATCH_PREFIX, 6, false, colour_output},
    {"pn ", MATCH_PREFIX, 2, false, set_pen_size},
    {"pa ", MATCH_PREFIX, 2, false, add_path_point},
    {"fp", MATCH_EQUAL, 2, false, [](char*) { flushpath(false); }},
    {"ip", MATCH_EQUAL, 2, false, [](char*) { flushpath(true); }},
    {"da ", MATCH_PREFIX, 2, false, [](char* t) { draw_dashed(t, false); }},
    {"dt ", MATCH_PREFIX, 2, false, [](char* t) { draw_dashed(t, true); }},
    {"sp", MATCH_EQUAL, 2, false, draw_spline},
    {"sp ", MATCH_PREFIX, 3, false, draw_spline},
    {"ar ", MATCH_PREFIX, 2, false, [](char* t) { draw_arc(t, false); }},
    {"ia ", MATCH_PREFIX, 2, false, [](char* t) { draw_arc(t, true); }},
    {"sh", MATCH_EQUAL, 2, false, set_shade},
    {"sh ", MATCH_PREFIX, 3, false, set_shade},
    {"wh", MATCH_EQUAL, 2, false, [](char*) { shade_white(); }},
    {"bk", MATCH_EQUAL, 2, false, [](char*) { shade_black(); }},
    {"tx ", MATCH_PREFIX, 3, false, set_texture},
    {"\"", MATCH_PREFIX, 1, false, literal_figure_special},
    {"", MATCH_PREFIX, 0, false, figure_special},
};

bool row_matches(const SpecialRow& row, const char* text) {
  return row.match == MATCH_EQUAL ? strcmp(text, row.prefix) == 0 : starts_with(text, row.prefix);
}

// Strips the blanks from both ends of the text in place; null when the text
// was nothing but blanks.
char* trim_special(char* text, int32_t length) {
  while (length > 0 && is_special_blank(text[length - 1])) length--;
  text[length] = '\0';
  text = skip_special_blanks(text);
  return *text == '\0' ? nullptr : text;
}

}  // namespace

SpecialTable prescan_specials = {prescan_rows, sizeof prescan_rows / sizeof prescan_rows[0]};
SpecialTable output_specials = {output_rows, sizeof output_rows / sizeof output_rows[0]};

const SpecialRow& choose_special(const SpecialTable& table, char* text, char** argument) {
  int16_t last = static_cast<int16_t>(table.count - 1);
  int16_t i = 0;
  while (i < last && !row_matches(table.rows[i], text)) i++;
  *argument = advance(text, table.rows[i].skip);
  return table.rows[i];
}

void predospecial(char* text, int32_t length, bool page_printed) {
  if ((text = trim_special(text, length)) == nullptr) return;
  if (debugging(D_SPECIALS)) fprintf(stderr, "Preprocessing special: %s\n", text);
  special_pass.page_printed = page_printed;
  char* argument = nullptr;
  const SpecialRow& row = choose_special(prescan_specials, text, &argument);
  if (row.needs_special_pro) header_requests.special_pro_needed = true;
  row.handler(argument);
}

void dospecial(char* text, int32_t length) {
  if ((text = trim_special(text, length)) == nullptr) return;
  if (debugging(D_SPECIALS)) fprintf(stderr, "Processing special: %s\n", text);
  char* argument = nullptr;
  choose_special(output_specials, text, &argument).handler(argument);
}
