// Output of one section: the job setup, the section's font downloads, and
// its pages in file or reverse order, each page repeated in place for page
// copies and the whole run of pages repeated for collated copies.
#include "dvi/sequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/settings.h"
#include "dvi/interpret.h"
#include "dvi/reader.h"
#include "dvi/scan.h"
#include "dvi/sections.h"
#include "fonts/download.h"
#include "fonts/glyph_names.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "output/document.h"
#include "output/paper.h"
#include "output/primitives.h"

namespace {

constexpr int progress_limit = 75;

// The job title as a PostScript string of at most 99 characters between its
// parentheses. File names may hold parentheses, backslashes and bytes that
// are not printable; they are escaped so that the name can never end the
// string early and become PostScript code.
const char* ps_title(const char* name) {
  static char title[104];
  int n = 0;
  title[n++] = '(';
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; c++) {
    char piece[5];
    if (*c == '(' || *c == ')' || *c == '\\') {
      snprintf(piece, sizeof piece, "\\%c", *c);
    } else if (*c < 32 || *c >= 127 || *c == '%') {
      snprintf(piece, sizeof piece, "\\%03o", *c);
    } else {
      piece[0] = static_cast<char>(*c);
      piece[1] = 0;
    }
    int len = static_cast<int>(strlen(piece));
    if (n - 1 + len > 99) break;
    memcpy(title + n, piece, len);
    n += len;
  }
  title[n++] = ')';
  title[n] = 0;
  return title;
}

void open_section() {
  if (document_job.multi_section) {
    write_setup();
  } else {
    emit_word("TeXDict");
    emit_word("begin");
  }
  emit_number(document_paper.paper_width);
  emit_number(document_paper.paper_height);
  emit_number(dvi_units.magnification);
  emit_number(settings.hres);
  emit_number(settings.vres);
  emit_word(ps_title(document_job.dvi_full_name));
  emit_word("@start");
  if (document_job.multi_section) emit_word("bos");
}

void download_section_fonts(Section* s) {
  // Packets stored from here on start at even addresses.
  if (pk.raster_pool.left & 1) {
    pk.raster_pool.current++;
    pk.raster_pool.left--;
  }
  write_glyph_names(s->fonts);
  int16_t k = 1;
  for (SectionFont* e = s->fonts; e->font; e++) {
    if (e->figure_flag != 0) e->font->figure_marks = FIGURE_BEING_OUTPUT;
    download_font(e, k++);
  }
  if (!document_job.multi_section) {
    emit_word("end");
    write_setup();
  }
  for (SectionFont* e = s->fonts; e->font; e++) e->font->figure_marks = 0;
}

void close_section() {
  bool comments = !settings.no_structured_comments;
  if (!document_job.multi_section) {
    if (comments) {
      end_line();
      fputs("%%Trailer\n", output.stream);
    }
    emit_word("end");
    return;
  }
  if (comments) {
    end_line();
    fputs("%KOLMOSectionTrailer\n", output.stream);
  }
  emit_word("eos");
  emit_word("end");
  if (comments) {
    end_line();
    fputs("%KOLMOEndSection\n", output.stream);
    output.column = 0;
  }
}

void show_page_start() {
  int w = progress_width(page_walk.page_count0, settings.page_copies);
  if (w + messages.progress_column > progress_limit) {
    fputc('\n', stderr);
    messages.progress_column = 0;
  }
  messages.progress_column = static_cast<int16_t>(messages.progress_column + w + 1);
  fprintf(stderr, "[%ld", static_cast<long>(page_walk.page_count0));
  fflush(stderr);
}

void show_copy_mark() {
  if (messages.progress_column + 1 > progress_limit) {
    fputc('\n', stderr);
    messages.progress_column = 0;
  }
  fputc('.', stderr);
  fflush(stderr);
  messages.progress_column++;
}

void show_page_end() {
  fputs("] ", stderr);
  fflush(stderr);
  messages.progress_column = static_cast<int16_t>(messages.progress_column + 2);
}

// In reverse order each page leads to the one before it through its back
// pointer. The pointer must lead backwards to a bop, so that a damaged file
// cannot send the walk round in a circle.
long previous_page(long bop_position) {
  int32_t pointer = read_quad();
  if (pointer < 0 || pointer >= bop_position - 1) report("! Bad DVI file: expected bop");
  seek_dvi_file(pointer);
  if (read_byte() != DVI_BOP) report("! Bad DVI file: expected bop");
  return static_cast<long>(pointer) + 1;
}

void output_page() {
  long page_start = 0;
  for (int32_t i = 0; i < settings.page_copies; i++) {
    if (i == 0 && settings.page_copies > 1) page_start = dvi_file_position();
    if (i > 0) {
      seek_dvi_file(page_start);
      if (!settings.quiet) show_copy_mark();
    }
    interpret_page();
  }
  if (!settings.quiet) show_page_end();
}

// One pass over the section's pages.
void output_pages(Section* s) {
  bool reverse = settings.reverse_order;
  long next_position = s->start;
  if (!reverse) seek_dvi_file(next_position);
  int32_t pages_left = s->page_count;
  while (pages_left-- > 0) {
    long position = next_position;
    if (reverse) seek_dvi_file(position);
    page_walk.page_count0 = read_quad();
    if (!page_wanted(page_walk.page_count0)) {
      if (reverse) {
        skip_bytes(bop_counts_after_count0);
        next_position = previous_page(position);
      } else {
        skip_bytes(bop_bytes_after_count0);
        skip_page();
        if (next_command() != DVI_BOP) return;  // the walk counted no further page
      }
      pages_left++;
      continue;
    }
    if (!settings.quiet) show_page_start();
    skip_bytes(bop_counts_after_count0);
    if (reverse && pages_left > 0) {
      next_position = previous_page(position);
      seek_dvi_file(position + bop_parameter_bytes);  // back to the page's commands
    } else {
      skip_bytes(bop_parameter_bytes - bop_count_bytes);  // the pointer
    }
    output_page();
    if (!reverse && next_command() != DVI_BOP) return;
  }
}

}  // namespace

int progress_width(int32_t page_number, int32_t copies) {
  int32_t n = static_cast<int16_t>(page_number);
  int w = n < 0 ? 2 : 1;
  for (int32_t m = std::abs(n); m >= 10; m /= 10) w++;
  if (copies < 20) w += copies - 1;
  return w;
}

void output_section(Section* s, int16_t repeats) {
  open_section();
  download_section_fonts(s);
  for (int16_t i = 0; i < repeats; i++) output_pages(s);
  close_section();
}
