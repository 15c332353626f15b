// The glyphs and Subrs a partial download of a Type 1 font keeps, and the
// font written with only those: the charstrings are followed as a
// printer runs them (Subr calls, hint replacement through OtherSubr 3,
// seac), the kept Subrs renumbered and the numbers that call them
// rewritten, the whole encrypted again.
#include "output/type1.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint16_t eexec_key = 55665;
constexpr uint16_t charstring_key = 4330;
// The glyph itself runs at depth 0, so ten nested Subrs are allowed and the eleventh call fails.
// This also stops a Subr that calls itself.
constexpr int most_depth = 10;            // Subr calls, as printers allow
constexpr int64_t most_steps = 1 << 20;   // operators followed for one glyph
constexpr size_t most_stack = 256;
constexpr int32_t kept_subrs = 5;         // Subrs 0-4: flex, hint replacement

// The key moves on by the cipher byte, here and in encrypt_byte, so both directions pass through
// the same keys and a stream must be read from its first byte. With r at 4330 the high byte is 16,
// so a first cipher byte of 16 gives 0.
uint8_t decrypt_byte(uint8_t c, uint16_t& r) {
  uint8_t p = static_cast<uint8_t>(c ^ (r >> 8));
  r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  return p;
}

uint8_t encrypt_byte(uint8_t p, uint16_t& r) {
  uint8_t c = static_cast<uint8_t>(p ^ (r >> 8));
  r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  return c;
}

// A charstring's bytes, decrypted; its lenIV lead bytes stay in front.
std::vector<uint8_t> plain_program(const Type1Font& font, const Type1Program& p) {
  std::vector<uint8_t> out(font.priv.begin() + static_cast<long>(p.data),
                           font.priv.begin() + static_cast<long>(p.data + p.length));
  // A negative lenIV marks charstrings stored without encryption: the bytes are already plain and
  // have no lead bytes.
  if (font.len_iv < 0) return out;
  uint16_t r = charstring_key;
  for (uint8_t& b : out) b = decrypt_byte(b, r);
  return out;
}

size_t lead_bytes(const Type1Font& font) { return font.len_iv < 0 ? 0 : static_cast<size_t>(font.len_iv); }

struct CsToken {
  bool number = false;
  int32_t value = 0;  // the number, or the operator (escaped ones 32 + code)
  // Offset of the token's first byte, counted with the lead bytes. subr_refs holds the same
  // offset, so renumbered finds the token again.
  size_t at = 0;
};

// Reads the charstring token at i; false at the end or on a cut number.
bool next_cs_token(const std::vector<uint8_t>& p, size_t& i, CsToken& t, bool& cut) {
  cut = false;
  if (i >= p.size()) return false;
  t.at = i;
  uint8_t v = p[i++];
  t.number = v >= 32;
  if (v >= 32 && v <= 246) {
    t.value = v - 139;
  } else if (v >= 247 && v <= 254) {
    if (i >= p.size()) return cut = true, false;
    int32_t w = p[i++];
    // The two-byte forms go on where the one-byte form ends: 247 0 is 108, 250 255 is 1131, 251 0
    // is -108 and 254 255 is -1131.
    t.value = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
  } else if (v == 255) {
    if (i + 4 > p.size()) return cut = true, false;
    uint32_t u = uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3];
    t.value = static_cast<int32_t>(u);
    i += 4;
  } else if (v == 12) {
    if (i >= p.size()) return cut = true, false;
    // Adding 32 keeps escaped operators apart from the one-byte ones, which are all below 32: the
    // bytes 12 16 become 48, OP_CALLOTHERSUBR.
    t.value = 32 + p[i++];
  } else {
    t.value = v;
  }
  return true;
}

// Writes the shortest form that next_cs_token reads back as v. For 1000 the rest is 892, written
// as 250 124, and reading gives 3 * 256 + 124 + 108 = 1000.
void encode_number(std::vector<uint8_t>& out, int32_t v) {
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    v -= 108;
    out.push_back(static_cast<uint8_t>(247 + v / 256));
    out.push_back(static_cast<uint8_t>(v % 256));
  } else if (v >= -1131 && v <= -108) {
    v = -v - 108;
    out.push_back(static_cast<uint8_t>(251 + v / 256));
    out.push_back(static_cast<uint8_t>(v % 256));
  } else {
    uint32_t u = static_cast<uint32_t>(v);
    out.push_back(255);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(u >> s));
  }
}

