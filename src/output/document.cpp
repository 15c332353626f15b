// Document structure (see document.h).
#include "output/document.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/messages.h"
#include "base/settings.h"
#include "config/paths.h"
#include "output/copy.h"
#include "output/figure_text.h"
#include "output/headers.h"
#include "output/paper.h"
#include "output/primitives.h"
#include "output/subsets.h"
#include "platform/platform.h"

// Frames the PostScript output file: opening comments, setup section, page brackets and closing
// lines. open_output chooses the stream and paper and writes the header, write_setup then begins
// TeXDict, begin_page and end_page bracket each page, and close_output ends the file. They share
// the global output, whose column and pending text must agree with what is written straight to the
// stream, and document, where setup_done and epsf decide which comments appear. After a fatal
// error close_output_after_error first repairs the unfinished PostScript, then goes through
// close_output. reset_output_state drops everything for a fresh start.
DocumentState document;
DocumentJob document_job;

namespace {

bool comments_on() { return !settings.no_structured_comments; }

// The system's reason when a write to the file failed (disk full, a
// file-size limit, a closed standard output), 0 when all went out; closes
// the file. A failed write leaves the error flag set and its bytes in the
// buffer, so the last flush says why.
int write_failure(FILE* f) {
  // Cleared so that an old errno is not blamed. When the error flag is set but the flush leaves no
  // errno, EIO stands in, so a failure is not returned as 0.
  errno = 0;
  int failure = 0;
  if (fflush(f) != 0 || ferror(f)) failure = errno != 0 ? errno : EIO;
  // Closing can fail too, but the first reason found is kept.
  if (fclose(f) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  return failure;
}

// The file is cut short: that must never pass for success.
[[noreturn]] void report_write_failure(int failure) {
  const char* name = document_job.output_name;
  if (name == nullptr || name[0] == '\0') name = "standard output";
  fatalf("! Problems with file writing; probably disk full. (%.200s: %s)", shown_text(name).c_str(),
         strerror(failure));
}

void open_stream() {
  const char* name = document_job.output_name;
  if (name == nullptr || name[0] == '\0') {
    output.stream = stdout;
  } else if (name[0] == '!' || name[0] == '|') {
    report("! can't open output pipe");
  } else {
    output.stream = open_traced_output(name, document.temporary);
    if (output.stream == nullptr)
      fatalf("! couldn't open PostScript file %.200s: %s", shown_text(name).c_str(), strerror(errno));
    if (!document.temporary.empty()) {
      set_interrupt_note(document.temporary, "Interrupted: the unfinished " + shown_text(document.temporary.c_str()) +
                                                 " is removed, " + shown_text(name) + " is as it was");
    }
    buffer_output_stream(output.stream);
  }
}

// A whole file takes the output's name; one cut short by a write error is
// removed, so the name keeps what it held. Returns the failure, or the
// reason the rename failed.
int finish_file(int failure) {
  if (document.temporary.empty()) return failure;
  if (failure != 0) {
    discard_output_file(document.temporary);
  } else if (int refused = commit_output_file(document.temporary, document_job.output_name)) {
    document.temporary.clear();
    fatalf("! couldn't rename the finished PostScript file to %.200s: %s",
           shown_text(document_job.output_name).c_str(), strerror(refused));
  }
  document.temporary.clear();
  return failure;
}

// Zero section_pages means the file holds the whole job. Otherwise the section's pages are
// counted, multiplied by both kinds of copies when there are several sections: 10 pages with
// page_copies 2 and collated_copies 3 give 60. The product is formed in 64 bits.
int64_t file_page_count(int32_t section_pages) {
  if (section_pages == 0) return document_job.total_pages;
  int64_t count = section_pages;
  if (document_job.several_sections)
    count *= static_cast<int64_t>(settings.page_copies) * settings.collated_copies;
  return count;
}

const char* first_line() {
  if (document_job.multi_section) return "%!PS (but not EPSF because of memory limits)";
  if (document.epsf) return "%!PS-Adobe-2.0 EPSF-2.0";
  return "%!PS-Adobe-2.0";
}

// A null or empty box makes the file ordinary PostScript; other text makes it EPSF. The box is cut
// to the size of its field.
void take_bounding_box(const char* epsf_box) {
  snprintf(document.bounding_box, sizeof document.bounding_box, "%s", epsf_box != nullptr ? epsf_box : "");
  document.epsf = document.bounding_box[0] != '\0';
  if (document_job.try_epsf && !document.epsf) report("We tried, but couldn't make it EPSF.");
}

void write_header_comments(int32_t section_pages, const char* epsf_box) {
  FILE* f = output.stream;
  // Has to precede first_line, which reads document.epsf.
  take_bounding_box(epsf_box);
  fprintf(f, "%s\n", first_line());
  fprintf(f, "%%%%Creator: kolmo %s\n", KOLMO_VERSION);
  if (document_job.dvi_name[0] != '\0') {
    fputs("%%Title: ", f);
    put_comment_text(document_job.dvi_name);
    putc('\n', f);
  }
  char date[64];
  format_creation_date(date, sizeof date);
  fprintf(f, "%%%%CreationDate: %s\n", date);
  if (!document.epsf) {
    // A reversed file of 12 pages gets "12 -1" here and "Descend" below.
    fprintf(f, "%%%%Pages: %lld%s\n", static_cast<long long>(file_page_count(section_pages)),
            settings.reverse_order ? " -1" : "");
    fprintf(f, "%%%%PageOrder: %sscend\n", settings.reverse_order ? "De" : "A");
  }
  // Relies on open_output having called choose_paper before the header is written.
  const PaperSize* p = paper.chosen_paper;
  int w = scaled_to_big_points(p->width);
  int h = scaled_to_big_points(p->height);
  if (document_paper.landscape) {
    fputs("%%Orientation: Landscape\n", f);
    fprintf(f, "%%%%BoundingBox: 0 0 %d %d\n", w, h);
  } else if (document.epsf) {
    fprintf(f, "%%%%BoundingBox: %s\n", document.bounding_box);
  } else {
    fprintf(f, "%%%%BoundingBox: 0 0 %d %d\n", w, h);
  }
  write_document_fonts();
  write_paper_code(true);
  fputs("%%EndComments\n", f);
}

}  // namespace

bool output_is_open() { return output.stream != nullptr; }

// A line end inside the text (CR, LF and also form feed end a PostScript
// comment) would turn the rest into PostScript code, so every control
// character is shown as '?'.
void put_comment_text(const char* text) {
  for (; *text != '\0'; text++) {
    // Unsigned, so that bytes from 128 up pass unchanged instead of comparing as negative and
    // turning into '?'.
    unsigned char c = static_cast<unsigned char>(*text);
    putc(c < ' ' || c == 0x7f ? '?' : c, output.stream);
  }
}

// Returns false, leaving *when untouched, if the year does not fit tm_year. On success the fields
// not set below, such as tm_yday, are 0.
bool utc_date(long long seconds, struct tm* when) {
  // Days since 1970-01-01 to the proleptic Gregorian calendar, by eras of
  // 400 years (146097 days) counted from 0000-03-01.
  long long days = seconds / 86400, rest = seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 second becomes day -1
  // with rest 86399, which is 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    days--;
  }
  // Years start in March here, so a leap day falls at the end of a year. For day 0, z is 719468,
  // era 4, day_of_era 135080, year_of_era 369 and day_of_year 306; m is then 10, which gives 1
  // January 1970.
  long long z = days + 719468;
  // The subtraction makes the division round down for negative z.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long day_of_era = z - era * 146097;
  // The correction terms take out the leap days, so that dividing by 365 gives whole years.
  long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // From March on, each run of five months has 153 days; the same ratio turns m back into its
  // first day for tm_mday.
  long long m = (5 * day_of_year + 2) / 153;  // 0 is March
  long long year = year_of_era + era * 400 + (m >= 10 ? 1 : 0);
  if (year - 1900 < INT_MIN || year - 1900 > INT_MAX) return false;
  *when = {};
  when->tm_year = static_cast<int>(year - 1900);
  when->tm_mon = static_cast<int>(m < 10 ? m + 2 : m - 10);
  when->tm_mday = static_cast<int>(day_of_year - (153 * m + 2) / 5 + 1);
  when->tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  when->tm_hour = static_cast<int>(rest / 3600);
  when->tm_min = static_cast<int>(rest / 60 % 60);
  when->tm_sec = static_cast<int>(rest % 60);
  return true;
}

