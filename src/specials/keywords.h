// What the special handlers share: the keyword=value parser of figure
// specials, the limiter that keeps a document full of bad specials from
// flooding the console, and the writer of literal PostScript.
#pragma once
#include <cstdint>

// A blank as specials count it: codes 0 to 32. Bytes from 128 up are
// letters of names written in UTF-8 or a Latin code page ("header=café").
inline bool is_special_blank(char c) { return static_cast<unsigned char>(c) <= 32; }
inline char* skip_special_blanks(char* p) {
  while (*p != '\0' && is_special_blank(*p)) p++;
  return p;
}

enum KeywordKind : int8_t {
  KEYWORD_NO_VALUE,
  KEYWORD_STRING,
  KEYWORD_REAL,
};

// One row of the figure keyword table; `filter` is the command that turns
// the named file into PostScript (null for PostScript files and values).
struct FigureKeyword {
  const char* keyword;
  KeywordKind kind;
  const char* filter;
};

// Indexes into figure_keywords, in table order.
enum FigureKeywordIndex : int {
  KEYWORD_UNKNOWN = -1,
  KEYWORD_PSFILE = 0,
  KEYWORD_IFFFILE,
  KEYWORD_TEKFILE,
  KEYWORD_HSIZE,
  KEYWORD_VSIZE,
  KEYWORD_HOFFSET,
  KEYWORD_VOFFSET,
  KEYWORD_HSCALE,
  KEYWORD_VSCALE,
  KEYWORD_ANGLE,
  KEYWORD_LLX,
  KEYWORD_LLY,
  KEYWORD_URX,
  KEYWORD_URY,
  KEYWORD_RWI,
  KEYWORD_RHI,
  KEYWORD_CLIP,
};
constexpr int figure_keyword_count = 17;
extern const FigureKeyword figure_keywords[figure_keyword_count];

// Results of the last next_keyword call; the texts point into the special's
// own text, which the parser cuts with terminators.
struct KeywordParse {
  char* keyword_text = nullptr;  // as written, whatever its case
  char* value_text = nullptr;    // "" when the keyword has no value
  float value_real = 0;          // for keywords of the real kind
};
extern KeywordParse keyword_parse;

// Parses the next keyword (and its value) at cursor. Returns the cursor
// after them, or null when only blanks remain; *index is the keyword's row in
// figure_keywords or KEYWORD_UNKNOWN.
char* next_keyword(char* cursor, int* index);

struct SpecialErrors {
  int16_t special_errors_left = 20;  // messages still to be shown
};
extern SpecialErrors special_errors;

// Reports a special error while the limit lasts; after 20 one notice says
// the rest are ignored.
void report_special_error(const char* text);
// The same, formatted into a buffer of about 200 characters (longer texts,
// such as a special's own text, are cut).
void report_special_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where PostScript text stands, character by character, for the line
// breaking of literals: in code, in a string (parentheses nest, a
// backslash escapes the next character) or in a comment up to the line end.
struct LiteralPlace {
  int32_t depth = 0;  // open parentheses of the string
  bool escaped = false;
  bool comment = false;
  bool in_code() const { return depth == 0 && !comment; }
  void take(char c);
};

// Writes literal PostScript between newlines of its own, breaking long lines
// at spaces between tokens (outside strings and comments).
void emit_literal(const char* text);