// The operators whose effect on the stack or on the flow matters for finding Subr calls. For the
// others op just clears the stack.
enum : int32_t {
  OP_CALLSUBR = 10,
  OP_RETURN = 11,
  OP_ENDCHAR = 14,
  OP_SEAC = 32 + 6,
  OP_DIV = 32 + 12,
  OP_CALLOTHERSUBR = 32 + 16,
  OP_POP = 32 + 17,
};

// A value on the charstring stack: where it was written when it is a
// number of the charstring itself.
struct Value {
  int32_t v = 0;
  // False for a value the follower does not work out, such as a quotient or an OtherSubr result.
  // Such a value may lie on the stack but cannot name a Subr or a seac part.
  bool known = false;
  int32_t program = -1;
  size_t at = 0;
};

// ENDED means the whole glyph is over, even from within a Subr. Only for a return does run turn it
// into GO_ON, so that the caller continues.
enum Outcome { GO_ON, ENDED, FAILED };

// Runs charstrings as a printer would, for what they call.
struct Follower {
  Type1Font& font;
  Type1GlyphUse& use;
  std::vector<Value> stack, ps;  // the charstring stack, OtherSubr results
  // By slot: a Subr is listed once in use.subrs, though its body runs at each call, since the
  // stack may differ.
  std::vector<bool> subr_seen;
  int64_t steps = 0;

  Outcome fail(const char* why) {
    use.fault = why;
    return FAILED;
  }
  Value take() {
    if (stack.empty()) return Value{};
    Value v = stack.back();
    stack.pop_back();
    return v;
  }
  Outcome call_subr(int depth) {
    if (stack.empty()) return fail("a callsubr has no Subr number");
    Value n = take();
    if (!n.known) return fail("a callsubr's Subr number is not a plain number");
    if (n.v < 0 || n.v >= font.subr_array_size || font.subr_slot[static_cast<size_t>(n.v)] < 0)
      return fail("a callsubr calls a Subr the font lacks");
    if (depth >= most_depth) return fail("its Subrs call each other without end");
    // The place recorded is where the number was written, which need not be the program holding
    // the callsubr. A glyph may push 120 and call Subr 4, which then calls 120: the token to
    // rewrite is in the glyph.
    if (n.program >= 0) font.subr_refs.insert({n.program, n.at});
    size_t slot = static_cast<size_t>(font.subr_slot[static_cast<size_t>(n.v)]);
    if (!subr_seen[slot]) {
      subr_seen[slot] = true;
      use.subrs.push_back(n.v);
    }
    if (font.plain_subrs[slot].empty()) font.plain_subrs[slot] = plain_program(font, font.subrs[slot]);
    // Programs share one numbering, glyphs first: with 200 glyphs the Subr in slot 7 is program
    // 207. private_text must count the same way to find the references.
    int32_t program = static_cast<int32_t>(font.glyphs.size() + slot);
    return run(program, font.plain_subrs[slot], depth + 1);
  }
  Outcome call_other_subr() {
    // The OtherSubr's number is on top with the argument count under it, so the order of these two
    // calls matters.
    Value which = take(), count = take();
    if (!count.known || count.v < 0 || static_cast<size_t>(count.v) > stack.size())
      return fail("a callothersubr has a bad argument count");
    std::vector<Value> args(stack.end() - count.v, stack.end());
    stack.resize(stack.size() - static_cast<size_t>(count.v));
    // OtherSubr 3 (hint replacement) gives its argument back: the number
    // of the Subr that the following pop and callsubr call.
    bool replacement = which.known && which.v == 3 && count.v == 1;
    // A replacement argument keeps its program and offset, so its token can still be renumbered
    // after the pop. Other results are unknown values, one for each argument, and a callsubr on
    // one of them fails.
    for (const Value& a : args) ps.push_back(replacement ? a : Value{});
    return GO_ON;
  }
  Outcome seac() {
    if (stack.size() < 5) return fail("a seac has too few arguments");
    Value accent = take(), base = take();
    // The codes are looked up in StandardEncoding whatever the font's own encoding is. The parts
    // are only noted here; close_subset follows them as glyphs of their own.
    for (const Value& code : {base, accent}) {
      if (!code.known || code.v < 0 || code.v > 255) return fail("a seac's character code is not a plain number");
      const std::string& name = standard_encoding_names()[static_cast<size_t>(code.v)];
      auto found = font.glyph_index.find(name);
      if (name.empty() || found == font.glyph_index.end()) return fail("a seac names a glyph the font lacks");
      use.parts.push_back(found->second);
    }
    return ENDED;
  }
  Outcome op(int32_t code, int depth) {
    switch (code) {
      case OP_CALLSUBR: return call_subr(depth);
      case OP_RETURN: return ENDED;
      case OP_ENDCHAR: return ENDED;
      case OP_SEAC: return seac();
      case OP_CALLOTHERSUBR: return call_other_subr();
      case OP_POP:
        if (ps.empty()) stack.push_back(Value{});
        else stack.push_back(ps.back()), ps.pop_back();
        return GO_ON;
      case OP_DIV:
        // The quotient is not worked out. It becomes an unknown value, so a Subr number made by
        // division is refused rather than left with its old number.
        take(), take();
        stack.push_back(Value{});
        return GO_ON;
      default:
        stack.clear();
        return GO_ON;
    }
  }
  // Runs one program; ENDED at its return (a Subr) or its end (a glyph).
  Outcome run(int32_t program, const std::vector<uint8_t>& p, int depth) {
    size_t i = lead_bytes(font);
    CsToken t;
    bool cut = false;
    while (next_cs_token(p, i, t, cut)) {
      // Number tokens count as well, and the count runs on through nested Subrs. The depth limit
      // alone would not do: a few levels that each call the next many times multiply into a very
      // long run.
      if (++steps > most_steps) return fail("its charstrings run too long");
      if (t.number) {
        if (stack.size() >= most_stack) return fail("a charstring overflows the stack");
        stack.push_back(Value{t.value, true, program, t.at});
        continue;
      }
      Outcome o = op(t.value, depth);
      if (o == FAILED) return o;
      // This test must come before the one for ENDED: a return leaves only this Subr, while an
      // endchar or seac inside a Subr ends the callers too.
      if (t.value == OP_RETURN) return GO_ON;
      if (o == ENDED) return ENDED;
    }
    if (cut) return fail("a charstring ends inside a number");
    return GO_ON;
  }
};

