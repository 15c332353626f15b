// Finding files along search paths: ";"-separated directory lists whose
// elements may start with "~" (the home directory) and, for PK fonts, hold
// "%" format characters.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int name_buffer_size = 256;  // candidates have at most 255 characters

struct PathState {
  char found_name[name_buffer_size] = "";  // full name of the file search() opened last
  const char* home_dir = nullptr;          // HOME (or "."), looked up on first "~"
};
extern PathState paths;

// Opens one file, tracing the attempt under debug bit 64.
FILE* open_traced(const char* name, const char* mode);
// Opens name along path; a name with its own directory root is opened directly.
FILE* search(const char* path, const char* name, const char* mode);
// Opens name in one directory that a document gave (the area of a font
// definition), taken as written: never a list, a tree or format characters.
// Only a leading "~" alone or before "/" stands for the home directory.
FILE* search_directory(const char* directory, const char* name, const char* mode);
// As search(), with path elements that are PK name templates:
// %% % ; %b hres ; %d dpi ; %f font ; %m METAFONT mode ; %p "pk".
FILE* search_pk(const char* path, const char* file_name, const char* mode, const char* font_name,
                int32_t dpi);
// The METAFONT mode name for a resolution, or null when none is known.
const char* mf_mode_for(int32_t hres);
