// Copying of header files and included figures into the output, bracketed
// with DSC comments: comment lines may be removed, %%BeginBinary: sections
// pass unchanged, and MS-DOS printer font files (PFB) become plain PostScript.
#pragma once
#include <cstdint>
#include <cstdio>

enum CopyMode : int16_t {
  COPY_HEADER = 0,            // a header file, found along header_path
  COPY_FIGURE = 1,            // a figure, along fig_path then header_path
  COPY_BACKQUOTED_FIGURE = 2, // a figure named with a backquote, along header_path
};

struct PsBalance;

struct CopyState {
  int16_t copy_mode = COPY_HEADER;
  FILE* source = nullptr;  // the file being copied; a fatal error leaves it open
  // The syntax state of the figure text being copied, for closing what a
  // fatal error in the middle of it leaves open; null outside a figure.
  const PsBalance* balance = nullptr;
};
extern CopyState copying;

// Copies the named file as copying.copy_mode says.
void copy_file(const char* name);
// Copies a figure or plot file; the backquote itself is already removed.
void copy_figure(const char* name, bool backquoted);
