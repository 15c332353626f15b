// Partial downloads: a Type 1 font file that a resident font's map line
// sends is written with only the glyphs the output uses (its Subrs with
// them), and charged to the printer memory as the glyphs are first used.
// A file kolmo cannot tie to the glyphs used is sent whole.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/type1.h"

struct FontSubset {
  std::string file_name;  // as queued
  std::string ps_name;    // the PostScript font it defines
  Type1Font font;
  bool whole = false;     // sent as it is
  bool costed = false;    // its fixed part was charged as the file was queued
  int64_t whole_cost = 0; // what the whole file is charged
  int64_t charged = 0;    // what was charged for it so far
  std::vector<bool> charged_glyphs, charged_subrs;
  std::vector<bool> chosen;  // glyphs of the output file being written
};

struct SubsetState {
  std::vector<std::unique_ptr<FontSubset>> fonts;
  std::vector<std::string> whole_files;  // queued as headers by other means
  std::vector<std::string> whole_fonts;  // PostScript names figures use
  bool resident_download = false;        // a resident font's files are being queued
};
extern SubsetState font_subsets;

FontSubset* subset_for_file(const char* name);
FontSubset* subset_for_font(const char* ps_name);
// Before a resident font's download file is queued: a Type 1 font file
// defining ps_name is read and taken apart for its partial download.
void note_font_file(const char* name, const char* ps_name);
// The file (a header named by -h, an h line or a header special) or the
// PostScript font (named by an included figure) is sent whole.
void send_file_whole(const char* name);
void send_font_whole(const char* ps_name);
// Sends the subset's font whole from now on; `why`, when given, is warned.
void send_subset_whole(FontSubset* subset, const char* why);
// The cost of a queued file with a partial download: its fixed part.
bool subset_header_cost(const char* name, int32_t* cost);
// Charges a glyph used for the first time, with the Subrs it brings in.
void charge_subset_glyph(FontSubset* subset, int32_t glyph);
// The glyphs of the next output file: cleared, then chosen one by one.
void begin_subset_choice();
void choose_subset_glyph(FontSubset* subset, int32_t glyph);
// Writes the named file's subset into the output; false when the file is
// to be copied as it is.
bool write_font_subset(const char* name);