void format_creation_date(char* buffer, int size) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A reproducible build gives its own time, which is read as UTC. It is
  // worked out here: gmtime would load the time zone first, and apply the
  // leap seconds of a zone that has them.
  struct tm when = {};
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  long long seconds = epoch != nullptr ? strtoll(epoch, &end, 10) : 0;
  // Only a complete, non-negative number counts; an empty value, "12x" or "-5" falls back to the
  // local clock. A number too large for utc_date leaves a zeroed tm, printed as "Sun Jan 00
  // 00:00:00 1900".
  if (epoch != nullptr && end != epoch && *end == '\0' && seconds >= 0) {
    if (!utc_date(seconds, &when)) when = {};
  } else {
    time_t t = time(nullptr);
    if (localtime_r(&t, &when) == nullptr) when = {};
  }
  // The years past INT_MAX - 1900 that tm holds are counted in long long.
  snprintf(buffer, static_cast<size_t>(size), "%s %s %02d %02d:%02d:%02d %4lld",
           days[(when.tm_wday % 7 + 7) % 7], months[(when.tm_mon % 12 + 12) % 12], when.tm_mday,
           when.tm_hour, when.tm_min, when.tm_sec, static_cast<long long>(when.tm_year) + 1900);
}

void write_command_line_comment(int argc, char** argv) {
  FILE* f = output.stream;
  fputs("%KOLMOCommandLine:", f);
  // The length of the key just written.
  int width = 18;
  for (int i = 0; i < argc && argv[i] != nullptr; i++) {
    const char* arg = argv[i];
    int len = static_cast<int>(strlen(arg));
    bool quoted = false;
    for (const char* c = arg; *c != '\0'; c++) {
      unsigned char u = static_cast<unsigned char>(*c);
      if (u <= 32 || u >= 128) quoted = true;
    }
    int extra = quoted ? 2 : 0;
    width += len + 1 + extra;
    // Arguments are not split, so a long one may still pass column 72. The new width counts "%+",
    // the space, the argument and its quotes. A first unquoted argument of 53 characters reaches
    // 72 and stays; one of 54 moves down.
    if (width > 72) {
      fputs("\n%+", f);
      width = len + 3 + extra;
    }
    fputs(quoted ? " \"" : " ", f);
    put_comment_text(arg);
    if (quoted) putc('"', f);
  }
  putc('\n', f);
}

