// Figure specials: an Encapsulated PostScript file placed in the figure
// environment at the current position, or literal PostScript drawn in the
// figure's coordinates.
#pragma once

// The keyword form ("psfile=a.eps hsize=72 ..."), and every special that no
// other handler claims.
void figure_special(char* text);
// The form that begins with a double quote; `text` is what follows it.
void literal_figure_special(char* text);
