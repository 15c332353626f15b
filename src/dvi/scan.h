// Page scans before output: fonts are loaded on first need, characters
// marked and their download memory charged against the section budget.
#pragma once
#include <cstdint>

struct FontRecord;
struct CharRecord;

// The answer of a page scan.
enum class PageFit : int8_t {
  starts_next_section = 0,  // it does not fit in the section that has pages
  fits = 1,
  too_complex = 2,          // alone in its section and still too big
};

PageFit scan_page();
// Reads through an unwanted page, keeping only its font definitions and
// specials.
void skip_page();
