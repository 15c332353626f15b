// em: line drawing: the point table shared by the specials of one page.
#pragma once

// Forgets the points of the page before.
void clear_em_points();
