// Output primitives: everything a page body writes goes through these. They
// keep lines within 72 characters, separate tokens only where PostScript
// needs it, gather characters into one pending string and encode each move of
// the current point with the shortest of the prologue's one-letter commands.
#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

// A position register holding this value is unknown.
constexpr int32_t UNKNOWN_POSITION = -314159265;
// Room of the pending string: 70 characters between the parentheses.
constexpr int PENDING_ROOM = 70;

struct OutputState {
  FILE* stream = nullptr;     // the PostScript file or standard output; null when none is open
  int16_t column = 0;         // characters on the current line written through the primitives
  bool at_break = true;       // the last thing written ends a token by itself
  char pending[PENDING_ROOM + 2] = {};  // escaped text of characters waiting to be shown (pending_len bytes, no terminator)
  int16_t pending_len = 0;
  // The current position in device pixels (kept by the page interpreter and
  // the specials) and where the PostScript current point is. Each register
  // stands beside its partner, not beside the other axis: a character
  // compares both pairs, and two 32-bit registers side by side would be
  // compared as one 64-bit load, which must wait for the 32-bit stores the
  // previous character just made.
  int32_t cur_h = 0;
  int32_t last_h = UNKNOWN_POSITION;
  int32_t cur_v = 0;
  int32_t last_v = UNKNOWN_POSITION;
  int32_t last_delta = 0;     // delta last sent with b or c..k; the prologue keeps the same
  bool delta_known = true;    // the prologue's delta is last_delta (false after literal code)
  int16_t last_font = -1;     // section font number last selected on the page; -1 none
  int32_t last_rule_w = UNKNOWN_POSITION;  // size of the rule last drawn with v
  int32_t last_rule_h = UNKNOWN_POSITION;
};
extern OutputState output;

// Gives an output stream its large buffer; called right after it is opened.
void buffer_output_stream(FILE* stream);

// Writes n bytes straight to the stream, past the primitives: whole lines
// such as DSC comments, after which the caller sets the column.
void write_raw(const char* text, size_t n);
void emit_byte(char c);
void emit_word(const char* text);
// A word of n characters (no terminator needed).
void emit_text(const char* text, int n);
void emit_command_char(char c);
void emit_number(int32_t n);
void emit_real(double value);
void emit_hex(const uint8_t* bytes, int32_t count);
void end_line();
void emit_line(const char* text);
void string_add_char(int code);
void string_flush();

// How a character code stands in a PostScript string: itself, with a
// backslash before it, or as a backslash and three octal digits.
struct StringCode {
  char text[4];
  int8_t length;
};

constexpr StringCode string_code(int c) {
  if (c < 32 || c == '%' || c >= 127)
    return {{'\\', static_cast<char>('0' + ((c >> 6) & 3)), static_cast<char>('0' + ((c >> 3) & 7)),
             static_cast<char>('0' + (c & 7))},
            4};
  if (c == '(' || c == ')' || c == '\\') return {{'\\', static_cast<char>(c), 0, 0}, 2};
  return {{static_cast<char>(c), 0, 0, 0}, 1};
}

constexpr std::array<StringCode, 256> make_string_codes() {
  std::array<StringCode, 256> t{};
  for (int c = 0; c < 256; c++) t[c] = string_code(c);
  return t;
}

inline constexpr std::array<StringCode, 256> string_codes = make_string_codes();

// A full pending string is shown before more is added.
void flush_full_string();

// Adds a code to the pending string of `length` bytes (output.pending_len,
// or a copy of it the caller keeps) and returns its new length. The string
// is kept without a terminator and written by its length.
inline int16_t append_string_code(int16_t length, int code) {
  if (length > 66) [[unlikely]] {
    output.pending_len = length;
    flush_full_string();
    length = 0;
  }
  const StringCode& e = string_codes[code & 255];
  memcpy(output.pending + length, e.text, 4);  // the room holds four more after 66
  return static_cast<int16_t>(length + e.length);
}

inline void add_string_code(int code) {
  output.pending_len = append_string_code(output.pending_len, code);
}
// The PostScript name of section font n (two characters for the first
// 1302 fonts, more past them), in a static buffer; `length` (when given)
// gets its length.
const char* font_identifier(int32_t n, int* length = nullptr);
void select_font(int16_t section_font_number);
void sync_position();
// start_char's general form.
void start_char_anywhere(int16_t font_number);
// A move across by d with a string pending (the string goes first).
void move_after_string(int32_t d);

// start_char's commonest case by far: the next word on the line, in the
// same font, after the string of the word before. The move across from
// `last_h` to `cur_h` when it is that case, else 0.
inline int32_t next_word_move(int32_t cur_h, int32_t last_h, bool same_line, bool same_font,
                              int16_t pending_len) {
  if (!same_line || !same_font || pending_len <= 0) return 0;
  int64_t dh = static_cast<int64_t>(cur_h) - last_h;
  return dh >= INT32_MIN && dh <= INT32_MAX ? static_cast<int32_t>(dh) : 0;
}

// Moves the current point to the current position and selects section
// font `font_number` if another is selected: what a character needs before
// it joins the pending string.
inline void start_char(int16_t font_number) {
  const OutputState& o = output;
  if (int32_t dh = next_word_move(o.cur_h, o.last_h, o.cur_v == o.last_v,
                                  font_number == o.last_font, o.pending_len)) {
    move_after_string(dh);
    output.last_h = output.cur_h;
    return;
  }
  start_char_anywhere(font_number);
}

// Where the current point is after a character of escapement
// `pixel_width` shown at `cur_h` (PostScript keeps it in range).
inline int32_t char_end(int32_t cur_h, int32_t pixel_width) {
  int32_t end;
  if (!__builtin_add_overflow(cur_h, pixel_width, &end)) [[likely]]
    return end;
  return pixel_width > 0 ? INT32_MAX : INT32_MIN;
}

// Shows character `code` of section font `font_number`, whose escapement
// is `pixel_width`, at the current position.
inline void typeset_char(int16_t font_number, int32_t pixel_width, int code) {
  // Most characters follow the one before, in the same font, where it
  // ended: nothing to move and no font to select.
  if (output.cur_h != output.last_h || output.cur_v != output.last_v ||
      font_number != output.last_font) [[unlikely]]
    start_char(font_number);
  add_string_code(code);
  output.last_h = char_end(output.cur_h, pixel_width);
}
void emit_rule(int32_t width, int32_t height);
void reset_positions();
// After literal PostScript, which may have rolled the prologue's running
// delta back (with a restore) or changed it: the next delta is sent whole.
void forget_delta();
