// The PostScript fonts that included figures and literal PostScript name
// (in DSC font comments, or before findfont or selectfont): their partial
// downloads give way to whole fonts, since kolmo cannot know the glyphs
// their code shows.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The figures read for the fonts they name: a figure is read once a run,
// however many pages include it.
struct FigureNames {
  std::vector<std::string> scanned;
};
extern FigureNames figure_names;

// Reads the whole figure (along the figure path) for the fonts it names.
void scan_figure_font_names(const char* name);
// The fonts a PostScript text names.
void scan_text_font_names(const char* text, size_t length);
