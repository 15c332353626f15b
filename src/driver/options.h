// Command-line options (also the lines typed at the "Options: " prompts).
#pragma once
#include <cstdint>

// Applies arguments 1 to argc-1 in order; a word that is not an option names
// the DVI file.
void parse_options(int argc, char** argv);
// Adds a -pp list to settings.page_ranges; 0, or -1 for a bad list.
int parse_page_ranges(const char* text);
// The usage text, to standard error.
void write_usage();
// "This is kolmo <version>" and a newline, to standard error.
void write_banner();
extern const char banner[];

// Reads a decimal number (leading blanks and a sign allowed) into *value;
// false when there is none or it does not fit in [low, high].
bool read_number(const char* text, int32_t low, int32_t high, int32_t* value);