void write_document_fonts() {
  FILE* f = output.stream;
  HeaderItem* item = headers.document_fonts;
  if (item == nullptr) return;
  fputs("%%DocumentFonts:", f);
  // What the 16 characters of the key leave of 72 columns; the continuation mark "%%+" leaves 69.
  int room = 56;
  for (bool first = true; item != nullptr; item = item->next, first = false) {
    int len = static_cast<int>(strlen(item->file_name));
    // A name needs len + 1 columns with its space. After a first name of 30 the room is 25, so a
    // name of 24 fits and one of 25 starts a new line. The first name stays beside the key
    // whatever its length.
    if (!first && len >= room) {
      fputs("\n%%+", f);
      room = 69;
    }
    putc(' ', f);
    put_comment_text(item->file_name);
    room -= len + 1;
  }
  putc('\n', f);
}

// The text up to the first newline of the code is skipped; code without a newline writes nothing.
// Of the lines after it, those starting with '!' go out in comment mode, without the mark and its
// following spaces, and the others only in code mode.
void write_paper_code(bool comment_mode) {
  const char* code = paper.chosen_paper != nullptr ? paper.chosen_paper->code : nullptr;
  if (code == nullptr) return;
  FILE* f = output.stream;
  const char* line = strchr(code, '\n');
  while (line != nullptr) {
    line++;
    const char* next = strchr(line, '\n');
    size_t len = next != nullptr ? static_cast<size_t>(next - line) : strlen(line);
    bool comment = line[0] == '!';
    if (comment && comment_mode) {
      const char* text = line + 1;
      while (text < line + len && *text == ' ') text++;
      fwrite(text, 1, static_cast<size_t>(line + len - text), f);
      putc('\n', f);
    } else if (!comment && !comment_mode) {
      fwrite(line, 1, len, f);
      putc('\n', f);
    }
    line = next;
  }
}

