// Virtual fonts. Until VF files are read no font is virtual.
#include "fonts/virtual.h"

bool load_virtual_font(FontRecord* font) { return false; }
