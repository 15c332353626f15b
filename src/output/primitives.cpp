// Output primitives (see primitives.h). Everything goes into the stream's
// own large buffer: with glibc straight into its free room, else with the
// unlocked stdio calls (one thread writes); numbers are formatted with
// to_chars.
#include "output/primitives.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstring>


OutputState output;

static void put(char c) { putc_unlocked(c, output.stream); }

// At least n bytes of free room straight in the stream's buffer: where it
// starts, or null when the bytes must go through stdio. The room is what
// putc_unlocked writes into: none on a line-buffered or unbuffered stream,
// and none before the first write.
static inline char* free_room(size_t n) {
#if defined(__GLIBC__)
  FILE* f = output.stream;
  if (static_cast<size_t>(f->_IO_write_end - f->_IO_write_ptr) >= n) return f->_IO_write_ptr;
#else
  (void)n;
#endif
  return nullptr;
}

// The free room was written up to `end`.
static inline void used_room(char* end) {
#if defined(__GLIBC__)
  output.stream->_IO_write_ptr = end;
#else
  (void)end;
#endif
}

static void put_text(const char* text, size_t n) {
  if (char* at = free_room(n)) {
    memcpy(at, text, n);
    used_room(at + n);
    return;
  }
  fwrite_unlocked(text, 1, n, output.stream);
}

// Room of a short token's text: a number or a font's name.
constexpr size_t SHORT_TOKEN = 16;

// What goes before a token of n characters: a newline when the token would
// pass column 72 or the line has reached column 52, a space after another
// token, else nothing (0). The column is moved past it.
static inline char token_separator(int n) {
  if ((!output.at_break && output.column >= 52) || output.column + n >= 72) {
    output.column = 0;
    return '\n';
  }
  if (output.at_break) return 0;
  output.column++;
  return ' ';
}

void buffer_output_stream(FILE* stream) {
  // Pages are written in many small pieces; a large buffer makes them few
  // large writes. (The buffer must be given: a size alone is ignored.)
  static char buffer[1 << 18];
  setvbuf(stream, buffer, _IOFBF, sizeof buffer);
}

void write_raw(const char* text, size_t n) { put_text(text, n); }

void emit_byte(char c) {
  if (output.column >= 72) {
    put('\n');
    output.column = 0;
  }
  put(c);
  output.column++;
  output.at_break = true;
}

// A pending string always ends with p before anything else is written.
static void flush_with_p() {
  if (output.pending_len > 0) {
    string_flush();
    emit_command_char('p');
  }
}

void emit_word(const char* text) { emit_text(text, static_cast<int>(strlen(text))); }

void emit_text(const char* text, int n) {
  flush_with_p();
  char sep = token_separator(n);
  if (sep) put(sep);
  put_text(text, static_cast<size_t>(n));
  output.column = static_cast<int16_t>(output.column + n);
  output.at_break = false;
}

// Texts made straight in the stream's free room: a text made elsewhere and
// copied would be read with wide loads right after the narrow stores that
// made it, and wait for them. `put` makes the text at the place it is
// given, which has `room` bytes, and returns its end.
template <size_t room, class Put>
[[gnu::noinline]] static void write_made_through_stdio(const Put& put) {
  char text[room];
  char* end = put(text);
  put_text(text, static_cast<size_t>(end - text));
}

template <size_t room, class Put>
static inline void write_made(const Put& put) {
  if (char* at = free_room(room)) [[likely]] {
    used_room(put(at));
    return;
  }
  write_made_through_stdio<room>(put);
}

// A token of n characters, which `make` puts at the place it is given
// (with room for SHORT_TOKEN bytes), after the separator token_separator
// gives, at p; returns its end.
template <class Make>
static inline char* put_token(char* p, int n, const Make& make) {
  char sep = token_separator(n);
  *p = sep;
  p += sep != 0;
  make(p);
  output.column = static_cast<int16_t>(output.column + n);
  output.at_break = false;
  return p + n;
}

static inline char* put_letter(char* p, char c) {
  return put_token(p, 1, [c](char* at) { *at = c; });
}

void emit_command_char(char c) {
  write_made<2>([c](char* p) { return put_letter(p, c); });
}

// The characters of n in decimal.
static int decimal_length(int32_t n) {
  uint32_t u = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  int length = n < 0 ? 2 : 1;
  for (; u >= 10; u /= 10) length++;
  return length;
}

static void put_decimal(char* at, int32_t n) { std::to_chars(at, at + SHORT_TOKEN, n); }

