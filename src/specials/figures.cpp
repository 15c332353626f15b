// Figure specials. Until figures are included they are dropped.
#include "specials/figures.h"

void figure_special(char*) {}

void literal_figure_special(char*) {}
