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
  FILE* dvi_file = nullptr;
  int32_t swmem = 180000;          // printer memory budget in bytes
  int16_t total_pages = 0;
  int16_t section_repeats = 1;
  bool multi_section = false;
  Section* section_list = nullptr;
  const char* base_header = "tex.pro";
};
extern RunState run;

// Program entry and run sequence; never returns.
[[noreturn]] void run_main(int argc, char** argv);
int prompt_for_options(char** argv_out);
const char* next_section_file();
void* reverse_list(void* head);
