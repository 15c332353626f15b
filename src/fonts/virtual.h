// Virtual fonts: VF files read into packets that the DVI passes expand.
#pragma once

struct FontRecord;

// True when a VF file was found and read (the font is then virtual).
bool load_virtual_font(FontRecord* font);
