// Output of one section: its setup, font downloads and pages, in file or
// reverse order, with page copies and repeats of the whole section.
#pragma once
#include <cstdint>

struct Section;

void output_section(Section* section, int16_t repeats);
// Console width of the progress of one page ("[n" and the copy marks).
int progress_width(int32_t page_number, int32_t copies);
