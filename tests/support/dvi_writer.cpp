/*
 * Builds DVI files as bytes in memory, and reads a small line language that drives the builder.
 * Commands append to one byte vector, and the first one to write puts the preamble in front, so
 * the preamble fields have to be set before it. Along the way the writer keeps the place of the
 * last page, the page count, the deepest push and the fonts, which the postamble needs. Asking for
 * the bytes or saving them adds the postamble if that is not done yet. The line reader turns lines
 * into calls and applies cuts and byte changes to the finished copy.
 */
#include "dvi_writer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace testkit {

namespace {
// Where an operand may take 1 to 4 bytes, only the one-byte code is listed; sized adds width - 1
// to it.
enum : uint8_t {
  SET1 = 128, SET_RULE = 132, PUT1 = 133, PUT_RULE = 137, NOP = 138, BOP = 139,
  EOP = 140, PUSH = 141, POP = 142, RIGHT1 = 143, W0 = 147, W1 = 148, X0 = 152,
  X1 = 153, DOWN1 = 157, Y0 = 161, Y1 = 162, Z0 = 166, Z1 = 167, FNT_NUM_0 = 171,
  FNT1 = 235, XXX1 = 239, FNT_DEF1 = 243, PRE = 247, POST = 248, POST_POST = 249,
};
}  // namespace

// Finds the fewest bytes that hold the value: 200 takes one byte unsigned but two signed, where
// one byte ends at 127. A negative value read as unsigned needs all four.
int byte_width(int32_t value, bool is_signed) {
  if (is_signed) {
    if (value >= -128 && value <= 127) return 1;
    if (value >= -32768 && value <= 32767) return 2;
    if (value >= -8388608 && value <= 8388607) return 3;
    return 4;
  }
  uint32_t u = static_cast<uint32_t>(value);
  if (u <= 0xFF) return 1;
  if (u <= 0xFFFF) return 2;
  if (u <= 0xFFFFFF) return 3;
  return 4;
}

DviWriter::DviWriter() = default;

void DviWriter::be(uint32_t v, int width) {
  for (int i = width - 1; i >= 0; --i) u8(v >> (8 * i));
}

// A width outside 1 to 4 picks the shortest form: right(300) needs two signed bytes and gives 144,
// 1, 44. A width from 1 to 4 is kept even if the value does not fit, and the high bytes are then
// lost.
void DviWriter::sized(uint8_t base, int32_t value, int width, bool is_signed) {
  ensure_preamble();
  if (width < 1 || width > 4) width = byte_width(value, is_signed);
  u8(base + width - 1);
  be(static_cast<uint32_t>(value), width);
}

void DviWriter::preamble() {
  if (preamble_done_) return;
  // The fields are taken at this moment. The postamble reads id, num, den and mag again, so a
  // later change makes the two disagree.
  preamble_done_ = true;
  u8(PRE);
  u8(id);
  be(num, 4);
  be(den, 4);
  be(mag, 4);
  // The length goes in one byte, so the comment is cut at 255.
  size_t k = comment.size() > 255 ? 255 : comment.size();
  u8(static_cast<uint32_t>(k));
  out_.insert(out_.end(), comment.begin(), comment.begin() + k);
}

void DviWriter::ensure_preamble() { preamble(); }

void DviWriter::bop(std::vector<int32_t> counts) {
  ensure_preamble();
  // DVI wants ten counts: missing ones become 0 and further ones are dropped.
  counts.resize(10, 0);
  // Taken after the preamble and before the opcode, because the next page and the postamble point
  // back to the BOP byte itself.
  int32_t here = static_cast<int32_t>(out_.size());
  u8(BOP);
  for (int32_t c : counts) be(static_cast<uint32_t>(c), 4);
  be(static_cast<uint32_t>(last_bop_), 4);
  last_bop_ = here;
  ++pages_;
  // A page begins with an empty stack; deepest_ is kept, since the postamble wants the maximum
  // over the whole file.
  depth_ = 0;
}

void DviWriter::eop() {
  ensure_preamble();
  u8(EOP);
}

void DviWriter::set_char(int32_t code, int width) {
  ensure_preamble();
  // Codes below 128 are their own opcode, so 65 is a single byte. A width given by the caller
  // forces the long form: width 1 gives 128, 65.
  if (width == 0 && code >= 0 && code < 128) {
    u8(static_cast<uint32_t>(code));
    return;
  }
  sized(SET1, code, width, false);
}

void DviWriter::put_char(int32_t code, int width) { sized(PUT1, code, width, false); }

