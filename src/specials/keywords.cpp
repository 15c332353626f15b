// Keyword parser, error limiter and literal output of the special handlers.
#include "specials/keywords.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/messages.h"
#include "output/primitives.h"

const FigureKeyword figure_keywords[figure_keyword_count] = {
    {"psfile", KEYWORD_STRING, nullptr},
    {"ifffile", KEYWORD_STRING, "iff2ps"},
    {"tekfile", KEYWORD_STRING, "tek2ps"},
    {"hsize", KEYWORD_REAL, nullptr},
    {"vsize", KEYWORD_REAL, nullptr},
    {"hoffset", KEYWORD_REAL, nullptr},
    {"voffset", KEYWORD_REAL, nullptr},
    {"hscale", KEYWORD_REAL, nullptr},
    {"vscale", KEYWORD_REAL, nullptr},
    {"angle", KEYWORD_REAL, nullptr},
    {"llx", KEYWORD_REAL, nullptr},
    {"lly", KEYWORD_REAL, nullptr},
    {"urx", KEYWORD_REAL, nullptr},
    {"ury", KEYWORD_REAL, nullptr},
    {"rwi", KEYWORD_REAL, nullptr},
    {"rhi", KEYWORD_REAL, nullptr},
    {"clip", KEYWORD_NO_VALUE, nullptr},
};

KeywordParse keyword_parse;
SpecialErrors special_errors;

namespace {

// The value of a keyword without one; rewritten on every call in case a
// handler cut it.
char empty_value[1];

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_keyword(const char* written, const char* row) {
  for (; *written != '\0' && *row != '\0'; written++, row++) {
    if (lower(*written) != *row) return false;
  }
  return *written == *row;
}

int find_keyword(const char* written) {
  for (int i = 0; i < figure_keyword_count; i++) {
    if (same_keyword(written, figure_keywords[i].keyword)) return i;
  }
  return KEYWORD_UNKNOWN;
}

// A quoted value runs to the same quote, any other to the next space; the
// closing delimiter is cut off. Returns the cursor after the value.
char* read_value(char* cursor) {
  cursor = skip_special_blanks(cursor);
  char delimiter = ' ';
  if (*cursor == '"' || *cursor == '\'') delimiter = *cursor++;
  keyword_parse.value_text = cursor;
  while (*cursor != '\0' && *cursor != delimiter) cursor++;
  if (*cursor != '\0') *cursor++ = '\0';
  return cursor;
}

// Only finite numbers count: an infinity or NaN would reach the PostScript
// as a word no interpreter reads as a number.
void read_real() {
  const char* text = keyword_parse.value_text;
  char* end = nullptr;
  float value = strtof(text, &end);
  if (end == text || !std::isfinite(value)) {
    report_special_errorf("Non-numeric value (%s) given for keyword %s", shown_text(text).c_str(),
                          shown_text(keyword_parse.keyword_text).c_str());
    value = 0;
  }
  keyword_parse.value_real = value;
}

}  // namespace

void LiteralPlace::take(char c) {
  if (comment) {
    comment = c != '\n' && c != '\r' && c != '\f';
  } else if (depth > 0) {
    if (escaped)
      escaped = false;
    else if (c == '\\')
      escaped = true;
    else if (c == '(')
      depth++;
    else if (c == ')')
      depth--;
  } else if (c == '%') {
    comment = true;
  } else if (c == '(') {
    depth = 1;
  }
}

char* next_keyword(char* cursor, int* index) {
  *index = KEYWORD_UNKNOWN;
  cursor = skip_special_blanks(cursor);
  if (*cursor == '\0') return nullptr;
  empty_value[0] = '\0';
  keyword_parse.keyword_text = cursor;
  keyword_parse.value_text = empty_value;
  while (*cursor != '\0' && !is_special_blank(*cursor) && *cursor != '=') cursor++;
  char separator = *cursor;
  if (separator != '\0') *cursor++ = '\0';
  *index = find_keyword(keyword_parse.keyword_text);
  if (*index == KEYWORD_UNKNOWN) return cursor;
  KeywordKind kind = figure_keywords[*index].kind;
  if (kind == KEYWORD_NO_VALUE) return cursor;
  if (separator != '\0' && separator != '=') {
    cursor = skip_special_blanks(cursor);
    if (*cursor == '=') {
      separator = '=';
      cursor++;
    }
  }
  if (separator == '=') cursor = read_value(cursor);
  if (kind == KEYWORD_REAL) read_real();
  return cursor;
}

void report_special_error(const char* text) {
  if (special_errors.special_errors_left > 0) {
    special_errors.special_errors_left--;
    report(text);
  } else if (special_errors.special_errors_left == 0) {
    special_errors.special_errors_left = -1;
    report("more errors in special, being ignored . . .");
  }
}

void report_special_errorf(const char* format, ...) {
  char text[200];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  report_special_error(text);
}

void emit_literal(const char* text) {
  // Characters waiting to be shown belong before the literal.
  if (output.pending_len > 0) {
    string_flush();
    emit_command_char('p');
  }
  FILE* stream = output.stream;
  putc_unlocked('\n', stream);
  int written = 0;
  LiteralPlace place;
  for (const char* p = text; *p != '\0'; p++) {
    char c = *p;
    bool code = place.in_code();
    place.take(c);
    // Only a space between tokens may become a line end: in a string it is
    // part of the text, and in a comment the rest would run as code.
    if (c == ' ' && code && written >= 66) {
      putc_unlocked('\n', stream);
      written = 0;
    } else {
      putc_unlocked(c, stream);
      written++;
    }
  }
  // A comment runs to the end of the text; the line end closes it.
  putc_unlocked('\n', stream);
}
