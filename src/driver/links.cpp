// The run sequence's calls into the other subsystems.
#include "driver/links.h"

#include "dvi/sections.h"
#include "dvi/sequence.h"
#include "output/document.h"
#include "output/headers.h"

bool link_output_is_open() { return output_is_open(); }
void link_open_output(int16_t page_count) { open_output(page_count); }
void link_close_output() { close_output(); }
int link_queue_header(const char* name) { return queue_header(name); }
// Costs nothing by itself, so it has to come before the link_queue_header call that is to do the
// costing.
void link_start_header_costing() { headers.cost_counting = 1; }
// Reads the live balance, not a saved copy, so call it before anything else changes vm_left.
int32_t link_header_balance() { return page_walk.vm_left; }
void link_build_sections() { build_sections(); }
Section* link_section_next(Section* section) { return section->next; }
int16_t link_section_pages(Section* section) { return section->page_count; }
void link_output_section(Section* section, int16_t repeats) { output_section(section, repeats); }