void DviWriter::set_rule(int32_t height, int32_t width) {
  ensure_preamble();
  u8(SET_RULE);
  be(static_cast<uint32_t>(height), 4);
  be(static_cast<uint32_t>(width), 4);
}

void DviWriter::put_rule(int32_t height, int32_t width) {
  ensure_preamble();
  u8(PUT_RULE);
  be(static_cast<uint32_t>(height), 4);
  be(static_cast<uint32_t>(width), 4);
}

// Moves are signed. w, x, y and z also store the distance, and their forms ending in 0 repeat it
// without an operand.
void DviWriter::right(int32_t a, int width) { sized(RIGHT1, a, width, true); }
void DviWriter::down(int32_t a, int width) { sized(DOWN1, a, width, true); }
void DviWriter::w(int32_t a, int width) { sized(W1, a, width, true); }
void DviWriter::x(int32_t a, int width) { sized(X1, a, width, true); }
void DviWriter::y(int32_t a, int width) { sized(Y1, a, width, true); }
void DviWriter::z(int32_t a, int width) { sized(Z1, a, width, true); }
void DviWriter::w0() { ensure_preamble(); u8(W0); }
void DviWriter::x0() { ensure_preamble(); u8(X0); }
void DviWriter::y0() { ensure_preamble(); u8(Y0); }
void DviWriter::z0() { ensure_preamble(); u8(Z0); }

void DviWriter::push() {
  ensure_preamble();
  u8(PUSH);
  if (++depth_ > deepest_) deepest_ = depth_;
}

void DviWriter::pop() {
  ensure_preamble();
  u8(POP);
  --depth_;
}

void DviWriter::nop() { ensure_preamble(); u8(NOP); }

void DviWriter::write_font_def(const DviFont& f, int width) {
  sized(FNT_DEF1, f.number, width, false);
  be(f.checksum, 4);
  be(static_cast<uint32_t>(f.scaled_size), 4);
  be(static_cast<uint32_t>(f.design_size), 4);
  // Both lengths come before both texts, each in one byte, so area and name may have at most 255
  // characters.
  u8(static_cast<uint32_t>(f.area.size()));
  u8(static_cast<uint32_t>(f.name.size()));
  out_.insert(out_.end(), f.area.begin(), f.area.end());
  out_.insert(out_.end(), f.name.begin(), f.name.end());
}

void DviWriter::define_font(const DviFont& font, bool write_here, int width) {
  bool known = false;
  for (const DviFont& f : fonts_) known = known || f.number == font.number;
  // The first definition of a number is kept for fnt_def and the postamble. A second one can still
  // be written here as given, but does not replace it.
  if (!known) fonts_.push_back(font);
  if (write_here) write_font_def(font, width);
}

void DviWriter::fnt_def(int32_t number, int width) {
  for (const DviFont& f : fonts_) {
    if (f.number == number) {
      write_font_def(f, width);
      return;
    }
  }
}

void DviWriter::fnt(int32_t number, int width) {
  ensure_preamble();
  // Font 5 is the single byte 171 + 5 = 176. From 64 on, or with a width given, the number follows
  // as an operand.
  if (width == 0 && number >= 0 && number < 64) {
    u8(FNT_NUM_0 + static_cast<uint32_t>(number));
    return;
  }
  sized(FNT1, number, width, false);
}

void DviWriter::special(const std::string& text, int width) {
  sized(XXX1, static_cast<int32_t>(text.size()), width, false);
  out_.insert(out_.end(), text.begin(), text.end());
}

