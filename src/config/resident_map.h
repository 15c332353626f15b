// The resident-font map: TeX fonts that are PostScript fonts the printer
// has (or is sent as header files). Each entry names the PostScript font,
// the instructions that alter it and the files to download.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ResidentFont {
  ResidentFont* next;          // next entry in the same chain
  const char* tex_name;        // the key
  const char* ps_name;         // the TeX name when the line gives none
  const char* tfm_name;        // whose metrics are read: the TeX name
  const char* special_code;    // the quoted instructions, or null
  const char* download_files;  // "<" files in line order, one space apart, or null
  const char* map_file;        // the map file of the line, or null
  const char* twin_of;         // the URW name whose line this Adobe name took, or null
};

constexpr int resident_chains = 73;
constexpr int resident_download_room = 199;  // characters of the download list

struct ResidentMap {
  ResidentFont* resident_table[resident_chains] = {};
  const char* files_read = nullptr;  // the map files read, ";" between them (for the font generator)
  const char* current_file = nullptr;  // the map file being read
  const char* last_read = nullptr;     // the map file read last, as its entries name it
  std::string last_read_state;         // its file_state when opened, while recording
  int32_t lines_refused = 0;           // map lines refused with a warning
  // Chains whose entries are still to be made (from the font-map cache),
  // by fill_chain, when resident_lookup first looks in them.
  bool pending[resident_chains] = {};
  void (*fill_chain)(int chain) = nullptr;
  bool recording = false;              // new entries are kept in `recorded`
  std::vector<const ResidentFont*> recorded;  // in the order they were added
};
extern ResidentMap resident_map;

// Reads a map file along config_path, then the trees' fonts/map
// directories (the main map map_file_name when name is null); a missing
// file is passed over. True when the file was found.
bool read_font_map(const char* name);
// Reads a map file found along `path` only; true when it was found.
bool read_font_map_along(const char* path, const char* name);
// Reads the lines of an open map file.
void read_font_map_stream(FILE* file);
// Parses one map line into a new entry; lines without a TeX name are skipped.
void read_font_map_line(const char* line);
int resident_hash(const char* name);
ResidentFont* resident_lookup(const char* tex_name);
void resident_add(const char* tex_name, const char* ps_name, const char* special_code,
                  const char* download_files);
// Puts an entry whose fields are set at the front of its chain.
void resident_link(ResidentFont* entry);
// Adds a map file found to resident_map.files_read.
void remember_map_file(const char* found);
// The same for several, in order, stored once.
void remember_map_files(const std::vector<const char*>& found);
// Whether a map line's PostScript name can go into the output as a name.
bool is_postscript_name(const char* name, size_t length);
// Makes the entries of every chain still to be made (in the table's final
// order, after the last reversal).
void resident_fill_pending();
// Reverses every chain, so that the main map's first line for a name wins
// while the extra "p +" maps read earlier keep their precedence.
void resident_reverse();