// A number token at p (no string pending).
static inline char* put_number(char* p, int32_t n) {
  return put_token(p, decimal_length(n), [n](char* at) { put_decimal(at, n); });
}

constexpr size_t NUMBER_ROOM = 1 + SHORT_TOKEN;

void emit_number(int32_t n) {
  flush_with_p();
  write_made<NUMBER_ROOM>([n](char* p) { return put_number(p, n); });
}

void emit_real(double value) {
  char text[64];
  snprintf(text, sizeof text, "%.2f", static_cast<double>(static_cast<float>(value)));
  emit_word(text);
}

// The two hexadecimal digits of every byte, so that a byte is one copy.
struct HexPairs {
  char pair[256][2];
};
static constexpr HexPairs make_hex_pairs() {
  HexPairs t{};
  const char* digits = "0123456789ABCDEF";
  for (int b = 0; b < 256; b++) {
    t.pair[b][0] = digits[b >> 4];
    t.pair[b][1] = digits[b & 15];
  }
  return t;
}
static constexpr HexPairs hex_pairs = make_hex_pairs();

void emit_hex(const uint8_t* bytes, int32_t count) {
  while (count > 0) {
    if (output.column > 70) {
      put('\n');
      output.column = 0;
    }
    int32_t k = (72 - output.column) / 2;
    if (k > count) k = count;
    output.column = static_cast<int16_t>(output.column + 2 * k);
    if (char* at = free_room(2 * static_cast<size_t>(k))) {
      for (int32_t i = 0; i < k; i++) memcpy(at + 2 * i, hex_pairs.pair[bytes[i]], 2);
      used_room(at + 2 * k);
    } else {
      for (int32_t i = 0; i < k; i++) put_text(hex_pairs.pair[bytes[i]], 2);
    }
    bytes += k;
    count -= k;
  }
}

void end_line() {
  if (output.column != 0) {
    put('\n');
    output.column = 0;
  }
  output.at_break = true;
}

void emit_line(const char* text) {
  end_line();
  emit_word(text);
  end_line();
}

void flush_full_string() {
  string_flush();
  emit_command_char('p');
}

void string_add_char(int code) { add_string_code(code); }

// The pending string at p, on a new line when it would reach column 70;
// returns its end. The whole room of the string is copied, then the
// parenthesis put after its text. The column is `col`, which the caller
// keeps: the stores into the stream may alias the output's state, which
// would then be read back from memory after each of them.
[[gnu::always_inline]] static inline char* put_pending(char* p, int& col) {
  OutputState& o = output;
  const int length = o.pending_len;
  if (col + length >= 70) {
    *p++ = '\n';
    col = 0;
  }
  *p++ = '(';
  memcpy(p, o.pending, sizeof o.pending);
  p += length;
  *p++ = ')';
  col += length + 2;
  o.pending_len = 0;
  return p;
}

static inline char* put_string(char* p) {
  int col = output.column;
  p = put_pending(p, col);
  output.column = static_cast<int16_t>(col);
  output.at_break = true;
  return p;
}

constexpr size_t STRING_ROOM = 1 + 1 + sizeof(OutputState::pending);

void string_flush() {
  write_made<STRING_ROOM>([](char* p) { return put_string(p); });
}

