// Special dispatch. Until the handlers exist every special is dropped.
#include "specials/specials.h"

void predospecial(char* text, int32_t length, bool page_printed) {}

void dospecial(char* text, int32_t length) {}

void emit_defspecials() {}
