// em: specials. Points are the current device position when the special is
// met; lines are written with the path procedures of special.pro, which
// keep the PostScript current point, so no move is written here.
#include "specials/em.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/settings.h"
#include "output/primitives.h"
#include "specials/images.h"
#include "specials/keywords.h"

EmState em;

namespace {

struct EmUnit {
  const char* name;
  float per_inch;
};

// dd and cc as the dimension parser sizes them (70124 and 841489 sp).
const EmUnit em_units[] = {
    {"pt", 72.27f}, {"pc", 6.0225f}, {"in", 1.0f},       {"bp", 72.0f},      {"cm", 2.54f},
    {"mm", 25.4f},  {"dd", 67.5416f}, {"cc", 5.62846f}, {"sp", 4736286.5f},
};

// Widths beyond this many dots are taken for garbage rather than written.
constexpr double widest_line = 1.0e6;

bool em_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char* skip_space(char* p) {
  while (em_space(*p)) p++;
  return p;
}
bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Negative numbers are folded into the table like the others.
int32_t home_index(int16_t number) { return ((number % em_table_size) + em_table_size) % em_table_size; }

// A decimal integer with optional sign; the cursor moves past it. Numbers
// wrap into 16 bits as point numbers are kept.
int16_t read_point_number(char** cursor) {
  char* p = skip_space(*cursor);
  long value = strtol(p, nullptr, 10);
  if (*p == '+' || *p == '-') p++;
  while (*p >= '0' && *p <= '9') p++;
  *cursor = p;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value)));
}

// "%f%2s": a number and a unit of up to two letters; -1.0 when either is
// missing, the unit is unknown or the width is not a sensible size.
double read_width(const char* text) {
  float value = 0;
  char unit[3] = "";
  if (sscanf(text, "%f%2s", &value, unit) < 1) return -1.0;
  double dots = em_width_to_dots(value, unit);
  if (dots == -1.0) return -1.0;
  if (!(dots >= 0 && dots <= widest_line)) return -1.0;
  return dots;
}

void emit_setlinewidth(double dots) {
  char word[40];
  snprintf(word, sizeof word, "%.1f setlinewidth", dots);
  emit_word(word);
}

void make_table() {
  if (em.em_point_table != nullptr) return;
  em.em_point_table = static_cast<EmPoint*>(allocate(em_table_size * static_cast<int32_t>(sizeof(EmPoint))));
  for (int32_t i = 0; i < em_table_size; i++) em.em_point_table[i] = EmPoint{0, 0, 0};
}

// The slot holding the number, or null when it is not on this page.
const EmPoint* find_point(int16_t number) {
  if (em.em_point_table == nullptr || !em.em_points_used) return nullptr;
  int32_t home = home_index(number);
  int32_t i = home;
  do {
    const EmPoint& slot = em.em_point_table[i];
    if (slot.number == 0) return nullptr;
    if (slot.number == number) return &slot;
    i = (i + 1) % em_table_size;
  } while (i != home);
  return nullptr;
}

void em_linewidth(char* cursor) {
  double dots = read_width(skip_space(cursor + 9));
  if (dots == -1.0) {
    report_special_error("Unknown em: special width");
    return;
  }
  emit_setlinewidth(dots);
  if (debugging(D_SPECIALS)) fprintf(stderr, "em special: Linewidth set to %.1f dots\n", dots);
}

void em_moveto() {
  if (debugging(D_SPECIALS))
    fprintf(stderr, "em special: moveto %ld,%ld\n", static_cast<long>(output.cur_h), static_cast<long>(output.cur_v));
  em.em_current_x = output.cur_h;
  em.em_current_y = output.cur_v;
}

void em_lineto() {
  if (debugging(D_SPECIALS))
    fprintf(stderr, "em special: lineto %ld,%ld\n", static_cast<long>(output.cur_h), static_cast<long>(output.cur_v));
  emit_word("np");
  emit_number(em.em_current_x);
  emit_number(em.em_current_y);
  emit_word("a");
  emit_number(output.cur_h);
  emit_number(output.cur_v);
  emit_word("li");
  emit_word("st");
  em.em_current_x = output.cur_h;
  em.em_current_y = output.cur_v;
}

