// Type 1 font files (PFB or PFA): the parts a partial download needs, the
// glyphs and Subrs a set of glyphs reaches, and the font written again with
// only those, as kolmo writes fonts (clear text, the encrypted part in
// hexadecimal lines, 512 zeros and the closing text).
#pragma once
#include <array>
#include <set>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// A Subr or a glyph's charstring within the decrypted private part.
struct Type1Program {
  int32_t number = 0;   // Subr number (Subrs only)
  std::string name;     // glyph name (CharStrings only)
  size_t data = 0;      // offset of its encrypted bytes in the private part
  size_t length = 0;
  std::string lead;     // the entry's text before the bytes: "dup 5 23 RD " or "/A 80 RD "
  std::string rd;       // the token that reads the bytes ("RD", "-|")
  std::string end;      // the token after them ("NP", "ND", "noaccess put")
};

// What a glyph brings with it: the Subrs it calls, the glyphs its seac
// composes it from, and the number tokens that name Subrs.
struct Type1GlyphUse {
  bool known = false;
  std::string fault;              // why the charstring cannot be followed
  std::vector<int32_t> subrs;     // Subr numbers, as found
  std::vector<int32_t> parts;     // glyph indices of its seac base and accent
};

struct Type1Font {
  std::string fault;               // empty when the font could be taken apart
  std::string font_name;
  std::string clear;               // up to and including "eexec", line ends as newlines
  std::vector<uint8_t> priv;       // the decrypted private part, its lead bytes included
  std::string tail;                // "cleartomark" and what follows it
  int32_t len_iv = 4;
  int64_t whole_size = 0;          // bytes of the file
  // Places in `clear`: the /Encoding definition, the spans to leave out.
  size_t encoding_begin = 0, encoding_end = 0;
  std::vector<std::pair<size_t, size_t>> clear_cuts;
  std::vector<std::pair<size_t, size_t>> priv_cuts;
  bool standard_encoding = false;
  std::array<std::string, 256> encoding;  // the font's own, "" for .notdef
  // Places in `priv`: the counts of "/Subrs n array" and "/CharStrings n
  // dict", where the entries begin and end.
  size_t subrs_count_at = 0, subrs_count_end = 0, subrs_begin = 0, subrs_end = 0;
  size_t chars_count_at = 0, chars_count_end = 0, chars_begin = 0, chars_end = 0;
  bool has_subrs = false;
  int32_t subr_array_size = 0;
  std::vector<Type1Program> subrs;    // in file order
  std::vector<int32_t> subr_slot;     // Subr number -> index in subrs, -1 when absent
  std::vector<Type1Program> glyphs;   // in file order
  std::unordered_map<std::string, int32_t> glyph_index;
  // Filled as glyphs are followed.
  std::vector<Type1GlyphUse> uses;
  // The number tokens that name Subrs: (program, offset of the token in its
  // decrypted bytes), the glyphs numbered first, then the Subrs by slot.
  std::set<std::pair<int32_t, size_t>> subr_refs;
  std::vector<std::vector<uint8_t>> plain_subrs;  // decrypted on first call
};

// Takes the font file apart; `fault` says why when it cannot be.
Type1Font parse_type1(const std::vector<uint8_t>& file);
// Whether the bytes are a Type 1 font file (PFB, or PFA by its first line).
bool looks_like_type1(const std::vector<uint8_t>& file);
// Follows a glyph's charstring (and every Subr and seac part it reaches);
// the result is kept in font.uses.
const Type1GlyphUse& follow_glyph(Type1Font& font, int32_t glyph);
// The glyphs of `wanted` with .notdef and their seac parts, and the Subrs
// they reach with Subrs 0-4: true when all could be followed, else `fault`
// says why.
bool close_subset(Type1Font& font, std::vector<bool>& glyphs, std::vector<bool>& subrs, std::string& fault);
// The font with only the marked glyphs and Subrs, renumbered.
std::string write_type1_subset(const Type1Font& font, const std::vector<bool>& glyphs,
                               const std::vector<bool>& subrs);
// Printer memory: the part every subset holds, and what one glyph adds.
int64_t type1_fixed_cost(const Type1Font& font);
int64_t type1_program_cost(const Type1Program& p);
// The 256 names of the first "/name [ ... ]" encoding array of `name` in a
// PostScript text (an .enc file); false when there is none.
bool read_encoding_vector(const std::string& text, const std::string& name, std::array<std::string, 256>& out);
// The names of StandardEncoding, "" where it has none.
const std::array<std::string, 256>& standard_encoding_names();
