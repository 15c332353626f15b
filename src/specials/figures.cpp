// Figure specials (see figures.h).
#include "specials/figures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/secure.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/paths.h"
#include "output/document.h"
#include "output/copy.h"
#include "output/figure_text.h"
#include "output/primitives.h"
#include "specials/keywords.h"

// Writes a figure special as a figure environment: begin, settings, set, figure body, end.
// figure_special hands its keywords one at a time to take_keyword, which writes number and flag
// settings at once but keeps a file name in the shared state until include_named_figure places the
// file. That state is cleared at the start of each keyword special, and the first file name,
// accepted or refused, blocks later ones. literal_figure_special writes the same frame without
// using the state.
FigureState figure;

namespace {

constexpr int command_room = 404;  // 403 characters and the terminator

// What ends the protected reading of a literal; a comment where the
// interpreter reads the literal as it stands.
constexpr const char* literal_end_marker = "%@endliteral";
// Characters of the special a literal's error message quotes.
constexpr size_t literal_name_room = 24;
// Characters of the special the message of an unclosed literal shows.
constexpr size_t literal_shown_room = 60;

// A file keyword or a bare file name. Names that would not fit the buffer
// are refused rather than cut, since a cut name could open another file.
void take_figure_name(const char* name, const char* filter) {
  // A leading backquote is left out of the check, as it is when include_named_figure copies the
  // figure. A refusal still counts as a name given, so figure_special does not complain about a
  // missing psfile as well.
  if (!secure_file_allowed(name[0] == '`' ? name + 1 : name)) {
    figure.name_refused = true;
    return;
  }
  if (strlen(name) >= sizeof figure.figure_name_buffer) {
    figure.name_refused = true;
    report_special_errorf("Figure file name %s is longer than 99 characters; figure will be blank",
                          shown_text(name).c_str());
    return;
  }
  snprintf(figure.figure_name_buffer, sizeof figure.figure_name_buffer, "%s", name);
  figure.filter = filter;
}

// A whole number when the value is one within a thousandth, else six
// decimals.
void emit_keyword_value(float value) {
  // Adds a half away from zero and truncates: 71.9996 gives 72 and is written whole, while 72.5
  // gives 73, is off by 0.5 and comes out as 72.500000. The range is tested before the cast, which
  // is undefined for values that do not fit.
  double rounded = value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
  if (std::fabs(rounded) < 2147483647.0 && std::fabs(rounded - value) < 0.001) {
    emit_number(static_cast<int32_t>(rounded));
    return;
  }
  // The largest float has 39 digits before the point; with sign, point and six decimals that makes
  // 47 characters.
  char text[64];
  snprintf(text, sizeof text, "%f", value);
  emit_word(text);
}

// The procedure is named from the table, whatever case the special used,
// since the prologue defines only the lower-case names.
void emit_keyword_procedure(int index) {
  char name[16];
  snprintf(name, sizeof name, "@%s", figure_keywords[index].keyword);
  emit_word(name);
}

bool name_taken() { return figure.figure_name_buffer[0] != '\0' || figure.name_refused; }

void take_keyword(int index) {
  // A word that is no keyword may be a bare file name, but only while no name has been taken and
  // the file can be found; otherwise it is reported, as a misspelled keyword would be.
  if (index == KEYWORD_UNKNOWN) {
    const char* word = keyword_parse.keyword_text;
    // Under -R a word that names a file out of reach is not even looked for.
    if (!name_taken() && settings.secure && !secure_name_ok(word)) {
      take_figure_name(word, nullptr);
    } else if (!name_taken() && figure_exists(word)) {
      take_figure_name(word, nullptr);
    } else {
      report_special_errorf("Unknown keyword (%s) in \\special will be ignored",
                            shown_text(word).c_str());
    }
    return;
  }
  const FigureKeyword& row = figure_keywords[index];
  if (row.kind == KEYWORD_STRING) {
    if (name_taken()) {
      report_special_errorf("More than one \\special %s given; %s ignored", "psfile",
                            shown_text(keyword_parse.value_text).c_str());
    } else {
      take_figure_name(keyword_parse.value_text, row.filter);
    }
  } else if (row.kind == KEYWORD_REAL) {
    // PostScript operands precede their operator, so hsize=72 becomes 72 @hsize.
    emit_keyword_value(keyword_parse.value_real);
    emit_keyword_procedure(index);
  } else {
    emit_keyword_procedure(index);
  }
}

void include_named_figure() {
  const char* name = figure.figure_name_buffer;
  // The filter is tested before the backquote, so a name with a filter is passed on with its first
  // character intact.
  if (figure.filter != nullptr) {
    run_figure_filter(figure.filter, name);
  } else if (name[0] == '`') {
    copy_figure(name + 1, true);
  } else {
    copy_figure(name, false);
  }
}

bool output_to_named_file() {
  const char* out = document_job.output_name;
  return out != nullptr && out[0] != '\0' && out[0] != '-';
}

}  // namespace