// 6578176 scaled points make 100 big points. The added 65780, just under one big point, rounds up
// while forgiving a tiny excess: 40258437 (8.5 inches) gives 612, but 40258439 gives 613. The
// result has to fit 16 bits.
int16_t scaled_to_big_points(int32_t s) {
  int64_t a = static_cast<int64_t>(s) + 65780;
  int64_t points = (a / 6578176) * 100 + ((a % 6578176) * 100) / 6578176;
  return static_cast<int16_t>(points);
}

void open_output(int32_t section_pages, const char* epsf_box) {
  open_stream();
  choose_paper();
  FILE* f = output.stream;
  if (comments_on()) {
    write_header_comments(section_pages, epsf_box);
  } else {
    document.epsf = false;
    fputs("%!PS (but not EPSF; comments have been disabled)\n", f);
  }
  write_command_line_comment(document_job.argc, document_job.argv);
  fputs("%KOLMOSource: ", f);
  put_comment_text(document_job.dvi_comment);
  putc('\n', f);
  // The lines above went straight to the stream, so the position kept for the emit functions is
  // set to a fresh line.
  output.column = 0;
  output.at_break = true;
  document.setup_done = false;
  // close_output writes the matching restore under the same setting, which must therefore not
  // change in between.
  if (settings.safety_enclosure) fputs("/SafetyEnclosure save def\n", f);
  if (!settings.no_headers) send_headers();
}

// Can run again for a later section. setup_done is set only when comments are on, and it keeps the
// prolog and setup comments to the first call for a file.
void write_setup() {
  FILE* f = output.stream;
  bool comments = comments_on();
  bool first = !document.setup_done;
  bool multi = document_job.multi_section;
  if (document_job.setup_fonts != nullptr) document_job.setup_fonts();
  end_line();
  if (first && comments) {
    fputs("%%EndProlog\n%%BeginSetup\n", f);
    if (settings.hres == settings.vres) {
      fprintf(f, "%%%%Feature: *Resolution %ddpi\n", settings.hres);
    } else {
      fprintf(f, "%%%%Feature: *Resolution %dx%ddpi\n", settings.hres, settings.vres);
    }
    const char* code = paper.chosen_paper != nullptr ? paper.chosen_paper->code : "";
    // With several sections the paper code goes once into the shared setup, inside its own TeXDict
    // begin and end, because %%EndSetup is written before the section starts. The test further
    // down then skips it for this first call.
    if (multi && code != nullptr && code[0] != '\0') {
      fputs("TeXDict begin\n", f);
      write_paper_code(false);
      fputs("end\n", f);
    }
    if (settings.manual_feed) fputs("%%Feature: *ManualFeed True\n", f);
    if (multi) fputs("%%EndSetup\n", f);
  }
  if (multi && comments) fputs("%KOLMOBeginSection\n", f);
  emit_word("TeXDict");
  emit_word("begin");
  if (!(first && multi && comments)) {
    putc('\n', f);
    write_paper_code(false);
    output.column = 0;
    output.at_break = true;
  }
  if (settings.manual_feed) emit_word("@manualfeed");
  if (document_paper.landscape) emit_word("@landscape");
  if (settings.uncollated_copies != 1) {
    emit_number(settings.uncollated_copies);
    emit_word("@copies");
  }
  if (first && comments) {
    // The words emitted above must end their line first, since %%EndSetup has to start at column
    // one.
    end_line();
    document.setup_done = true;
    if (!multi) fputs("%%EndSetup\n", f);
  }
}

// Appends the decimal form of n at p; returns the end.
template <typename Number>
static char* put_decimal(char* p, Number n) {
  return std::to_chars(p, p + 24, n).ptr;
}

static char* put_literal(char* p, const char* text) {
  size_t n = strlen(text);
  memcpy(p, text, n);
  return p + n;
}

