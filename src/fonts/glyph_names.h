// Glyph names of bitmap fonts. A font whose TFM coding scheme names an
// encoding kolmo knows gets its characters' names from that encoding, so
// that a PDF made from the output gives them their text; the others keep
// their numeric names. The names of one encoding are written once per
// section, for the codes the section's fonts of that encoding download.
#pragma once
#include <cstddef>
#include <cstdint>

struct FontRecord;
struct SectionFont;

// The encoding (index in glyph_encodings) of a coding scheme, refined by
// the font's name; -1 when not known.
int glyph_encoding_for(const char* coding_scheme, const char* font_name);
// The coding scheme of a TFM file from its first bytes: the header's
// BCPL string, of at most 39 characters; "" when the file has none.
void tfm_coding_scheme(const uint8_t* bytes, size_t length, char scheme[40]);
// The font's encoding, -1 when not known; read from its TFM file once.
int font_glyph_encoding(FontRecord* font);
// Writes the names the section's bitmap fonts (ended by a null font) use,
// each encoding's once: "/@E<k> [ code name... ] [ name unicode... ] @ne".
void write_glyph_names(SectionFont* section_fonts);
// Before a bitmap font's definition: "@E<k> @fn" when it has names.
void emit_font_glyph_names(FontRecord* font);
