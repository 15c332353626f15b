// The run sequence's calls into the other subsystems (DVI sections, page
// sequencing, output document, header queue). Each is one thin function so
// the run sequence reads the same whichever subsystem answers it.
#pragma once
#include <cstdint>

struct Section;

bool link_output_is_open();
void link_open_output(int16_t page_count);  // 0: the whole document
void link_close_output();
// Queues a header file; returns 1 when added, 0 when already queued.
int link_queue_header(const char* name);
// Turns header costing on; the headers queued so far are costed by the next queue.
void link_start_header_costing();
// The header cost counted before the prescan, as a negative balance.
int32_t link_header_balance();
void link_build_sections();
Section* link_section_next(Section* section);
int16_t link_section_pages(Section* section);
void link_output_section(Section* section, int16_t repeats);
