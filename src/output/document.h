// Document structure: opening and closing the PostScript file, its header
// comments and prolog, the setup of each section, and the framing of pages.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

struct DocumentState {
  bool setup_done = false;     // end of prolog and setup written (per file)
  bool epsf = false;           // the file open now is Encapsulated PostScript
  int64_t page_ordinal = 0;    // pages begun in the whole run; never reset
  char bounding_box[64] = {};  // EPSF box text "llx lly urx ury"; empty when none
  bool closing = false;        // close_output is at work
  // The temporary file the output is written as, renamed over the output
  // name when it is closed; "" when the output is written in place.
  std::string temporary;
};
extern DocumentState document;

// What the run sequence tells the document writer (and the page sequencer)
// about the run before the output is opened.
struct DocumentJob {
  int argc = 0;                    // the argument vector, for the
  char** argv = nullptr;           // command-line comment
  const char* dvi_name = "";       // %%Title:; empty when the DVI file is standard input
  const char* dvi_full_name = "";  // the job title given to @start
  const char* dvi_comment = "";    // the preamble comment, for %KOLMOSource:
  const char* output_name = "";    // the file to write; empty for standard output
  int64_t total_pages = 0;         // pages of the whole output, copies counted (may pass 32 bits)
  bool several_sections = false;   // the pages fall into more than one section
  bool multi_section = false;      // several sections in this one file
  bool try_epsf = false;           // the output is to be one EPSF page
  // Called at the start of each setup: the definitions of the fonts that
  // included figures use. Installed by the run sequence; null for none.
  void (*setup_fonts)() = nullptr;
};
extern DocumentJob document_job;

// Opens the output and writes everything up to the header files; the
// argument is the page count of the section the file holds, 0 for all.
// epsf_box is the EPSF bounding box text "llx lly urx ury" when the output
// is to be EPSF and a box was found, else "" (or null).
void open_output(int32_t section_pages, const char* epsf_box = "");
bool output_is_open();
// End of the prolog and setup (first time), then the section's own setup.
void write_setup();
// Page framing; the TeX page number is the page's \count0.
void begin_page(int32_t tex_page);
void end_page();
// Closing lines, write-error check, close. Safe at any moment, also from a
// fatal error in the middle of a page, and does nothing when nothing is open.
void close_output();
// close_output after a fatal error, which may come anywhere: first closes
// what the error left open (a figure's strings and procedures; the operands
// and dictionaries of a page, a section or a figure), so that the closing
// lines are read as code and the -s restore finds the stacks as its save
// left them.
void close_output_after_error();

// For a figure filter, which appends to the output file itself: the output
// is closed, and the name of the file it is written as (the temporary file
// while there is one) returned; resume_output opens that file again for
// appending. An output written in place is only flushed: a FIFO closed and
// opened again would lose its reader. A write error found on closing, or a
// file that cannot be opened again, is fatal and removes the temporary file.
const char* suspend_output();
void resume_output();

// Closes an output left open (never standard output), removes its
// temporary file, and puts the output
// floor's state (document, primitives, paper, header queue, copying) back
// to its start.
void reset_output_state();

// Writes text from outside (a file name, the DVI comment, an argument) into
// a comment line, keeping it on that line.
void put_comment_text(const char* text);
void write_command_line_comment(int argc, char** argv);
void write_document_fonts();
// Comment mode writes the "!" lines of the paper code, code mode the rest.
void write_paper_code(bool comment_mode);
int16_t scaled_to_big_points(int32_t s);
// The date and time in UTC of `seconds` after 1970-01-01 00:00:00, without
// leap seconds; false when the year does not fit in `tm`.
bool utc_date(long long seconds, struct tm* when);
// The %%CreationDate: text (without the newline) for a time.
void format_creation_date(char* buffer, int size);