void begin_page(int32_t tex_page) {
  reset_positions();
  end_line();
  document.page_ordinal++;
  // The page's lines are put together here rather than by formatted
  // printing: they are written for every page.
  if (comments_on() && (document_job.multi_section || !document.epsf)) {
    char line[80];
    char* p = line;
    if (document_job.multi_section) {
      p = put_decimal(put_literal(p, "%KOLMOSectionPage: "), tex_page);
    } else {
      p = put_decimal(put_literal(p, "%%Page: "), tex_page);
      *p++ = ' ';
      p = put_decimal(p, static_cast<long long>(document.page_ordinal));
    }
    *p++ = '\n';
    write_raw(line, static_cast<size_t>(p - line));
  }
  output.column = 0;
  emit_number(tex_page);
  char ordinal[24];
  int length = static_cast<int>(put_decimal(ordinal, static_cast<long long>(document.page_ordinal - 1)) - ordinal);
  emit_text(ordinal, length);
  emit_text("bop", 3);
  output.last_delta = 0;
  output.delta_known = true;
}

void end_page() { emit_word("eop"); }

void close_output() {
  if (output.stream == nullptr || document.closing) return;
  document.closing = true;
  FILE* f = output.stream;
  // A fatal error in the middle of a page may leave characters waiting.
  if (output.pending_len > 0) {
    string_flush();
    emit_command_char('p');
  }
  putc('\n', f);
  fputs("userdict /end-hook known{end-hook}if\n", f);
  if (settings.safety_enclosure) fputs("SafetyEnclosure restore\n", f);
  if (comments_on()) fputs("%%EOF\n", f);
  if (settings.send_ctrl_d) putc(4, f);
  int failure = write_failure(f);
  output.stream = nullptr;
  output.column = 0;
  output.at_break = true;
  failure = finish_file(failure);
  document.closing = false;
  if (failure != 0) report_write_failure(failure);
}

// Takes off the operand stack what the unfinished page left there (bop
// keeps the depth it began with in @ops) and ends the dictionaries begun
// since TeXDict was, TeXDict included. What lies below belongs to whoever
// runs the file (a document that includes it, a print spooler) and stays.
static const char* const unwind_stacks =
    "/TeXDict where{pop TeXDict/@ops known{count TeXDict/@ops get sub\n"
    "dup 0 gt{{pop}repeat}{pop}ifelse}if{countdictstack array dictstack\n"
    "false exch{TeXDict eq or}forall not{exit}if end}loop}if\n";

void close_output_after_error() {
  if (output.stream == nullptr || document.closing) return;
  FILE* f = output.stream;
  // This comes first: inside an open string or procedure of the figure, anything written next
  // would be taken as part of it.
  if (copying.balance != nullptr) {
    write_ps_closers(*copying.balance, f);
  } else if (copying.source != nullptr) {
    putc('\n', f);  // a copied file may stop in the middle of a line
  }
  // Waiting characters go out before the stacks are unwound, because their command needs TeXDict,
  // which unwind_stacks ends.
  if (output.pending_len > 0) {
    string_flush();
    emit_command_char('p');
  }
  end_line();
  fputs(unwind_stacks, f);
  close_output();
}

const char* suspend_output() {
  if (document.temporary.empty()) {
    // Written in place (a FIFO, a device, a link, another's file): closing
    // would end a FIFO reader's input, and opening it again would wait for
    // a reader for ever. The stream stays open; a failed flush stays in its
    // error flag for the end.
    fflush(output.stream);
    return document_job.output_name;
  }
  int failure = write_failure(output.stream);
  output.stream = nullptr;
  if (failure != 0) {
    discard_output_file(document.temporary);
    document.temporary.clear();
    report_write_failure(failure);
  }
  return document.temporary.c_str();
}

void resume_output() {
  output.column = 0;
  if (output.stream != nullptr) return;
  output.stream = open_traced(document.temporary.c_str(), "a");
  if (output.stream == nullptr) {
    discard_output_file(document.temporary);
    document.temporary.clear();
    report("! couldn't reopen PostScript file");
  }
  buffer_output_stream(output.stream);
}

void reset_output_state() {
  if (output.stream == stdout) fflush(stdout);
  if (output.stream != nullptr && output.stream != stdout) fclose(output.stream);
  if (!document.temporary.empty()) discard_output_file(document.temporary);
  if (copying.source != nullptr) fclose(copying.source);
  output = OutputState{};
  document = DocumentState{};
  document_job = DocumentJob{};
  paper = PaperState{};
  document_paper = DocumentPaper{};
  headers = HeaderState{};
  header_requests = HeaderRequests{};
  copying = CopyState{};
  font_subsets = SubsetState{};
}
