// Paper sizes: the configured papers, the built-in letter paper, and the one
// paper chosen for the run, whose size goes to @start and to the bounding
// box comment and whose code selects it on the printer.
#pragma once
#include <cstdint>

struct PaperSize {
  PaperSize* next;     // next definition in config.paper_list
  int32_t width;       // scaled points; 0 in a definition that accepts any size
  int32_t height;      // scaled points; 0 likewise
  const char* name;    // as written on the configuration line
  const char* code;    // each line preceded by a newline; "" when none.
                       // Lines beginning with "!" are header comments.
};

struct PaperState {
  PaperSize default_paper = {nullptr, 40258437, 52099154, "letter", ""};
  PaperSize* chosen_paper = nullptr;
};
extern PaperState paper;

// Settles the paper once per run (later calls return at once) and leaves the
// page size for @start in settings.paper_width and settings.paper_height.
void choose_paper();
