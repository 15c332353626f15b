// Figure specials: an Encapsulated PostScript file placed in the figure
// environment at the current position, or literal PostScript drawn in the
// figure's coordinates.
#pragma once

constexpr int figure_name_room = 100;  // 99 characters and the terminator

struct FigureState {
  char figure_name_buffer[figure_name_room] = "";
  const char* filter = nullptr;  // "iff2ps", "tek2ps" or null for PostScript
  bool name_refused = false;     // the special named a file too long to take
};
extern FigureState figure;

// The keyword form ("psfile=a.eps hsize=72 ..."), and every special that no
// other handler claims.
void figure_special(char* text);
// The form that begins with a double quote; `text` is what follows it.
void literal_figure_special(char* text);
// True when the name is found along the figure path.
bool figure_exists(const char* name);
// Hands the command that would convert the file to PostScript to the
// command runner, which on this platform reports it and runs nothing.
void run_figure_filter(const char* filter, const char* name);