// The charstring with the numbers that call Subrs renumbered.
std::vector<uint8_t> renumbered(const Type1Font& font, int32_t program, const std::vector<uint8_t>& p,
                                const std::vector<int32_t>& new_number) {
  // The set is ordered by program and then offset, so this finds the program's first reference.
  // Without one the bytes are returned as they are.
  auto first = font.subr_refs.lower_bound({program, 0});
  if (first == font.subr_refs.end() || first->first != program) return p;
  std::vector<uint8_t> out(p.begin(), p.begin() + static_cast<long>(lead_bytes(font)));
  size_t i = lead_bytes(font);
  CsToken t;
  bool cut = false;
  while (next_cs_token(p, i, t, cut)) {
    if (t.number && font.subr_refs.count({program, t.at}) != 0 && t.value >= 0 &&
        t.value < static_cast<int32_t>(new_number.size()) && new_number[static_cast<size_t>(t.value)] >= 0) {
      // The new number may take fewer bytes: 120 is written 247 12, but as Subr 5 it is the single
      // byte 144. Lengths must therefore be taken from the result, not from Type1Program.
      encode_number(out, new_number[static_cast<size_t>(t.value)]);
    } else {
      out.insert(out.end(), p.begin() + static_cast<long>(t.at), p.begin() + static_cast<long>(i));
    }
  }
  out.insert(out.end(), p.begin() + static_cast<long>(i), p.end());
  return out;
}

// Works on its own copy and starts the key afresh for each program. The lead bytes were kept in
// plain form, so they encrypt to what they were.
void append_encrypted_program(std::string& out, const Type1Font& font, std::vector<uint8_t> plain) {
  if (font.len_iv >= 0) {
    uint16_t r = charstring_key;
    for (uint8_t& b : plain) b = encrypt_byte(b, r);
  }
  out.append(plain.begin(), plain.end());
}

// text[from, to) without the cut spans.
void append_cut(std::string& out, const char* text, size_t from, size_t to,
                const std::vector<std::pair<size_t, size_t>>& cuts) {
  // The cuts must come in rising order, because `from` only moves forward. For 0 to 10 with the
  // cut 3 to 5 it copies 0-3, steps to 5 and copies 5-10.
  for (const auto& [b, e] : cuts) {
    if (e <= from || b >= to) continue;
    if (b > from) out.append(text + from, b - from);
    from = e;
  }
  if (from < to) out.append(text + from, to - from);
}

