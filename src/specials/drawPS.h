// tpic graphics: paths of points in milli-inches around the current
// position, drawn solid, dashed or dotted, splines, arcs and shading.
#pragma once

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
