// Taking a Type 1 font file apart: its clear text, the eexec-encrypted
// private part (decrypted) with its Subrs and CharStrings, and the closing
// text. A file kolmo cannot follow gets a fault and is sent as it is.
#include "output/type1.h"

#include <cstring>

namespace {

// Turns the bytes of a font file into a Type1Font: its clear text, its decrypted private part and
// the offsets of the pieces within them. parse_type1 runs the steps in order: split the file,
// decrypt, read the clear text, read the private part, cut its end and take the closing text. The
// first step that fails leaves its reason in font.fault and ends the work, so the other fields can
// be trusted to be complete only when the fault is empty. The recorded offsets count from the
// start of font.clear or font.priv, so an edit that shifts either text would make them wrong.
constexpr uint16_t eexec_key = 55665;
constexpr int32_t most_entries = 1 << 16;  // Subrs or glyphs of one font

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
// strchr also matches the terminator of its list, so a zero byte, which counts as a blank, has to
// be ruled out.
bool is_delimiter(uint8_t c) { return strchr("()<>[]{}/%", c) != nullptr && c != 0; }

struct Token {
  size_t b = 0, e = 0;
};

// Reads the next PostScript token of s[0, n) at or after pos: blanks and
// comments are passed over, a string or hexadecimal string is one token.
bool next_token(const uint8_t* s, size_t n, size_t& pos, Token& t) {
  for (;;) {
    while (pos < n && is_space(s[pos])) pos++;
    if (pos >= n) return false;
    if (s[pos] != '%') break;
    while (pos < n && s[pos] != '\n' && s[pos] != '\r') pos++;
  }
  t.b = pos;
  uint8_t c = s[pos++];
  if (c == '(') {
    int depth = 1;
    while (pos < n && depth > 0) {
      uint8_t d = s[pos++];
      // The byte after a backslash is skipped, so \) does not close the string. A backslash at the
      // very end takes pos one past n, which is put right after the loop.
      if (d == '\\') pos++;
      else if (d == '(') depth++;
      else if (d == ')') depth--;
    }
    if (pos > n) pos = n;
  } else if (c == '<' || c == '>') {
    // << and >> are one token each; a single < runs on to its closing >.
    if (pos < n && s[pos] == c) pos++;
    else if (c == '<') while (pos < n && s[pos++] != '>') {}
  } else if (c == '[' || c == ']' || c == '{' || c == '}') {
  } else {
    if (c == '/' && pos < n && s[pos] == '/') pos++;
    while (pos < n && !is_space(s[pos]) && !is_delimiter(s[pos])) pos++;
  }
  t.e = pos;
  return true;
}

// A cursor over bytes it does not own, with the last token read in `t`. Callers look ahead with a
// copy and assign it back once the pattern fits, so a failed look consumes nothing.
struct Scanner {
  const uint8_t* s;
  size_t n;
  size_t pos = 0;
  Token t;
  std::string text() const { return std::string(reinterpret_cast<const char*>(s) + t.b, t.e - t.b); }
  bool next() { return next_token(s, n, pos, t); }
  bool is(const char* word) const {
    return t.e - t.b == strlen(word) && memcmp(s + t.b, word, t.e - t.b) == 0;
  }
  // The token as a plain decimal integer.
  bool number(int64_t& v) const {
    size_t i = t.b;
    bool negative = i < t.e && s[i] == '-';
    if (negative) i++;
    // At most 12 digits, which keeps the sum below far from overflow; a lone minus sign is refused
    // too.
    if (i == t.e || t.e - i > 12) return false;
    v = 0;
    for (; i < t.e; i++) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    if (negative) v = -v;
    return true;
  }
  bool next_number(int64_t& v) { return next() && number(v); }
  // Steps to the token `word` within `limit` tokens; false when not met.
  bool find(const char* word, int limit) {
    // The word itself counts towards the limit: find("def", 3) accepts "readonly def". A failed
    // search has still moved the scanner, so callers either give up or search with a copy.
    for (int i = 0; i < limit; i++) {
      if (!next()) return false;
      if (is(word)) return true;
    }
    return false;
  }
};

uint8_t decrypt_byte(uint8_t c, uint16_t& r) {
  uint8_t p = static_cast<uint8_t>(c ^ (r >> 8));
  // The key moves on with the encrypted byte, not the decrypted one, so bytes must be taken in
  // file order. Starting from 55665, the first byte is XORed with 55665 >> 8 = 217.
  r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  return p;
}

void eexec_decrypt(std::vector<uint8_t>& bytes) {
  uint16_t r = eexec_key;
  for (uint8_t& b : bytes) b = decrypt_byte(b, r);
}

// The three parts of the file: clear text, encrypted bytes, text after them.
struct Split {
  std::string clear, after;
  std::vector<uint8_t> binary;
};

// Bytes 16, 39, 0, 0 give 16 + 39 * 256 = 10000. The top byte is made unsigned first, so that a
// value of 128 or more is not shifted into an int's sign.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool split_pfb(const std::vector<uint8_t>& f, Split& out, std::string& fault) {
  size_t i = 0;
  bool seen_binary = false;
  while (i < f.size()) {
    // The comma expression stores the fault and returns false in one statement, as throughout this
    // code.
    if (f[i] != 128 || i + 2 > f.size()) return fault = "its segments are damaged", false;
    uint8_t type = f[i + 1];
    // The end segment has no length field, so it is tested before the six header bytes are
    // required. A file that just stops after a complete segment is accepted as well.
    if (type == 3) return true;
    if ((type != 1 && type != 2) || i + 6 > f.size()) return fault = "its segments are damaged", false;
    uint32_t length = le32(&f[i + 2]);
    i += 6;
    // Compared by subtraction, as i is at most f.size() here and a sum with a huge length could
    // wrap where size_t has 32 bits.
    if (length > f.size() - i) return fault = "its encrypted part is cut short", false;
    const uint8_t* p = &f[i];
    if (type == 2) {
      out.binary.insert(out.binary.end(), p, p + length);
      seen_binary = true;
    } else {
      (seen_binary ? out.after : out.clear).append(reinterpret_cast<const char*>(p), length);
    }
    i += length;
  }
  return true;
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool split_pfa(const std::vector<uint8_t>& f, Split& out, std::string& fault) {
  std::string text(f.begin(), f.end());
  size_t at = text.find("eexec");
  if (at == std::string::npos) return fault = "it has no encrypted part", false;
  size_t i = at + 5;
  out.clear = text.substr(0, i);
  out.after = text.substr(i);
  // Binary after the line end (as in .t1 files) unless four hexadecimal
  // digits begin it.
  size_t binary = i;
  while (binary < f.size() && (f[binary] == ' ' || f[binary] == '\t')) binary++;
  // At most one line end is passed over (CR, LF or CR LF), because a further blank may already be
  // an encrypted byte.
  if (binary < f.size() && f[binary] == '\r') binary++;
  if (binary < f.size() && f[binary] == '\n') binary++;
  while (i < f.size() && is_space(f[i])) i++;
  if (i + 4 > f.size() || hex_value(f[i]) < 0 || hex_value(f[i + 1]) < 0 || hex_value(f[i + 2]) < 0 ||
      hex_value(f[i + 3]) < 0) {
    // Searched from the end, since the word counts only after the encrypted bytes. Anything
    // between them and cleartomark is decrypted along with them and cut off by end_private.
    size_t tail = text.rfind("cleartomark");
    if (tail == std::string::npos || tail < binary) tail = f.size();
    out.binary.assign(f.begin() + static_cast<long>(binary), f.begin() + static_cast<long>(tail));
    out.after = text.substr(tail);
    return true;
  }
  // The first digit of a pair waits in `high`, -1 meaning none: 4 then f gives 4 << 4 | 15 = 79.
  // Zeros before cleartomark, and its own c, are digits too and are taken in; the loop stops at
  // the l, and end_private drops the excess.
  int high = -1;
  for (; i < f.size(); i++) {
    int v = hex_value(f[i]);
    if (v < 0) {
      if (is_space(f[i])) continue;
      break;
    }
    if (high < 0) {
      high = v;
    } else {
      out.binary.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (out.binary.size() < 4) return fault = "its encrypted part is not hexadecimal", false;
  out.after = text.substr(at + 5);
  return true;
}

// Replaces byte for byte, so CR LF becomes two line feeds and the length stays the same.
void normalise_line_ends(std::string& s) {
  for (char& c : s)
    if (c == '\r') c = '\n';
}

// The clear text: font name, encoding, the UniqueID and XUID to drop.
bool read_clear(Type1Font& font, std::string& fault) {
  const auto* s = reinterpret_cast<const uint8_t*>(font.clear.data());
  Scanner sc{s, font.clear.size(), 0, Token{}};
  while (sc.next()) {
    size_t start = sc.t.b;
    if (sc.is("/FontName")) {
      if (sc.next() && s[sc.t.b] == '/') font.font_name = sc.text().substr(1);
    } else if (sc.is("/FontType")) {
      int64_t v = 1;
      Scanner look = sc;
      // Only a number other than 1 is refused; a value that is not a plain number is left to the
      // scan.
      if (look.next_number(v) && v != 1) return fault = "it is not of FontType 1", false;
    } else if (sc.is("/BlendAxisTypes") || sc.is("/WeightVector") || sc.is("/BlendDesignPositions")) {
      return fault = "it is a Multiple Master font", false;
    } else if (sc.is("/UniqueID")) {
      int64_t v = 0;
      Scanner look = sc;
      // Cut only when a number and def follow directly; any other form stays in the text. As the
      // scanner then moves past the cut, clear_cuts is in ascending order without overlaps.
      if (look.next_number(v) && look.next() && look.is("def")) {
        font.clear_cuts.push_back({start, look.t.e});
        sc = look;
      }
    } else if (sc.is("/XUID")) {
      Scanner look = sc;
      if (look.next() && look.is("[") && look.find("]", 64) && look.find("def", 3)) {
        font.clear_cuts.push_back({start, look.t.e});
        sc = look;
      }
    } else if (sc.is("/Encoding")) {
      if (!sc.next()) break;
      font.encoding_begin = start;
      if (sc.is("StandardEncoding")) {
        font.standard_encoding = true;
        if (!sc.find("def", 3)) return fault = "its /Encoding cannot be read", false;
      } else {
        // "dup code /name put" until the def that ends the definition.
        Token last[3];
        int seen = 0;
        while (sc.next() && !sc.is("def")) {
          if (sc.is("eexec")) return fault = "its /Encoding cannot be read", false;
          // For "dup 65 /A put", `last` holds dup, 65 and /A when put is met, so encoding[65]
          // becomes "A". In the usual loop that fills the array with /.notdef, the token before
          // the name is exch, which is no number, and nothing is stored.
          if (sc.is("put") && seen >= 3 && s[last[2].b] == '/') {
            Scanner code = sc;
            code.t = last[1];
            int64_t c = 0;
            if (code.number(c) && c >= 0 && c < 256) {
              font.encoding[static_cast<size_t>(c)] =
                  std::string(reinterpret_cast<const char*>(s) + last[2].b + 1, last[2].e - last[2].b - 1);
            }
          }
          last[0] = last[1], last[1] = last[2], last[2] = sc.t;
          seen++;
        }
        // The loop also ends when the text runs out; `t` then still holds the last token read,
        // which is not def.
        if (!sc.is("def")) return fault = "its /Encoding cannot be read", false;
      }
      font.encoding_end = sc.t.e;
    } else if (sc.is("eexec")) {
      break;
    }
  }
  // Zero means no /Encoding was met, since the end of a real one lies past its first token. A
  // missing /FontName is no fault here.
  if (font.encoding_end == 0) return fault = "it has no /Encoding", false;
  return true;
}

// One "dup n length RD <bytes> NP" or "/name length RD <bytes> ND" entry,
// the scanner on its first token.
bool read_entry(Scanner& sc, Type1Font& font, Type1Program& p, std::string& fault) {
  size_t entry = sc.t.b;
  int64_t length = 0;
  if (!sc.next_number(length) || length < 0 || !sc.next()) return fault = "an entry of its Subrs or CharStrings cannot be read", false;
  p.rd = sc.text();
  // Exactly one blank separates the RD token from the binary data. The data may contain any byte
  // and must not be read as tokens, so the scanner is set past it by length: with RD ending at 110
  // and a length of 23, data starts at 111 and scanning resumes at 134.
  size_t data = sc.t.e + 1;
  // The first test keeps sc.n - data from wrapping below zero.
  if (data > sc.n || static_cast<uint64_t>(length) > sc.n - data)
    return fault = "a charstring runs past the end of its data", false;
  p.data = data;
  p.length = static_cast<size_t>(length);
  p.lead.assign(reinterpret_cast<const char*>(sc.s) + entry, data - entry);
  sc.pos = data + p.length;
  if (!sc.next()) return fault = "its CharStrings are cut short", false;
  p.end = sc.text();
  // Two-word endings such as "noaccess put" are joined, so that same_tokens compares them as one.
  if (sc.is("noaccess")) {
    if (!sc.next()) return fault = "its CharStrings are cut short", false;
    p.end += " " + sc.text();
  }
  // A negative lenIV means the charstrings have no leading bytes, so any length will do.
  if (font.len_iv >= 0 && p.length < static_cast<size_t>(font.len_iv))
    return fault = "a charstring is shorter than its lenIV", false;
  return true;
}

// The same RD and NP (or ND) tokens throughout, as every font kolmo
// rewrites has them.
bool same_tokens(const std::vector<Type1Program>& list, std::string& fault) {
  for (const Type1Program& p : list)
    if (p.rd != list[0].rd || p.end != list[0].end) return fault = "its RD and NP tokens do not match", false;
  return true;
}

bool read_subrs(Scanner& sc, Type1Font& font, std::string& fault) {
  int64_t count = 0;
  if (!sc.next_number(count) || count < 0 || count > most_entries) return fault = "its /Subrs array cannot be read", false;
  font.subrs_count_at = sc.t.b;
  font.subrs_count_end = sc.t.e;
  if (!sc.next() || !sc.is("array")) return fault = "its /Subrs array cannot be read", false;
  font.has_subrs = true;
  font.subr_array_size = static_cast<int32_t>(count);
  // Maps a Subr number to its place in font.subrs; -1 marks a number the file leaves out, which is
  // allowed.
  font.subr_slot.assign(static_cast<size_t>(count), -1);
  font.subrs_begin = font.subrs_end = sc.t.e;
  for (;;) {
    // Reads ahead so that the first token other than dup stays unread for the caller, which goes
    // on to look for /CharStrings.
    Scanner look = sc;
    if (!look.next() || !look.is("dup")) break;
    size_t entry = look.t.b;
    int64_t number = 0;
    if (!look.next_number(number) || number < 0 || number >= count) return fault = "a Subr number is out of range", false;
    if (font.subr_slot[static_cast<size_t>(number)] >= 0) return fault = "a Subr is given twice", false;
    // Puts the token's start back on dup, so the entry's lead text includes it, while the position
    // stays after the number: the next number read is the length.
    look.t.b = entry;
    Type1Program p;
    p.number = static_cast<int32_t>(number);
    if (!read_entry(look, font, p, fault)) return false;
    font.subr_slot[static_cast<size_t>(number)] = static_cast<int32_t>(font.subrs.size());
    font.subrs.push_back(std::move(p));
    sc = look;
    font.subrs_end = sc.t.e;
  }
  return same_tokens(font.subrs, fault);
}

bool read_charstrings(Scanner& sc, Type1Font& font, std::string& fault) {
  int64_t count = 0;
  // The count is not compared with the glyphs found; the entries run until the end token.
  if (!sc.next_number(count) || count < 0) return fault = "its /CharStrings cannot be read", false;
  font.chars_count_at = sc.t.b;
  font.chars_count_end = sc.t.e;
  if (!sc.find("begin", 4)) return fault = "its /CharStrings cannot be read", false;
  font.chars_begin = sc.t.e;
  for (;;) {
    if (!sc.next()) return fault = "its CharStrings are cut short", false;
    if (sc.is("end")) break;
    if (sc.s[sc.t.b] != '/' || font.glyphs.size() >= static_cast<size_t>(most_entries))
      return fault = "its CharStrings cannot be read", false;
    Type1Program p;
    p.name = sc.text().substr(1);
    if (!read_entry(sc, font, p, fault)) return false;
    // Done before push_back, while the list's size is still this glyph's index and its name has
    // not been moved away.
    font.glyph_index.emplace(p.name, static_cast<int32_t>(font.glyphs.size()));
    font.glyphs.push_back(std::move(p));
  }
  // The start of the end token, so the range holds the entries without it.
  font.chars_end = sc.t.b;
  if (font.glyphs.empty()) return fault = "it has no CharStrings", false;
  return same_tokens(font.glyphs, fault);
}

// The private part: lenIV, the UniqueID to drop, Subrs then CharStrings,
// and the closefile that ends it.
bool read_private(Type1Font& font, std::string& fault) {
  // Scanning starts after the four random bytes that open eexec data; offsets still count from the
  // start of priv.
  Scanner sc{font.priv.data(), font.priv.size(), 4, Token{}};
  bool subrs_read = false;
  while (sc.next()) {
    size_t start = sc.t.b;
    if (sc.is("/lenIV")) {
      int64_t v = 0;
      if (!sc.next_number(v) || v < -1 || v > 64) return fault = "its lenIV cannot be read", false;
      font.len_iv = static_cast<int32_t>(v);
    } else if (sc.is("/UniqueID") || sc.is("/XUID")) {
      Scanner look = sc;
      if (look.find("def", 40)) {
        font.priv_cuts.push_back({start, look.t.e});
        sc = look;
      }
    } else if (sc.is("/Subrs") && !subrs_read) {
      if (!read_subrs(sc, font, fault)) return false;
      subrs_read = true;
      // The Subrs must come first and /CharStrings within 12 tokens of them, which leaves room for
      // the words that close the array.
      if (!sc.find("/CharStrings", 12)) return fault = "its Subrs are not followed by CharStrings", false;
      return read_charstrings(sc, font, fault);
    } else if (sc.is("/CharStrings")) {
      // Reached when no /Subrs came before: a font without them is accepted.
      return read_charstrings(sc, font, fault);
    }
  }
  return fault = "it has no CharStrings", false;
}

// Cuts the private part after the closefile that ends it.
bool end_private(Type1Font& font, std::string& fault) {
  static const char key[] = "closefile";
  const uint8_t* b = font.priv.data();
  size_t n = font.priv.size();
  // Starts behind the glyphs, so charstring bytes that happen to spell the word cannot match. What
  // follows is no part of the font but trailing bytes run through the decryption; blanks directly
  // after the word are kept.
  for (size_t i = font.chars_end; i + 9 <= n; i++) {
    if (memcmp(b + i, key, 9) != 0) continue;
    size_t end = i + 9;
    while (end < n && (b[end] == '\n' || b[end] == '\r' || b[end] == ' ' || b[end] == '\t')) end++;
    font.priv.resize(end);
    return true;
  }
  return fault = "its encrypted part is cut short", false;
}

void take_tail(Type1Font& font, const std::string& after) {
  size_t at = after.find("cleartomark");
  // Whatever precedes cleartomark, such as zeros or the hexadecimal text split_pfa leaves there,
  // is not kept. The tail is never empty, so back() below is valid.
  font.tail = at == std::string::npos ? "cleartomark\n" : after.substr(at);
  normalise_line_ends(font.tail);
  if (font.tail.back() != '\n') font.tail += '\n';
}

}  // namespace

bool looks_like_type1(const std::vector<uint8_t>& file) {
  // A segment marker followed by a text segment. A file that passes neither this nor the header
  // test gets no subset from note_font_file.
  if (file.size() >= 2 && file[0] == 128 && file[1] == 1) return true;
  auto starts = [&](const char* s) {
    size_t n = strlen(s);
    return file.size() >= n && memcmp(file.data(), s, n) == 0;
  };
  return starts("%!PS-AdobeFont") || starts("%!FontType1");
}

Type1Font parse_type1(const std::vector<uint8_t>& file) {
  Type1Font font;
  font.whole_size = static_cast<int64_t>(file.size());
  Split split;
  std::string& fault = font.fault;
  // An empty file goes to split_pfa, which reports that it has no encrypted part.
  bool ok = !file.empty() && file[0] == 128 ? split_pfb(file, split, fault) : split_pfa(file, split, fault);
  if (!ok) return font;
  if (split.binary.size() < 4) {
    fault = "its encrypted part is missing";
    return font;
  }
  font.clear = std::move(split.clear);
  normalise_line_ends(font.clear);
  while (!font.clear.empty() && font.clear.back() == '\n') font.clear.pop_back();
  if (font.clear.size() < 5 || font.clear.compare(font.clear.size() - 5, 5, "eexec") != 0) {
    fault = "its clear text does not end with eexec";
    return font;
  }
  // Exactly one line end after eexec, however many the file had.
  font.clear += '\n';
  font.priv = std::move(split.binary);
  eexec_decrypt(font.priv);
  // The order matters: end_private searches from the chars_end that read_private sets.
  if (!read_clear(font, fault) || !read_private(font, fault) || !end_private(font, fault)) return font;
  take_tail(font, split.after);
  font.uses.resize(font.glyphs.size());
  font.plain_subrs.resize(font.subrs.size());
  return font;
}
