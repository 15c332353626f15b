// Font libraries. Until they are read no library holds any font.
#include "fonts/library.h"

void open_font_libraries() {}

FILE* find_in_libraries(const char* name, uint16_t dpi) { return nullptr; }
