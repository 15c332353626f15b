/*
 * Builds virtual font files byte by byte for tests. A VfPacket collects DVI commands, each call
 * appending an opcode with its operands and returning the packet so that calls chain. Finished
 * packets go into VfChar records, and vf_bytes writes the preamble, the font definitions, the
 * characters and the postamble in that order. Fields of the file description can override computed
 * values, so that a test can also produce files that break the format.
 */
#include "vf_writer.h"

#include <cstdio>

#include "dvi_writer.h"

namespace testkit {

namespace {

// Most significant byte first; only the low `width` bytes are kept. Negative numbers cast to
// unsigned come out in two's complement, so -1 in 4 bytes is four times 255.
void put_be(std::vector<uint8_t>& out, uint32_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void VfPacket::be(uint32_t v, int width) { put_be(out_, v, width); }

// Codes below 128 are their own opcode; above that, opcode 128 takes one operand byte, so 200 is
// written as 128, 200.
VfPacket& VfPacket::set_char(int32_t code) {
  if (code < 128) {
    out_.push_back(static_cast<uint8_t>(code));
  } else {
    out_.push_back(128);
    be(static_cast<uint32_t>(code), 1);
  }
  return *this;
}

// Unlike set_char, this command leaves the current position where it was, and it has no short form
// for small codes.
VfPacket& VfPacket::put_char(int32_t code) {
  out_.push_back(133);
  be(static_cast<uint32_t>(code), 1);
  return *this;
}

VfPacket& VfPacket::set_rule(int32_t height, int32_t width) {
  out_.push_back(132);
  be(static_cast<uint32_t>(height), 4);
  be(static_cast<uint32_t>(width), 4);
  return *this;
}

VfPacket& VfPacket::put_rule(int32_t height, int32_t width) {
  out_.push_back(137);
  be(static_cast<uint32_t>(height), 4);
  be(static_cast<uint32_t>(width), 4);
  return *this;
}

VfPacket& VfPacket::right(int32_t amount) {
  out_.push_back(146);  // right4
  be(static_cast<uint32_t>(amount), 4);
  return *this;
}

VfPacket& VfPacket::down(int32_t amount) {
  out_.push_back(160);  // down4
  be(static_cast<uint32_t>(amount), 4);
  return *this;
}

// Moves right and also stores the amount in the w register, which w0 then repeats in a single
// byte.
VfPacket& VfPacket::w(int32_t amount) {
  out_.push_back(151);  // w4
  be(static_cast<uint32_t>(amount), 4);
  return *this;
}

VfPacket& VfPacket::w0() {
  out_.push_back(147);
  return *this;
}

VfPacket& VfPacket::push() {
  out_.push_back(141);
  return *this;
}

VfPacket& VfPacket::pop() {
  out_.push_back(142);
  return *this;
}

// Numbers 0 to 63 fit in the opcode, 171 to 234. Others add their operand width to 234, so a
// one-byte number uses opcode 235.
VfPacket& VfPacket::fnt(int32_t number) {
  if (number >= 0 && number < 64) {
    out_.push_back(static_cast<uint8_t>(171 + number));
  } else {
    int width = byte_width(number, false);
    out_.push_back(static_cast<uint8_t>(234 + width));
    be(static_cast<uint32_t>(number), width);
  }
  return *this;
}

// The length has one byte, so the text can be at most 255 bytes long.
VfPacket& VfPacket::special(const std::string& text) {
  out_.push_back(239);  // xxx1
  be(static_cast<uint32_t>(text.size()), 1);
  out_.insert(out_.end(), text.begin(), text.end());
  return *this;
}

VfPacket& VfPacket::raw(std::initializer_list<uint8_t> bytes) {
  out_.insert(out_.end(), bytes);
  return *this;
}

VfFontDef vf_font(int32_t number, const std::string& name, int32_t scaled, uint32_t checksum) {
  VfFontDef d;
  d.number = number;
  d.name = name;
  d.scaled = scaled;
  d.checksum = checksum;
  return d;
}

VfChar vf_char(int32_t code, int32_t tfm_width) {
  VfChar c;
  c.code = code;
  c.tfm_width = tfm_width;
  return c;
}

std::vector<uint8_t> vf_bytes(const VfFile& f) {
  std::vector<uint8_t> out;
  out.push_back(f.pre);
  out.push_back(f.id);
  out.push_back(static_cast<uint8_t>(f.comment.size()));
  out.insert(out.end(), f.comment.begin(), f.comment.end());
  put_be(out, f.checksum, 4);
  put_be(out, static_cast<uint32_t>(f.design_size), 4);
  for (const VfFontDef& d : f.fonts) {
    // A nonzero number_bytes forces the operand width, so a small number can be written in a
    // longer form. The opcode follows from it: 243 for one byte, 246 for four.
    int k = d.number_bytes ? d.number_bytes : byte_width(d.number, false);
    out.push_back(static_cast<uint8_t>(242 + k));
    put_be(out, static_cast<uint32_t>(d.number), k);
    put_be(out, d.checksum, 4);
    put_be(out, static_cast<uint32_t>(d.scaled), 4);
    put_be(out, static_cast<uint32_t>(d.design), 4);
    out.push_back(static_cast<uint8_t>(d.area.size()));
    out.push_back(static_cast<uint8_t>(d.name.size()));
    out.insert(out.end(), d.area.begin(), d.area.end());
    out.insert(out.end(), d.name.begin(), d.name.end());
  }
  for (const VfChar& c : f.chars) {
    const std::vector<uint8_t>& p = c.packet.bytes();
    uint32_t pl = static_cast<uint32_t>(p.size());
    // The short form starts with the packet length itself, which therefore must stop at 241, as
    // 242 announces the long form. It also has just one byte for the code and three for the width,
    // so values outside those ranges need the long form.
    bool long_form = c.long_form || pl > 241 || c.code < 0 || c.code > 255 || c.tfm_width < 0 ||
                     c.tfm_width >= (1 << 24);
    if (long_form) {
      out.push_back(242);
      // A nonzero length_adjust makes the stated length differ from the bytes that follow; it has
      // no effect in the short form.
      put_be(out, pl + static_cast<uint32_t>(c.length_adjust), 4);
      put_be(out, static_cast<uint32_t>(c.code), 4);
      put_be(out, static_cast<uint32_t>(c.tfm_width), 4);
    } else {
      out.push_back(static_cast<uint8_t>(pl));
      out.push_back(static_cast<uint8_t>(c.code));
      put_be(out, static_cast<uint32_t>(c.tfm_width), 3);
    }
    out.insert(out.end(), p.begin(), p.end());
  }
  // Goes in unchecked between the last character and the postamble, for bytes the structures above
  // cannot express.
  out.insert(out.end(), f.before_post.begin(), f.before_post.end());
  if (f.post) {
    // At least one 248 is written even when the length is already a multiple of 4: 20 bytes get
    // four of them, 21 bytes get three.
    out.push_back(248);
    while (out.size() % 4 != 0) out.push_back(248);
  }
  return out;
}

bool save_vf(const VfFile& f, const std::string& path) {
  std::vector<uint8_t> bytes = vf_bytes(f);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace testkit
