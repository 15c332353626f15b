// Virtual fonts: VF files read into packets that the DVI passes expand.
#pragma once
#include <cstdint>

struct ByteSource;
struct FontRecord;
struct FontRef;

// True when a VF file was found and read (the font is then virtual, state
// 2); false, with nothing changed or reported, when there is none.
bool load_virtual_font(FontRecord* font);
// Reads an open VF file into the record; a damaged file ends the run with
// "! Bad VF file <file_name>: <what>".
void read_virtual_font(ByteSource& in, FontRecord* font, const char* file_name);
// One font definition of a VF file whose command byte (fnt_def1..4) was
// read; k = number bytes; size = the virtual font's scaled size.
FontRef* read_vf_font_def(ByteSource& in, int32_t size, int k, const char* file_name);
