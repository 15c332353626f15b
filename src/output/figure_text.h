// What the copier checks in a figure file before and while copying it: the
// kind of file (PostScript text, a DOS EPS binary with its PostScript
// section, or something that is not PostScript at all), and whether the
// copied text leaves a string or procedure open. A figure that ends inside
// either (a truncated file) would otherwise swallow the document's own code
// after it.
#pragma once
#include <cstdint>
#include <cstdio>

enum FigureKind : int16_t {
  FIGURE_TEXT = 0,         // PostScript text, copied as it is
  FIGURE_DOS_EPS = 1,      // a DOS EPS binary: only its PostScript section is copied
  FIGURE_NOT_POSTSCRIPT = 2,
};

struct FigureFile {
  FigureKind kind = FIGURE_TEXT;
  uint32_t section_start = 0;   // DOS EPS: the PostScript section
  uint32_t section_length = 0;
};

// Looks at the start of the open file and leaves it at its start.
FigureFile classify_figure(FILE* file);

// The PostScript syntax state of the text copied so far.
struct PsBalance {
  int16_t state = 0;          // PsState
  int32_t string_depth = 0;   // open parentheses of the string being read
  int32_t procedures = 0;     // open braces
  bool escaped = false;       // the last string character was a backslash
  bool after_less = false;    // a '<' was just read outside strings
  bool after_tilde = false;   // a '~' was just read inside an ASCII85 string
};

void track_ps_char(PsBalance& b, int c);
bool ps_balanced(const PsBalance& b);
// Writes what closes the strings and procedures left open.
void write_ps_closers(const PsBalance& b, FILE* out);
