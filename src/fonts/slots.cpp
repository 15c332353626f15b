/*
 * Finds no font in any library and ignores requests, keeping no state.
 */
#include "fonts/slots.h"

FILE* find_in_libraries(const char*, uint16_t) { return nullptr; }

void request_font(const char*, int32_t, int32_t) {}

