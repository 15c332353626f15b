// Font libraries (.fli): PK fonts of many sizes kept together in one file,
// with a directory at the front. The directories are read at start-up; up
// to four libraries stay open, most recently used first.
#pragma once
#include <cstdint>
#include <cstdio>

struct LibraryFont {
  int32_t offset;    // of the font's PK data (its pre byte) in the file
  const char* name;  // pool string
};

struct LibrarySize {
  int32_t resolution;  // dpi, 16.16 fixed point
  int32_t font_count;
  LibraryFont* fonts;  // within the library's one array of entries
};

struct FontLibrary {
  const char* name;  // as opened along the library path (pool string)
  int32_t size_count;
  LibrarySize* sizes;
  FontLibrary* next;
};

constexpr int library_cache_slots = 4;

struct LibraryState {
  FontLibrary* libraries = nullptr;  // in the order of the names list
  FontLibrary* cached[library_cache_slots] = {};
  FILE* cached_file[library_cache_slots] = {};
  FILE* being_read = nullptr;  // the library whose directory is being read
};
extern LibraryState font_libraries;

// Opens every library named by the library names along the library path
// and reads its directory; keeps the first four open.
void read_font_libraries();
// An open library positioned at the font's PK data (and the library flag of
// the PK loader set), or null.
FILE* find_in_libraries(const char* name, uint16_t dpi);
