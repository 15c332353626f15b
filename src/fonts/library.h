// Font libraries (.fli): PK fonts kept together in one file.
#pragma once
#include <cstdint>
#include <cstdio>

// Opens the libraries named by the library path and names.
void open_font_libraries();
// An open library positioned at the font's PK data (and the library flag of
// the PK loader set), or null.
FILE* find_in_libraries(const char* name, uint16_t dpi);
