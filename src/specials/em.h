// em: line drawing: the point table shared by the specials of one page.
#pragma once

// Forgets the points of the page before.
void clear_em_points();
// One em: special, the whole text ("em:line 1,2").
void do_em_special(char* text);
