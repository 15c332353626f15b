// tpic graphics: paths of points in milli-inches around the current
// position, drawn solid, dashed or dotted, splines, arcs and shading.
#pragma once
#include <cstdint>

// Room for 599 points, numbered from 1 (element 0 unused).
constexpr int32_t tpic_path_room = 600;

enum TpicShading : int32_t {
  SHADE_NONE = 0,
  SHADE_BLACK = 1,  // "bk"
  SHADE_GRAY = 2,   // "sh" or "tx"
  SHADE_WHITE = 3,  // "wh"
};

// The drawing state, kept across specials and pages for the whole run.
struct TpicState {
  int32_t path_x[tpic_path_room] = {};
  int32_t path_y[tpic_path_room] = {};
  int32_t path_length = 0;
  int32_t pen_size = 2;  // pixels
  int32_t shading = SHADE_NONE;
  double shade_gray = 0.5;
};
extern TpicState tpic;

// A tpic length (milli-inches, or any thousandths of an inch) in pixels at
// the job's magnification, truncated toward zero.
int32_t tpic_to_pixels(double value, int32_t resolution);

void set_pen_size(char* text);
void add_path_point(char* text);
void flushpath(bool invisible);
void draw_dashed(char* text, bool dotted);
void draw_spline(char* text);
void draw_arc(char* text, bool invisible);
void set_shade(char* text);
void shade_white();
void shade_black();
void set_texture(char* text);
