// Font libraries and font generation, which the PK search calls. Both are
// no-ops for now: no library holds any font and no font is generated.
#pragma once
#include <cstdint>
#include <cstdio>

// An open library positioned at the font's PK data (and the library flag of
// the PK loader set), or null.
FILE* find_in_libraries(const char* name, uint16_t dpi);
// Asks for a missing font (name at resolution r, base resolution b) to be made.
void request_font(const char* name, int32_t r, int32_t b);

