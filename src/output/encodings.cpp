// Encoding vectors: StandardEncoding (the codes seac names its parts by)
// and the arrays of encoding files that map lines re-encode fonts with.
#include <cstring>

#include "output/type1.h"

namespace {

// Builds 256-entry tables of glyph names indexed by character code, in which a code without a name
// holds an empty string. One table is fixed, joined once from the two lists below and then shared
// by every caller. The others are read from PostScript text: next_word cuts the text into words,
// and read_encoding_vector looks among them for the array's name, then takes the names between its
// brackets in code order.
struct Named {
  int code;
  const char* name;
};

// The codes above 127 that StandardEncoding names.
const Named standard_high[] = {
    {161, "exclamdown"}, {162, "cent"}, {163, "sterling"}, {164, "fraction"}, {165, "yen"},
    {166, "florin"}, {167, "section"}, {168, "currency"}, {169, "quotesingle"}, {170, "quotedblleft"},
    {171, "guillemotleft"}, {172, "guilsinglleft"}, {173, "guilsinglright"}, {174, "fi"}, {175, "fl"},
    {177, "endash"}, {178, "dagger"}, {179, "daggerdbl"}, {180, "periodcentered"}, {182, "paragraph"},
    {183, "bullet"}, {184, "quotesinglbase"}, {185, "quotedblbase"}, {186, "quotedblright"},
    {187, "guillemotright"}, {188, "ellipsis"}, {189, "perthousand"}, {191, "questiondown"},
    {193, "grave"}, {194, "acute"}, {195, "circumflex"}, {196, "tilde"}, {197, "macron"},
    {198, "breve"}, {199, "dotaccent"}, {200, "dieresis"}, {202, "ring"}, {203, "cedilla"},
    {205, "hungarumlaut"}, {206, "ogonek"}, {207, "caron"}, {208, "emdash"}, {225, "AE"},
    {227, "ordfeminine"}, {232, "Lslash"}, {233, "Oslash"}, {234, "OE"}, {235, "ordmasculine"},
    {241, "ae"}, {245, "dotlessi"}, {248, "lslash"}, {249, "oslash"}, {250, "oe"}, {251, "germandbls"},
};

// Codes 32 to 126.
const char* const standard_ascii[] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one",
    "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
    "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash",
    "bracketright", "asciicircum", "underscore", "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h",
    "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde",
};

std::array<std::string, 256> make_standard() {
  std::array<std::string, 256> names;
  // The list starts at code 32, so code 65 takes entry 33, "A".
  for (int c = 32; c <= 126; c++) names[static_cast<size_t>(c)] = standard_ascii[c - 32];
  for (const Named& n : standard_high) names[static_cast<size_t>(n.code)] = n.name;
  return names;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool ends_name(char c) { return is_space(c) || strchr("()<>[]{}/%", c) != nullptr; }

// The next word of text at i ("[", "]", "/name", a name or number), with
// comments passed over; empty at the end.
std::string next_word(const std::string& text, size_t& i) {
  for (;;) {
    while (i < text.size() && is_space(text[i])) i++;
    if (i >= text.size()) return "";
    if (text[i] != '%') break;
    while (i < text.size() && text[i] != '\n' && text[i] != '\r') i++;
  }
  // The first character is taken unconditionally, so the slash of a name does not end it: "/a/b"
  // gives "/a", then "/b".
  size_t b = i++;
  // A bracket is a word by itself. The character cannot be 0 here, which strchr would find as the
  // terminator, because is_space has passed over it.
  if (strchr("[]{}()<>", text[b]) == nullptr)
    while (i < text.size() && !ends_name(text[i])) i++;
  return text.substr(b, i - b);
}

}  // namespace

const std::array<std::string, 256>& standard_encoding_names() {
  static const std::array<std::string, 256> names = make_standard();
  return names;
}

bool read_encoding_vector(const std::string& text, const std::string& name, std::array<std::string, 256>& out) {
  const std::string key = "/" + name;
  size_t i = 0;
  for (std::string w = next_word(text, i); !w.empty(); w = next_word(text, i)) {
    if (w != key) continue;
    // The look ahead uses its own cursor: when no "[" follows, the search goes on from the word
    // right after the key.
    size_t at = i;
    if (next_word(text, at) != "[") continue;
    // Codes past the end of a short vector stay empty. From here on a false return leaves out
    // cleared or partly filled; before this, out is untouched.
    out.fill("");
    size_t code = 0;
    for (std::string g = next_word(text, at); g != "]"; g = next_word(text, at)) {
      // The empty word at the end of the text fails the size test, so an unclosed array ends the
      // loop. A 257th name is refused too.
      if (g.size() < 2 || g[0] != '/' || code >= 256) return false;
      out[code++] = g.substr(1);
    }
    return true;
  }
  return false;
}
