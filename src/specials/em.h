// em: line drawing: points remembered on the page by number, lines drawn
// between them or from the last moveto, the line width, and messages.
#pragma once
#include <cstdint>

// Slots of the point table; a prime, so that numbers spread over it.
constexpr int32_t em_table_size = 1613;

// One remembered point; number 0 marks a free slot.
struct EmPoint {
  int16_t number;
  int32_t x;  // device pixels
  int32_t y;
};

struct EmState {
  EmPoint* em_point_table = nullptr;  // made on the first point special of the run
  bool em_points_used = false;        // a point was stored since the last clear
  int32_t em_current_x = 0;           // set by moveto and lineto; kept across pages
  int32_t em_current_y = 0;
};
extern EmState em;

// Forgets the points of the page before.
void clear_em_points();
// One em: special, the whole text ("em:line 1,2").
void do_em_special(char* text);
// A width in dots across, or -1.0 when the unit is not known.
double em_width_to_dots(double value, const char* unit);
