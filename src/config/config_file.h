// Configuration files: "config.ps", the per-user kolmo.ini, "config." plus a
// printer name. Each line starts with a letter naming a setting; the reader
// (declared in config/config.h as read_config_file) applies the lines in order.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct PaperSize;

struct ConfigFileState {
  // "@+" lines may extend the paper defined last only while every line since
  // its definition began with "@", within the same file.
  PaperSize* last_paper = nullptr;
  bool code_lines_allowed = false;
};
extern ConfigFileState config_file;

constexpr int config_value_limit = 290;
constexpr int last_resort_slots = 40;  // 39 sizes and the end mark
constexpr int16_t last_resort_end = 32000;

// Applies one configuration line (its newline already removed). A bad line
// ends the run with "Error in config file:" and the line, exit status 1.
void apply_config_line(const char* line);
// Reads every line of an open configuration file, each whole, whatever its
// length.
void read_config_stream(FILE* file);
// Reads the next line of a configuration or map file into line, without its
// line end (LF or CR LF); false at the end of the file.
bool read_whole_line(FILE* file, std::string& line);

// The text value of a line: blanks skipped, a quoted value up to the next
// quote, else the rest without trailing blanks; at most 290 characters.
// Returns false when it is empty.
bool config_value(const char* text, std::string& value);
// Splits an "L" value into directories (empty elements and those ending in
// a directory separator, which is dropped) and library names, both joined
// by ";", keeping their order.
void split_fli_spec(const char* value, std::string& directories, std::string& names);