std::string encoding_text(const Type1Font& font, const std::vector<bool>& glyphs) {
  std::string out = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
  const auto& names = font.standard_encoding ? standard_encoding_names() : font.encoding;
  for (size_t c = 0; c < 256; c++) {
    auto found = font.glyph_index.find(names[c]);
    // A code whose glyph is left out gets no entry and stays .notdef from the loop above, so the
    // encoding never names a glyph missing from CharStrings.
    if (names[c].empty() || names[c] == ".notdef" || found == font.glyph_index.end() ||
        !glyphs[static_cast<size_t>(found->second)])
      continue;
    out += "dup " + std::to_string(c) + " /" + names[c] + " put\n";
  }
  return out + "readonly def";
}

std::string clear_text(const Type1Font& font, const std::vector<bool>& glyphs) {
  std::string out;
  append_cut(out, font.clear.data(), 0, font.encoding_begin, font.clear_cuts);
  out += encoding_text(font, glyphs);
  append_cut(out, font.clear.data(), font.encoding_end, font.clear.size(), font.clear_cuts);
  return out;
}

void append_hex_lines(std::string& out, const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  int on_line = 0;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    // 76 digits are 38 bytes, the figure write_type1_subset uses to reserve room for the newlines.
    if ((on_line += 2) == 76) {
      out += '\n';
      on_line = 0;
    }
  }
  if (on_line != 0) out += '\n';
}

// Subr number -> its number in the subset (-1 when left out): Subrs 0-4
// keep theirs, the others follow in order.
std::vector<int32_t> subr_numbers(const Type1Font& font, const std::vector<bool>& subrs, int32_t& size) {
  std::vector<int32_t> number(static_cast<size_t>(font.subr_array_size), -1);
  // The first free number is 5 even when some of Subrs 0-4 are absent. With 17 and 40 also kept,
  // 17 becomes 5, 40 becomes 6 and size ends at 7, the new array size.
  size = std::min(kept_subrs, font.subr_array_size);
  for (int32_t n = 0; n < font.subr_array_size; n++) {
    int32_t slot = font.subr_slot[static_cast<size_t>(n)];
    if (slot < 0 || !subrs[static_cast<size_t>(slot)]) continue;
    number[static_cast<size_t>(n)] = n < kept_subrs ? n : size++;
  }
  return number;
}

std::string private_text(const Type1Font& font, const std::vector<bool>& glyphs, const std::vector<bool>& subrs) {
  const char* priv = reinterpret_cast<const char*>(font.priv.data());
  std::string out;
  out.reserve(font.priv.size() / 4);
  int32_t size = 0;
  std::vector<int32_t> number = subr_numbers(font, subrs, size);
  size_t from = 0;
  if (font.has_subrs) {
    append_cut(out, priv, 0, font.subrs_count_at, font.priv_cuts);
    out += std::to_string(size);
    out.append(priv + font.subrs_count_end, font.subrs_begin - font.subrs_count_end);
    out += '\n';
    // Goes by Subr number, not file order, so the new numbers are written in rising order.
    for (int32_t n = 0; n < font.subr_array_size; n++) {
      int32_t slot = font.subr_slot[static_cast<size_t>(n)];
      if (number[static_cast<size_t>(n)] < 0) continue;
      const Type1Program& p = font.subrs[static_cast<size_t>(slot)];
      std::vector<uint8_t> plain = renumbered(font, static_cast<int32_t>(font.glyphs.size()) + slot,
                                              plain_program(font, p), number);
      // The length counts the lead bytes, and encryption does not change it. Exactly one space may
      // stand between the reading token and the binary bytes, or the reader would take the wrong
      // bytes.
      out += "dup " + std::to_string(number[static_cast<size_t>(n)]) + " " + std::to_string(plain.size()) + " " + p.rd + " ";
      append_encrypted_program(out, font, std::move(plain));
      out += " " + p.end + "\n";
    }
    // The old entries are stepped over; copying resumes behind them. Without Subrs `from` stays 0
    // and the next copy starts at the head of the private part.
    from = font.subrs_end;
  }
  append_cut(out, priv, from, font.chars_count_at, font.priv_cuts);
  int32_t kept = static_cast<int32_t>(std::count(glyphs.begin(), glyphs.end(), true));
  out += std::to_string(kept);
  out.append(priv + font.chars_count_end, font.chars_begin - font.chars_count_end);
  out += '\n';
  for (size_t g = 0; g < font.glyphs.size(); g++) {
    if (!glyphs[g]) continue;
    const Type1Program& p = font.glyphs[g];
    std::vector<uint8_t> plain = renumbered(font, static_cast<int32_t>(g), plain_program(font, p), number);
    out += "/" + p.name + " " + std::to_string(plain.size()) + " " + p.rd + " ";
    append_encrypted_program(out, font, std::move(plain));
    out += " " + p.end + "\n";
  }
  out.append(priv + font.chars_end, font.priv.size() - font.chars_end);
  return out;
}

}  // namespace