void DviWriter::raw(std::initializer_list<uint8_t> bytes) {
  // These bytes pass by the counters: a page or push written this way is missing from the figures
  // in the postamble.
  ensure_preamble();
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void DviWriter::raw_bytes(const std::vector<uint8_t>& bytes) {
  ensure_preamble();
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void DviWriter::postamble() {
  if (postamble_done_) return;
  ensure_preamble();
  postamble_done_ = true;
  int32_t post_at = static_cast<int32_t>(out_.size());
  u8(POST);
  be(static_cast<uint32_t>(last_bop_), 4);
  be(num, 4);
  be(den, 4);
  be(mag, 4);
  be(static_cast<uint32_t>(max_height ? max_height : 43725786), 4);  // about 9.25in
  be(static_cast<uint32_t>(max_width ? max_width : 30785863), 4);    // about 6.5in
  // A negative max_stack or page_count stands for the value counted while writing.
  be(static_cast<uint32_t>(max_stack >= 0 ? max_stack : deepest_), 2);
  be(static_cast<uint32_t>(page_count >= 0 ? page_count : pages_), 2);
  for (const DviFont& f : fonts_) write_font_def(f, 0);
  u8(POST_POST);
  be(static_cast<uint32_t>(post_at), 4);
  u8(id);
  // DVI ends in at least four bytes of 223 that fill the file to a multiple of 4. At 101 bytes,
  // 105 is no multiple, so pad grows to 7 and the file ends at 108.
  int pad = 4;
  while ((out_.size() + pad) % 4 != 0) ++pad;
  for (int i = 0; i < pad; ++i) u8(223);
}

const std::vector<uint8_t>& DviWriter::bytes() {
  postamble();
  return out_;
}

bool DviWriter::save(const std::string& path) {
  const std::vector<uint8_t>& b = bytes();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // Buffered data may fail to reach the disk only at the close, so that result counts too. fclose
  // stands first so that the file is closed after a short write as well.
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t length) {
  if (length < bytes.size()) bytes.resize(length);
  return bytes;
}

std::vector<uint8_t> poked(std::vector<uint8_t> bytes, size_t offset, uint8_t value) {
  if (offset < bytes.size()) bytes[offset] = value;
  return bytes;
}

// ---- text description ----

namespace {

// Splits a line into words; a word in double quotes keeps its blanks and
// knows the escapes \" \\ \n.
std::vector<std::string> words_of(const std::string& line, bool& ok) {
  std::vector<std::string> words;
  ok = true;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == '#') break;
    std::string w;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') { closed = true; break; }
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          w += e == 'n' ? '\n' : e;
        } else {
          w += d;
        }
      }
      if (!closed) ok = false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
    }
    // Empty quotes give an empty word, so a special may have no text.
    words.push_back(w);
  }
  return words;
}

bool number_of(const std::string& s, long long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 also takes 0x1F, and reads a leading 0 as octal, so 010 is 8. The whole word must be
  // used up.
  v = std::strtoll(s.c_str(), &end, 0);
  return *end == '\0';
}

struct Edit {
  bool is_truncate;
  long long a, b;
};

}  // namespace

