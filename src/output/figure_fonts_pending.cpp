// No figure fonts are known yet, so there is nothing to define.
#include "output/figure_fonts_pending.h"

void emit_fstore() {}
