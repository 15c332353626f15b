// Paper sizes: the configured papers, the built-in letter paper, and the one
// paper chosen for the run, whose size goes to @start and to the bounding
// box comment and whose code selects it on the printer.
#pragma once
#include <cstdint>

#include "config/config.h"

struct PaperState {
  PaperSize default_paper = {nullptr, 40258437, 52099154, "letter", ""};
  PaperSize* chosen_paper = nullptr;
};
extern PaperState paper;

// The paper the document asks for: taken from the options and configuration
// before the pages are scanned, changed by the papersize and landscape
// specials, and settled by choose_paper, which leaves in paper_width and
// paper_height the page size for @start.
struct DocumentPaper {
  bool landscape = false;
  int32_t paper_width = 0;  // scaled points; 0 means not given
  int32_t paper_height = 0;
};
extern DocumentPaper document_paper;

constexpr int32_t paper_tolerance = 1184072;  // a quarter inch: lengths this close match
constexpr int32_t crop_margin = 2368143;      // half an inch, added each way for crop marks

// Equal with the letters A to Z taken as a to z.
bool names_equal_nocase(const char* a, const char* b);
// Starts document_paper from the settings; called once the options are read.
void init_document_paper();
// Settles the paper once per run (later calls return at once) and leaves the
// page size for @start in document_paper.paper_width and paper_height.
void choose_paper();
