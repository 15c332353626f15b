// Run state of one conversion: what the run sequence sets up and the later
// stages read (file names, page totals, the section list, copies).
#pragma once
#include <cstdint>
#include <cstdio>

struct Section;

struct RunState {
  int argc = 0;                    // the argument vector as given, for the
  char** argv = nullptr;           // command-line comment of the output
  const char* dvi_name = "";       // pool string, with ".dvi" appended
  const char* dvi_full_name = "";  // job title: cwd + "/" + dvi_name
  const char* output_name = "";    // the output file; empty for standard output
  // The copy and EPSF decisions, made once the sections are known.
  int64_t total_pages = 0;         // pages of the whole output, copies counted (may pass 32 bits)
  int16_t section_repeats = 1;     // each section's pages repeated in place
  int16_t collated_copies = 1;     // the run of sections repeated
  bool multi_section = false;      // several sections in one file
  bool try_epsf = false;           // the output is to be one EPSF page
  char epsf_box[64] = {};          // its bounding box text; empty when none
  const char* base_header = "tex.pro";
  // next_section_file(): the pooled copy of the output name, where its
  // number goes, and the sections numbered so far.
  char* section_file_name = nullptr;
  char* section_number_at = nullptr;
  int32_t section_counter = 0;
};
extern RunState run;

// Program entry and run sequence; never returns.
[[noreturn]] void run_main(int argc, char** argv);
// Asks "Options: " and splits the answer into argv_out[1..30] (argv_out needs
// 32 entries; element 0 is the caller's). `again` allows the longer line of
// the prompts after "--". Returns the argument count, 1 for an empty line.
int prompt_for_options(char** argv_out, bool again = false);
const char* next_section_file();

// Puts all run state of every floor back to its start, closing the files a
// run left open, and installs the hooks: what tests and fuzz targets call
// before each run.
void reset_run_state();
// Installs what the lower floors call back: the closing of the output on a
// fatal message and the setup's fonts of included figures.
void install_run_hooks();

// Pieces of the run sequence, exposed for tests.
void read_debug_flags_early(int argc, char** argv);
int16_t maxdrift_default(int16_t resolution);
// The output name for a DVI name: its last extension replaced by "ps", and
// without any drive or backslash directory.
const char* derive_output_name(const char* dvi_name);
// The job title: the current directory, "/" and the name, unless it is rooted.
const char* full_dvi_name(const char* dvi_name);
// Collated copies into section repeats or multi_section, and the page total.
void work_out_copies();
// Clears try_epsf, with a warning, when the output cannot be one EPSF page.
void check_epsf();