static const char identifier_alphabet[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Fonts 1 to 1302 are named by two characters: a capital from F to Z and a
// letter or digit. Past them the names take a capital from F to Z, a digit
// and one or more small letters (F0a, F0b, ..., Z9z, F0aa, ...): always
// PostScript names, and the digit keeps them apart from the words that
// header files define.

// The small letters of the name of font n past the two-character names:
// how many, and the rank of the name among those of that many letters.
static int identifier_letters(int64_t& rank) {
  int letters = 1;
  for (int64_t names = 21 * 10 * 26; rank >= names; names *= 26) {
    rank -= names;
    letters++;
  }
  return letters;
}

constexpr int64_t two_character_names = 21 * 62;

static int identifier_length(int32_t n) {
  int64_t k = n > 0 ? n - 1 : 0;
  if (k < two_character_names) return 2;
  k -= two_character_names;
  return 2 + identifier_letters(k);
}

// Writes the name of font n at `at`, without a terminator.
static void put_identifier(char* at, int32_t n) {
  int64_t k = n > 0 ? n - 1 : 0;
  if (k < two_character_names) {
    at[0] = static_cast<char>('F' + k / 62);
    at[1] = identifier_alphabet[k % 62];
    return;
  }
  k -= two_character_names;
  int letters = identifier_letters(k);
  for (int i = 1 + letters; i >= 2; i--, k /= 26) at[i] = static_cast<char>('a' + k % 26);
  at[1] = static_cast<char>('0' + k % 10);
  at[0] = static_cast<char>('F' + k / 10);
}

const char* font_identifier(int32_t n, int* length) {
  static char id[SHORT_TOKEN];
  int l = identifier_length(n);
  put_identifier(id, n);
  id[l] = 0;
  if (length) *length = l;
  return id;
}

void select_font(int16_t section_font_number) {
  flush_with_p();
  const int32_t n = section_font_number;
  write_made<NUMBER_ROOM>([n](char* p) {
    return put_token(p, identifier_length(n), [n](char* at) { put_identifier(at, n); });
  });
}

// A horizontal move with a string pending: a delta within 4 pixels of no
// motion takes l..t, one within 4 pixels of the last delta takes c..k.
//
// This is the commonest thing a page writes, so its text (the string, any
// number and the letter, with the breaks and spaces the primitives would
// put between them) is put together here and written at once.
// The longest text of a move after a string: a newline, the string in its
// parentheses, a newline, a number, a separator, a newline and the letter.
constexpr size_t MOVE_TEXT_ROOM = STRING_ROOM + SHORT_TOKEN + 5;

// The number of a move that takes b, at p, and the separator after it.
// (Out of line: moves this long are rare, and the common move's frame
// stays small.)
[[gnu::noinline]] static char* put_move_number(char* p, int32_t d) {
  OutputState& o = output;
  // On the next line when it would pass column 72.
  int length = decimal_length(d);
  if (o.column + length >= 72) {
    *p++ = '\n';
    o.column = 0;
  }
  put_decimal(p, d);
  p += length;
  o.column = static_cast<int16_t>(o.column + length);
  // b follows the number: a space, or a new line from column 52 on.
  *p++ = o.column >= 52 ? '\n' : ' ';
  o.column = static_cast<int16_t>(o.column >= 52 ? 0 : o.column + 1);
  o.last_delta = d;
  o.delta_known = true;
  return p;
}

// The texts of the moves of fewer than SHORT_MOVE pixels that take b: the
// number, a space and b, the first character in the low byte, and the
// number's length in the top byte. At high resolutions most kerns inside
// words take a number of one or two digits; the text looked up whole costs
// a quarter of the instructions of counting the digits and making them.
constexpr int32_t SHORT_MOVE = 1000;

struct ShortMoves {
  uint64_t text[2 * SHORT_MOVE - 1];
};

static constexpr uint64_t short_move_text(int32_t d) {
  char reversed[4] = {};
  int n = 0;
  for (int32_t u = d < 0 ? -d : d; n == 0 || u > 0; u /= 10)
    reversed[n++] = static_cast<char>('0' + u % 10);
  if (d < 0) reversed[n++] = '-';
  uint64_t text = 0;
  for (int i = 0; i < n; i++)
    text |= uint64_t{static_cast<uint8_t>(reversed[i])} << (8 * (n - 1 - i));
  text |= uint64_t{' '} << (8 * n) | uint64_t{'b'} << (8 * (n + 1));
  return text | static_cast<uint64_t>(n) << 56;
}

static constexpr ShortMoves make_short_moves() {
  ShortMoves t{};
  for (int32_t d = 1 - SHORT_MOVE; d < SHORT_MOVE; d++)
    t.text[d + SHORT_MOVE - 1] = short_move_text(d);
  return t;
}
static constexpr ShortMoves short_moves = make_short_moves();

// The text of a move of fewer than SHORT_MOVE pixels that takes b, at p
// (which has room for 9 bytes), with the break before the number and the
// separator after it as put_move_number puts them; returns its end. All 8
// bytes of the table's entry are stored; what follows the text is free room.
[[gnu::always_inline]] static inline char* put_short_move(char* p, int32_t d, int& col) {
  uint64_t text = short_moves.text[d + SHORT_MOVE - 1];
  const int length = static_cast<int>(text >> 56);
  // On the next line when it would pass column 72.
  if (col + length >= 72) [[unlikely]] {
    *p++ = '\n';
    col = 0;
  }
  col += length;
  // b follows the number: a space, or a new line from column 52 on.
  const bool after = col >= 52;
  text ^= static_cast<uint64_t>(after ? ' ' ^ '\n' : 0) << (8 * length);
  // The first character is the low byte: in memory it comes first only on
  // a little-endian machine.
  if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
  memcpy(p, &text, sizeof text);
  col = after ? 1 : col + 2;
  return p + length + 2;
}

// Puts the text of the move at p (which has MOVE_TEXT_ROOM bytes) and
// returns its end.
[[gnu::always_inline]] static inline char* put_move_after_string(char* p, int32_t d) {
  OutputState& o = output;
  // The output's state in locals, read before the text is stored.
  int col = o.column;
  const int32_t last_delta = o.last_delta;
  const bool delta_known = o.delta_known;
  p = put_pending(p, col);
  // Then the motion; after the string no space is needed before it.
  int64_t from_last = static_cast<int64_t>(d) - last_delta;
  char letter;
  o.at_break = false;
  if (d >= -4 && d <= 4) {
    letter = static_cast<char>('p' + d);
  } else if (delta_known && from_last >= -4 && from_last <= 4) {
    letter = static_cast<char>('g' + from_last);
    o.last_delta = d;
  } else {
    o.last_delta = d;
    o.delta_known = true;
    if (d > -SHORT_MOVE && d < SHORT_MOVE) [[likely]] {
      p = put_short_move(p, d, col);
      o.column = static_cast<int16_t>(col);
      return p;
    }
    o.column = static_cast<int16_t>(col);
    p = put_move_number(p, d);
    col = o.column;
    letter = 'b';
  }
  if (col + 1 >= 72) {
    *p++ = '\n';
    col = 0;
  }
  *p++ = letter;
  o.column = static_cast<int16_t>(col + 1);
  return p;
}

// Flattened so that the text is made in this function: GCC otherwise makes
// the lambda a function of its own, a second call for every move.
[[gnu::flatten]] void move_after_string(int32_t d) {
  write_made<MOVE_TEXT_ROOM>([d](char* p) { return put_move_after_string(p, d); });
}

static bool fits_32_bits(int64_t d) { return d >= INT32_MIN && d <= INT32_MAX; }

void sync_position() {
  bool pending = output.pending_len > 0;
  int64_t dh = static_cast<int64_t>(output.cur_h) - output.last_h;
  int64_t dv = static_cast<int64_t>(output.cur_v) - output.last_v;
  // A difference beyond 32 bits (only on absurd pages) goes as an absolute move.
  bool absolute = !fits_32_bits(dh) || !fits_32_bits(dv);
  const int32_t h = output.cur_h, v = output.cur_v;
  // Each text is made at once, as its tokens one by one would write it.
  if (dv != 0 || absolute) {
    if (pending) {
      write_made<STRING_ROOM + 2 * NUMBER_ROOM + 2>([h, v](char* p) {
        return put_letter(put_number(put_number(put_string(p), h), v), 'y');
      });
    } else if (dh != 0 || absolute) {
      write_made<2 * NUMBER_ROOM + 2>(
          [h, v](char* p) { return put_letter(put_number(put_number(p, h), v), 'a'); });
    } else {
      const int32_t d = static_cast<int32_t>(dv);
      write_made<NUMBER_ROOM + 2>([d](char* p) { return put_letter(put_number(p, d), 'x'); });
    }
  } else if (dh != 0) {
    const int32_t d = static_cast<int32_t>(dh);
    if (pending)
      move_after_string(d);
    else
      write_made<NUMBER_ROOM + 2>([d](char* p) { return put_letter(put_number(p, d), 'w'); });
  }
  output.last_h = output.cur_h;
  output.last_v = output.cur_v;
}

void start_char_anywhere(int16_t font_number) {
  sync_position();
  if (font_number != output.last_font) {
    select_font(font_number);
    output.last_font = font_number;
  }
}

void emit_rule(int32_t width, int32_t height) {
  emit_number(output.cur_h);
  emit_number(output.cur_v);
  if (width == output.last_rule_w && height == output.last_rule_h) {
    emit_command_char('V');
  } else {
    emit_number(width);
    emit_number(height);
    emit_command_char('v');
    output.last_rule_w = width;
    output.last_rule_h = height;
  }
}

void reset_positions() {
  output.last_h = UNKNOWN_POSITION;
  output.last_v = UNKNOWN_POSITION;
  output.last_rule_w = UNKNOWN_POSITION;
  output.last_rule_h = UNKNOWN_POSITION;
  output.last_font = -1;
}

void forget_delta() { output.delta_known = false; }
