// Placeholder loaders: no font is resident or virtual yet, and characters
// stay uncompressed (the page scan then charges their raster size). The
// resident-font map, the VF loader and the compressor replace this file.
#include "dvi/fonts_pending.h"

bool load_virtual_font(FontRecord* font) { return false; }

void compress_char(CharRecord* record) {}
