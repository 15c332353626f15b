// Stand-ins until the other subsystems' entry points are linked in.
#include "driver/links.h"

#include "dvi/sections.h"

bool link_output_is_open() { return false; }
void link_open_output(int16_t) {}
void link_close_output() {}
int link_queue_header(const char*) { return 1; }
void link_start_header_costing() {}
int32_t link_header_balance() { return 0; }
void link_build_sections() {}
Section* link_section_next(Section* section) { return section->next; }
int16_t link_section_pages(Section* section) { return section->page_count; }
void link_output_section(Section*, int16_t) {}
