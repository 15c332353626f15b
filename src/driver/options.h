// Command-line options (also the lines typed at the "Options: " prompts).
#pragma once
#include <cstdint>
#include <cstdio>

// Applies arguments 1 to argc-1 in order; a word that is not an option names
// the DVI file.
void parse_options(int argc, char** argv);
// Adds a -pp list to settings.page_ranges; 0, or -1 for a bad list.
int parse_page_ranges(const char* text);
struct OptionState {
  bool usage_written = false;  // by -?, so that a run without a file does not repeat it
};
extern OptionState option_state;

// The usage text, to standard error (or the stream given).
void write_usage(FILE* stream = stderr);
// --help (the usage text and the options it leaves out) and --version, anywhere on the command line: each
// is written to standard output and the process exits with code 0.
void answer_help_and_version(int argc, char** argv);
// "This is kolmo <version>" and a newline, to standard error.
void write_banner();
extern const char banner[];
