// Colour specials. Until they are handled the pages carry no colour state.
#include "specials/colour.h"

void init_colors() {}

void restore_page_colors(int output) {}