bool parse_dvi_description(const std::string& text, std::vector<uint8_t>& out,
                           std::string& error) {
  DviWriter d;
  std::vector<Edit> edits;
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(line_no) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++line_no;
    bool quoted_ok = true;
    std::vector<std::string> w = words_of(line, quoted_ok);
    if (!quoted_ok) return fail("unclosed quote");
    if (w.empty()) continue;
    const std::string& op = w[0];
    std::vector<long long> n;
    bool all_numbers = true;
    for (size_t i = 1; i < w.size(); ++i) {
      long long v = 0;
      // number_of stands first so that it runs for each word even after a bad one; the other order
      // would leave later values at 0.
      all_numbers = number_of(w[i], v) && all_numbers;
      n.push_back(v);
    }
    auto need = [&](size_t lo, size_t hi) { return all_numbers && n.size() >= lo && n.size() <= hi; };
    auto arg = [&](size_t i) { return static_cast<int32_t>(n[i]); };
    // 0 leaves the choice of the shortest form to the writer.
    auto opt = [&](size_t i) { return n.size() > i ? static_cast<int>(n[i]) : 0; };
    if (op == "pre") {
      for (size_t i = 1; i + 1 < w.size(); i += 2) {
        long long v = 0;
        bool isnum = number_of(w[i + 1], v);
        if (w[i] == "comment") d.comment = w[i + 1];
        else if (!isnum) return fail("bad number " + w[i + 1]);
        else if (w[i] == "num") d.num = static_cast<int32_t>(v);
        else if (w[i] == "den") d.den = static_cast<int32_t>(v);
        else if (w[i] == "mag") d.mag = static_cast<int32_t>(v);
        else if (w[i] == "id") d.id = static_cast<uint8_t>(v);
        else return fail("unknown pre field " + w[i]);
      }
      d.preamble();
    } else if (op == "font") {
      if (w.size() < 3 || w.size() % 2 == 0) return fail("font K NAME [key value]...");
      DviFont f;
      long long v = 0;
      if (!number_of(w[1], v)) return fail("bad font number");
      f.number = static_cast<int32_t>(v);
      f.name = w[2];
      for (size_t i = 3; i + 1 < w.size(); i += 2) {
        long long m = 0;
        bool isnum = number_of(w[i + 1], m);
        if (w[i] == "area") f.area = w[i + 1];
        else if (!isnum) return fail("bad number " + w[i + 1]);
        else if (w[i] == "checksum") f.checksum = static_cast<uint32_t>(m);
        else if (w[i] == "scale") f.scaled_size = static_cast<int32_t>(m);
        else if (w[i] == "design") f.design_size = static_cast<int32_t>(m);
        else return fail("unknown font field " + w[i]);
      }
      // Only registers the font for the postamble; a fnt_def line writes it into the page.
      d.define_font(f, false);
    } else if (op == "xxx") {
      if (w.size() < 2 || w.size() > 3) return fail("xxx TEXT [width]");
      long long width = 0;
      if (w.size() == 3 && !number_of(w[2], width)) return fail("bad width");
      d.special(w[1], static_cast<int>(width));
    } else if (!all_numbers) {
      return fail("bad number in " + op);
    } else if (op == "bop") {
      if (!need(0, 10)) return fail("bop takes at most 10 counts");
      std::vector<int32_t> c;
      for (long long v : n) c.push_back(static_cast<int32_t>(v));
      d.bop(c);
    } else if (op == "eop" && need(0, 0)) { d.eop();
    } else if (op == "push" && need(0, 0)) { d.push();
    } else if (op == "pop" && need(0, 0)) { d.pop();
    } else if (op == "nop" && need(0, 0)) { d.nop();
    } else if (op == "w0" && need(0, 0)) { d.w0();
    } else if (op == "x0" && need(0, 0)) { d.x0();
    } else if (op == "y0" && need(0, 0)) { d.y0();
    } else if (op == "z0" && need(0, 0)) { d.z0();
    } else if (op == "set_char" && need(1, 1)) { d.set_char(arg(0));
    } else if (op == "set" && need(1, 2)) { d.set_char(arg(0), opt(1) ? opt(1) : byte_width(arg(0), false));
    } else if (op == "put" && need(1, 2)) { d.put_char(arg(0), opt(1));
    } else if (op == "set_rule" && need(2, 2)) { d.set_rule(arg(0), arg(1));
    } else if (op == "put_rule" && need(2, 2)) { d.put_rule(arg(0), arg(1));
    } else if (op == "right" && need(1, 2)) { d.right(arg(0), opt(1));
    } else if (op == "down" && need(1, 2)) { d.down(arg(0), opt(1));
    } else if (op == "w" && need(1, 2)) { d.w(arg(0), opt(1));
    } else if (op == "x" && need(1, 2)) { d.x(arg(0), opt(1));
    } else if (op == "y" && need(1, 2)) { d.y(arg(0), opt(1));
    } else if (op == "z" && need(1, 2)) { d.z(arg(0), opt(1));
    } else if (op == "fnt" && need(1, 2)) { d.fnt(arg(0), opt(1));
    } else if (op == "fnt_def" && need(1, 2)) { d.fnt_def(arg(0), opt(1));
    } else if (op == "byte" && need(1, 1000)) {
      std::vector<uint8_t> b;
      for (long long v : n) b.push_back(static_cast<uint8_t>(v));
      d.raw_bytes(b);
    } else if (op == "post" && need(0, 0)) { d.postamble();
    } else if (op == "nopost" && need(0, 0)) { d.no_postamble();
    } else if (op == "maxstack" && need(1, 1)) { d.max_stack = arg(0);
    } else if (op == "pages" && need(1, 1)) { d.page_count = arg(0);
    } else if (op == "maxsize" && need(2, 2)) { d.max_height = arg(0); d.max_width = arg(1);
    } else if (op == "truncate" && need(1, 1)) { edits.push_back({true, n[0], 0});
    } else if (op == "poke" && need(2, 2)) { edits.push_back({false, n[0], n[1]});
    } else {
      // A known command with the wrong number of arguments also ends here, since the count is part
      // of its condition.
      return fail("unknown or malformed command " + op);
    }
  }
  // Taken once the writer has finished, and as a copy, so the edits work on final offsets and
  // leave the writer alone.
  out = d.bytes();
  for (const Edit& e : edits) {
    long long size = static_cast<long long>(out.size());
    // Negative places count from the end as it is now: truncate -5 makes 100 bytes 95, and a poke
    // at -1 after it changes byte 94. Places before the start become 0.
    long long at = e.a < 0 ? size + e.a : e.a;
    if (at < 0) at = 0;
    if (e.is_truncate) out = truncated(out, static_cast<size_t>(at));
    else out = poked(out, static_cast<size_t>(at), static_cast<uint8_t>(e.b));
  }
  return true;
}

}  // namespace testkit
