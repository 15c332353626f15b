// Finding files along search paths: ";"-separated directory lists whose
// elements may start with "~" (the home directory) and, for PK fonts, hold
// "%" format characters.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int name_buffer_size = 256;  // candidates have at most 255 characters

struct PathState {
  char found_name[name_buffer_size] = "";  // full name of the file search() opened last
  const char* home_dir = nullptr;          // HOME (or "."), looked up on first "~"
  // The DVI file's directory, which the names in the document are relative
  // to (TeX ran there); null when it is the current directory or unknown.
  const char* document_directory = nullptr;
};
extern PathState paths;

// Opens one file, tracing the attempt under debug bit 64.
FILE* open_traced(const char* name, const char* mode);
// Opens the PostScript output (open_output_file), traced as open_traced.
FILE* open_traced_output(const char* name, std::string& temporary);
// Opens name along path; a name with its own directory root is opened directly.
FILE* search(const char* path, const char* name, const char* mode);
// Opens a file the document names (a figure, plot file, image, or a header
// its specials ask for): in the current directory, then in the DVI file's
// directory, then along path and, when not found there, along more_path.
// Under -R the relative elements of the paths that climb out of the working
// directory ("..", "../x", "sub/../..") are passed over; the absolute ones,
// which the configuration or the installation chose, stay.
FILE* search_document(const char* path, const char* name, const char* mode,
                      const char* more_path = nullptr);
// Takes the DVI file's directory from its name as opened.
void set_document_directory(const char* dvi_name);
// Opens name in one directory that a document gave (the area of a font
// definition), taken as written: never a list, a tree or format characters.
// Only a leading "~" alone or before "/" stands for the home directory.
FILE* search_directory(const char* directory, const char* name, const char* mode);
// As search(), with path elements that are PK name templates:
// %% % ; %b hres ; %d dpi ; %f font ; %m METAFONT mode ; %p "pk".
FILE* search_pk(const char* path, const char* file_name, const char* mode, const char* font_name,
                int32_t dpi);
// A name with a leading "~" (alone or before "/") as the home directory.
std::string expand_home_name(const std::string& name);
// The name with the home directory written "~", as messages show places.
std::string home_shortened(const std::string& name);
// Where a search along `path` looked, for a message: "looked in " and the
// directories that exist (a tree with "//", the home directory as "~"),
// at most `limit` of them and how many more; or that none exists.
std::string searched_places(const char* path, size_t limit = 6);

// The METAFONT mode name for a resolution, or null when none is known.
const char* mf_mode_for(int32_t hres);
