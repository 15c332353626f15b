// Font loaders the page scan tries before the PK loader: resident
// PostScript fonts, virtual fonts, and the character compression. Until
// they exist, fonts_pending.cpp answers "not this kind of font".
#pragma once

struct FontRecord;
struct CharRecord;

// Nonzero when the font became a resident PostScript font.
int make_resident(FontRecord* font);
// True when a VF file was found and read (state 2).
bool load_virtual_font(FontRecord* font);
// Compresses a character's stored packet and sets CHAR_COMPRESSED.
void compress_char(CharRecord* record);
