// Entry points of the special interpreter. The DVI passes read the bytes of
// one \special into the string pool's free space (terminated, not kept: the
// next pool string overwrites it) and hand the text here, so a handler can
// be driven from any string.
#pragma once
#include <cstdint>

// The scan before output (page scan, skipped pages, -a prescan): document-
// wide requests (orientation, paper, headers, "!" definitions, colours, the
// fonts of figures). `page_printed` is false for pages that are skipped.
void predospecial(char* text, int32_t length, bool page_printed);
// Page output: the special's PostScript at the current position.
void dospecial(char* text, int32_t length);
// The collected "!" texts, written after the header files.
void emit_defspecials();

// Puts the specials' state (keyword parse, error limiter, figures, figure
// font tables) back to its start.
void reset_special_state();
