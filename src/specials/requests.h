// Specials that speak for the whole document, acted on in the scan before
// output: page orientation, paper size, header files and the global "!"
// definitions.
#pragma once

// One "!" text, kept for the whole run: one allocation of the link and the
// terminated text.
struct DefSpecial {
  DefSpecial* next;
  char text[];
};

struct DefSpecials {
  DefSpecial* defspecial_list = nullptr;  // newest first
};
extern DefSpecials defspecials;

void landscape_special(char* text);
// `text` follows "papersize".
void papersize_special(char* text);
// `text` follows "header".
void header_special(char* text);
// `text` follows the "!".
void add_defspecial(char* text);