bool figure_exists(const char* name) {
  FILE* f = search_document(config.fig_path, name, "r");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

void run_figure_filter(const char* filter, const char* name) {
  FILE* f = search_document(config.pict_path, name, "r");
  if (f == nullptr) {
    fprintf(stderr, " couldn't open %s\n", shown_text(name).c_str());
    return;
  }
  fclose(f);
  if (!settings.quiet) {
    fprintf(stderr, " [%s", shown_text(paths.found_name).c_str());
    fflush(stderr);
  }
  char command[command_room];
  if (output_to_named_file()) {
    putc('\n', output.stream);
    const char* written = suspend_output();
    snprintf(command, sizeof command, "%s -f %s %s", filter, paths.found_name, written);
    run_command(command);
    resume_output();
  } else {
    snprintf(command, sizeof command, "%s -f %s", filter, paths.found_name);
    run_command(command);
  }
  if (!settings.quiet) fputs("]", stderr);
}

void figure_special(char* text) {
  figure.figure_name_buffer[0] = '\0';
  figure.filter = nullptr;
  figure.name_refused = false;
  sync_position();
  emit_word("@beginspecial");
  int index = KEYWORD_UNKNOWN;
  for (char* p = text; (p = next_keyword(p, &index)) != nullptr;) take_keyword(index);
  emit_word("@setspecial");
  // The body must come after @setspecial, which is why the name was only remembered during the
  // loop. For "psfile=a.eps hsize=72" the output is @beginspecial 72 @hsize @setspecial, the file,
  // then @endspecial. The closing word is written even without a file, so the environment stays
  // balanced.
  if (figure.figure_name_buffer[0] != '\0') {
    include_named_figure();
  } else if (!figure.name_refused) {
    report_special_error("No \\special psfile was given; figure will be blank");
  }
  emit_word("@endspecial");
}

namespace {

// The special as a PostScript string for the message of an error in its
// literal: its start, printable characters only.
std::string literal_name(const char* text) {
  std::string name = "(\"";
  size_t n = 0;
  for (const char* p = text; *p != '\0' && n < literal_name_room; p++, n++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '(' || c == ')' || c == '\\') name += '\\';
    name += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
  }
  if (text[n] != '\0') name += "...";
  return name + ")";
}

// A literal that stops inside a string or procedure is closed, so it cannot
// swallow the document's own code after it.
void close_literal(const char* text) {
  PsBalance balance;
  for (const char* p = text; *p != '\0'; p++) track_ps_char(balance, static_cast<unsigned char>(*p));
  track_ps_char(balance, '\n');
  if (ps_balanced(balance)) return;
  // The message has room for the start of the special only: the rest of a
  // long one would push out what happened to it.
  std::string shown = shown_text(text);
  if (shown.size() > literal_shown_room) shown = shown.substr(0, literal_shown_room) + "...";
  report_special_errorf("Literal PostScript in \\special \"%s ends inside a string or procedure; closing it",
                        shown.c_str());
  write_ps_closers(balance, output.stream);
}

}  // namespace

void literal_figure_special(char* text) {
  sync_position();
  emit_word("@beginspecial");
  emit_word("@setspecial");
  // A literal holding the marker would end its own reading early: it runs
  // unprotected.
  bool protect = strstr(text, literal_end_marker) == nullptr;
  if (protect) {
    end_line();
    fprintf(output.stream, "%s @literal", literal_name(text).c_str());
  }
  emit_literal(text);
  close_literal(text);
  if (protect) fprintf(output.stream, "%s\n", literal_end_marker);
  output.column = 0;
  output.at_break = true;
  emit_word("@endspecial");
}