// A number met again on the same page moves its point. When the table is
// full and the limiter no longer ends the run, the point is dropped.
void em_point(char* cursor) {
  make_table();
  char* p = skip_space(cursor + 5);
  int16_t number = read_point_number(&p);
  em.em_points_used = true;
  int32_t home = home_index(number);
  int32_t i = home;
  while (em.em_point_table[i].number != 0 && em.em_point_table[i].number != number) {
    i = (i + 1) % em_table_size;
    if (i == home) {
      report_special_error("!Too many em: special points");
      return;
    }
  }
  em.em_point_table[i] = EmPoint{number, output.cur_h, output.cur_v};
  if (debugging(D_SPECIALS))
    fprintf(stderr, "em special: Point %d is %ld,%ld\n", number, static_cast<long>(output.cur_h),
            static_cast<long>(output.cur_v));
}

// After a point number: an end letter, then white space and one comma.
char* skip_point_end(char* p) {
  if (*p == 'h' || *p == 'v' || *p == 'p') p++;
  p = skip_space(p);
  if (*p == ',') p++;
  return p;
}

// Both points are looked up before anything is written, so that a line
// skipped after the limiter has stopped leaves no half path behind.
void em_line(char* cursor) {
  char* p = skip_space(cursor + 4);
  int16_t from = read_point_number(&p);
  p = skip_point_end(p);
  int16_t to = read_point_number(&p);
  p = skip_point_end(p);
  double width = read_width(p);
  if (debugging(D_SPECIALS)) fprintf(stderr, "em special: Line from point %d to point %d\n", from, to);
  const EmPoint* first = find_point(from);
  const EmPoint* second = find_point(to);
  if (first == nullptr || second == nullptr) {
    report_special_errorf("!em: point %d not defined", first == nullptr ? from : to);
    return;
  }
  emit_word("np");
  if (width != -1.0) {
    if (debugging(D_SPECIALS)) fprintf(stderr, "em special: Linewidth temporarily set to %.1f dots\n", width);
    emit_word("currentlinewidth");
    emit_setlinewidth(width);
  }
  emit_number(first->x);
  emit_number(first->y);
  emit_word("a");
  emit_number(second->x);
  emit_number(second->y);
  emit_word("li");
  emit_word("st");
  // The width saved on the operand stack comes back.
  if (width != -1.0) emit_word("setlinewidth");
}

void em_message(char* cursor) {
  fprintf(stderr, "em message: %s\n", shown_text(cursor + 7).c_str());
}

void report_unknown(const char* text) {
  report_special_errorf("Unknown em: command (%s) in \\special will be ignored",
                        shown_text(text).c_str());
}

bool ends_graph_word(char c) { return c == '\0' || c == ',' || em_space(c); }
char* skip_graph_separators(char* p) {
  while (*p == ',' || em_space(*p)) p++;
  return p;
}

// A file name, then optionally a width and a height, each a number and a
// unit, separated by white space or commas.
void em_graph_special(char* cursor) {
  char* p = skip_space(cursor + 5);
  char* name = p;
  while (!ends_graph_word(*p)) p++;
  char* name_end = p;
  p = skip_graph_separators(p);
  double width = -1.0;
  double height = -1.0;
  if (*p != '\0') {
    width = read_width(p);
    while (!ends_graph_word(*p)) p++;
    p = skip_graph_separators(p);
    if (*p != '\0') {
      height = read_width(p);
      if (height != -1.0) height = height * settings.vres / settings.hres;
    }
  }
  *name_end = '\0';
  if (*name == '\0') {
    image_message("em:graph: no file given\n");
    return;
  }
  include_em_graph(name, width, height);
}

}  // namespace

double em_width_to_dots(double value, const char* unit) {
  for (const EmUnit& u : em_units)
    if (strcmp(unit, u.name) == 0) return settings.hres * value / u.per_inch;
  return -1.0;
}

void clear_em_points() {
  if (em.em_point_table != nullptr && em.em_points_used)
    for (int32_t i = 0; i < em_table_size; i++) em.em_point_table[i].number = 0;
  em.em_points_used = false;
}

void do_em_special(char* text) {
  sync_position();
  char* cursor = skip_space(text + 3);
  if (starts_with(cursor, "linewidth")) em_linewidth(cursor);
  else if (starts_with(cursor, "moveto")) em_moveto();
  else if (starts_with(cursor, "lineto")) em_lineto();
  else if (starts_with(cursor, "point")) em_point(cursor);
  else if (starts_with(cursor, "line")) em_line(cursor);
  else if (starts_with(cursor, "message")) em_message(cursor);
  else if (starts_with(cursor, "graph")) em_graph_special(cursor);
  else report_unknown(text);
}
