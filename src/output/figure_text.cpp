// Figure file checks (see figure_text.h).
#include "output/figure_text.h"

#include <cstring>

namespace {

// Works out what kind of figure a file holds from its first bytes, then follows the copied text
// one character at a time to know what it leaves open. The caller keeps one PsBalance per figure
// and feeds it through track_ps_char, which hands code and string characters to their own
// trackers. After the last character, ps_balanced tells whether anything is open and
// write_ps_closers ends it.
enum PsState : int16_t { PS_CODE, PS_COMMENT, PS_STRING, PS_HEX, PS_ASCII85 };

constexpr int sniff_room = 1024;

uint32_t little_endian(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void track_code(PsBalance& b, int c) {
  if (b.after_less) {
    b.after_less = false;
    if (c == '<') return;  // a dictionary
    if (c == '~') {
      b.state = PS_ASCII85;
      return;
    }
    b.state = PS_HEX;
    // The character after a single '<' already belongs to the hex string, so it is tracked again
    // in the new state; for "<>" it closes the string at once.
    track_ps_char(b, c);
    return;
  }
  switch (c) {
    case '%': b.state = PS_COMMENT; break;
    case '(': b.state = PS_STRING, b.string_depth = 1; break;
    case '<': b.after_less = true; break;
    case '{': b.procedures++; break;
    // A stray '}' is ignored, since a negative count would hide a later '{' that stays open.
    case '}': if (b.procedures > 0) b.procedures--; break;
    default: break;
  }
}

void track_string(PsBalance& b, int c) {
  if (b.escaped) {
    b.escaped = false;
  } else if (c == '\\') {
    b.escaped = true;
  } else if (c == '(') {
    b.string_depth++;
  } else if (c == ')' && --b.string_depth == 0) {
    b.state = PS_CODE;
  }
}

}  // namespace

FigureFile classify_figure(FILE* file) {
  unsigned char head[sniff_room];
  size_t n = fread(head, 1, sizeof head, file);
  fseek(file, 0, SEEK_SET);
  FigureFile f;
  if (n >= 12 && head[0] == 0xC5 && head[1] == 0xD0 && head[2] == 0xD3 && head[3] == 0xC6) {
    f.kind = FIGURE_DOS_EPS;
    f.section_start = little_endian(head + 4);
    f.section_length = little_endian(head + 8);
    return f;
  }
  if (n >= 2 && head[0] == '%' && head[1] == '!') return f;
  // Text without the "%!" line is taken as PostScript; an image, a PDF file
  // or anything else with NUL bytes is not.
  if (n >= 5 && memcmp(head, "%PDF-", 5) == 0) f.kind = FIGURE_NOT_POSTSCRIPT;
  // A first byte of 128 exempts the file from the NUL test, and an empty file stays FIGURE_TEXT.
  if (n > 0 && head[0] != 128 && memchr(head, 0, n) != nullptr) f.kind = FIGURE_NOT_POSTSCRIPT;
  return f;
}

void track_ps_char(PsBalance& b, int c) {
  switch (b.state) {
    case PS_CODE: track_code(b, c); break;
    case PS_COMMENT:
      if (c == '\n' || c == '\r' || c == '\f') b.state = PS_CODE;
      break;
    case PS_STRING: track_string(b, c); break;
    case PS_HEX:
      if (c == '>') b.state = PS_CODE;
      break;
    default:  // ASCII85, ended by "~>"
      if (b.after_tilde && c == '>') b.state = PS_CODE;
      b.after_tilde = c == '~';
      break;
  }
}

// An unfinished comment counts as balanced because a line end closes it, but a lone '<' does not.
bool ps_balanced(const PsBalance& b) {
  return b.procedures == 0 && !b.after_less &&
         (b.state == PS_CODE || b.state == PS_COMMENT);
}

void write_ps_closers(const PsBalance& b, FILE* out) {
  if (b.state == PS_STRING) {
    // A backslash at the very end would escape the first closer.
    if (b.escaped) putc(' ', out);
    // Strings close before procedures, being inside them: "{(a(b" has string depth 2 and one
    // brace, so it gets "))}".
    for (int32_t i = 0; i < b.string_depth; i++) putc(')', out);
  } else if (b.state == PS_HEX || b.after_less) {
    putc('>', out);
  } else if (b.state == PS_ASCII85) {
    fputs("~>", out);
  }
  for (int32_t i = 0; i < b.procedures; i++) putc('}', out);
  putc('\n', out);
}
