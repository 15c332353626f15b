// Colour specials. Until they are handled the pages carry no colour state
// and colour specials are dropped.
#include "specials/colour.h"

void init_colors() {}

void restore_page_colors(int) {}

void push_color(const char*, int) {}

void pop_color(int) {}

void set_color(const char*, int) {}

void set_background(const char*) {}
