// tpic graphics. Until they are drawn the commands are dropped.
#include "specials/drawPS.h"

void set_pen_size(char*) {}
void add_path_point(char*) {}
void flushpath(bool) {}
void draw_dashed(char*, bool) {}
void draw_spline(char*) {}
void draw_arc(char*, bool) {}
void set_shade(char*) {}
void shade_white() {}
void shade_black() {}
void set_texture(char*) {}
