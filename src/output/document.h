// Document structure: opening and closing the PostScript file, its header
// comments and prolog, the setup of each section, and the framing of pages.
#pragma once
#include <cstdint>

struct DocumentState {
  bool setup_done = false;     // end of prolog and setup written (per file)
  bool epsf = false;           // the file open now is Encapsulated PostScript
  int16_t page_ordinal = 0;    // pages begun in the whole run; never reset
  char bounding_box[64] = {};  // EPSF box text "llx lly urx ury"; empty when none
};
extern DocumentState document;

// Opens the output and writes everything up to the header files; the
// argument is the page count of the section the file holds, 0 for all.
void open_output(int16_t section_pages);
bool output_is_open();
// End of the prolog and setup (first time), then the section's own setup.
void write_setup();
// Page framing; the TeX page number is the page's \count0.
void begin_page();
void end_page();
// Closing lines, write-error check, close. Safe at any moment, also from a
// fatal error in the middle of a page, and does nothing when nothing is open.
void close_output();

// Writes text from outside (a file name, the DVI comment, an argument) into
// a comment line, keeping it on that line.
void put_comment_text(const char* text);
void write_command_line_comment(int argc, char** argv);
void write_document_fonts();
// Comment mode writes the "!" lines of the paper code, code mode the rest.
void write_paper_code(bool comment_mode);
int16_t scaled_to_big_points(int32_t s);
// The %%CreationDate: text (without the newline) for a time.
void format_creation_date(char* buffer, int size);
