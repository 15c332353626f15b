// Literal PostScript specials ("ps:" and its forms).
#pragma once

// `text` follows "ps:".
void ps_special(char* text);