const Type1GlyphUse& follow_glyph(Type1Font& font, int32_t glyph) {
  Type1GlyphUse& use = font.uses[static_cast<size_t>(glyph)];
  if (use.known) return use;
  // Set before the run, and the run's outcome is not needed: a failure stays in use.fault, so
  // asking again gives the same fault without running the glyph again.
  use.known = true;
  Follower f{font, use, {}, {}, std::vector<bool>(font.subrs.size()), 0};
  std::vector<uint8_t> plain = plain_program(font, font.glyphs[static_cast<size_t>(glyph)]);
  f.run(glyph, plain, 0);
  return use;
}

// Works through a growing list: the marked glyphs are followed, and seac parts not yet marked join
// the end. On failure the marks are left half made and must not be used.
bool close_subset(Type1Font& font, std::vector<bool>& glyphs, std::vector<bool>& subrs, std::string& fault) {
  glyphs.resize(font.glyphs.size());
  subrs.assign(font.subrs.size(), false);
  auto notdef = font.glyph_index.find(".notdef");
  if (notdef != font.glyph_index.end()) glyphs[static_cast<size_t>(notdef->second)] = true;
  for (int32_t n = 0; n < std::min(kept_subrs, font.subr_array_size); n++)
    if (font.subr_slot[static_cast<size_t>(n)] >= 0) subrs[static_cast<size_t>(font.subr_slot[static_cast<size_t>(n)])] = true;
  std::vector<int32_t> work;
  for (size_t g = 0; g < glyphs.size(); g++)
    if (glyphs[g]) work.push_back(static_cast<int32_t>(g));
  // Goes by index because the loop appends to `work`, which would invalidate iterators.
  for (size_t g = 0; g < work.size(); g++) {
    const Type1GlyphUse& use = follow_glyph(font, work[g]);
    if (!use.fault.empty()) {
      fault = use.fault + " (glyph " + font.glyphs[static_cast<size_t>(work[g])].name + ")";
      return false;
    }
    for (int32_t n : use.subrs) subrs[static_cast<size_t>(font.subr_slot[static_cast<size_t>(n)])] = true;
    for (int32_t part : use.parts) {
      // A glyph enters the list at most once, so the loop ends even when two seac glyphs name each
      // other.
      if (glyphs[static_cast<size_t>(part)]) continue;
      glyphs[static_cast<size_t>(part)] = true;
      work.push_back(part);
    }
  }
  return true;
}

// The marks should come from close_subset on this same font. Following the glyphs is what fills
// subr_refs; a glyph never followed would keep its old Subr numbers while the Subrs themselves
// were renumbered.
std::string write_type1_subset(const Type1Font& font, const std::vector<bool>& glyphs,
                               const std::vector<bool>& subrs) {
  std::string priv = private_text(font, glyphs, subrs);
  std::string out = clear_text(font, glyphs);
  out.reserve(out.size() + priv.size() * 2 + priv.size() / 38 + 600 + font.tail.size());
  uint16_t r = eexec_key;
  // One key stream runs over the whole private part, on top of the charstrings' own encryption.
  // font.priv still has its lead bytes in front, so none are added.
  for (char& c : priv) c = static_cast<char>(encrypt_byte(static_cast<uint8_t>(c), r));
  append_hex_lines(out, priv);
  for (int line = 0; line < 8; line++) out += std::string(64, '0') + "\n";
  return out + font.tail;
}

// The 2 is the space and newline that private_text writes around the end token. "/A 80 RD " with
// 80 bytes and "ND" costs 9 + 80 + 2 + 2 = 93.
int64_t type1_program_cost(const Type1Program& p) {
  return static_cast<int64_t>(p.length + p.lead.size() + p.end.size() + 2);
}

// Takes the whole font and subtracts each entry a subset may leave out, so adding the costs of the
// kept ones gives an estimate. Subrs 0-4 and .notdef stay in, as close_subset marks them where
// present.
int64_t type1_fixed_cost(const Type1Font& font) {
  int64_t cost = static_cast<int64_t>(font.clear.size() + font.priv.size() + font.tail.size());
  for (const Type1Program& p : font.subrs)
    if (p.number >= kept_subrs) cost -= type1_program_cost(p);
  for (const Type1Program& p : font.glyphs)
    if (p.name != ".notdef") cost -= type1_program_cost(p);
  return cost;
}
