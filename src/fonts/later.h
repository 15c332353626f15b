// Slots for font libraries and font generation, which the PK search calls.
// They are no-ops until those subsystems exist.
#pragma once
#include <cstdint>
#include <cstdio>

// Opens the font-library entry of (name, dpi); null when none.
FILE* library_lookup(const char* name, uint16_t dpi);
// Asks for a missing font to be generated.
void request_font(const char* name, uint16_t dpi, int16_t hres);
