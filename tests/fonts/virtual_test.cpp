// Virtual fonts as read: character widths from the virtual font's own size,
// the stored packets, the local fonts in file order and the records they
// share, the checksum and design-size warnings, and every refusal of a
// damaged file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "config/config.h"
#include "fixtures.h"
#include "fonts/bytes.h"
#include "fonts/records.h"
#include "fonts/tfm.h"
#include "fonts/virtual.h"
#include "vf_writer.h"

using namespace fonttest;
using testkit::VfChar;
using testkit::VfFile;
using testkit::VfFontDef;
using testkit::VfPacket;
using testkit::vf_char;
using testkit::vf_font;

namespace {

// Checks the reading of virtual fonts from bytes that the testkit writer builds in memory.
// two_font_file supplies a good file; read passes it to read_virtual_font through a ByteSource and
// returns the filled record, and damaged_files spoils copies of it or builds faulty ones. The last
// test goes through load_virtual_font and real files instead, to check where they are looked for.
// Font records are global, so reset_fonts runs before each test and between cases that must not
// share a record.
class VirtualTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_fonts(); }
  // Reads the file into a virtual font defined at `scaled`.
  FontRecord* read(const VfFile& f, int32_t scaled = 655360, uint32_t checksum = 0,
                   int32_t design = 655360) {
    // The bytes are stored before the ByteSource is set up, since its two pointers mark the start
    // and end of this very buffer.
    bytes = testkit::vf_bytes(f);
    FontRecord* font = find_or_create_font("vfont", "", checksum, scaled, design, nullptr);
    ByteSource in;
    in.pos = bytes.data();
    in.end = bytes.data() + bytes.size();
    read_virtual_font(in, font, "vfont.vf");
    return font;
  }
  // Kept in the fixture and not in read, so the file's contents are still there when a test
  // examines the packets; the next read replaces them.
  std::vector<uint8_t> bytes;
};

// Each character covers one case: 'A' switches between both local fonts, 'B' has an empty packet,
// 200 uses the long form, and 'C' is defined twice. Font 7 is scaled by 0x180000, which is 1.5 in
// units of 2^-20, and has checksum 9.
VfFile two_font_file() {
  VfFile f;
  f.fonts = {vf_font(0, "cmr10"), vf_font(7, "cmbx10", 0x180000, 9)};
  VfChar a = vf_char('A', 0x80000);
  a.packet.fnt(0).set_char('A').fnt(7).set_char('B');
  VfChar empty = vf_char('B', 0x40000);
  VfChar wide = vf_char(200, 0x100000);
  wide.long_form = true;
  wide.packet.set_rule(0x10000, 0x20000);
  VfChar first = vf_char('C', 0x10000), second = vf_char('C', 0x20000);
  first.packet.set_char('x');
  second.packet.set_char('y').set_char('z');
  f.chars = {a, empty, wide, first, second};
  return f;
}

TEST_F(VirtualTest, CharactersLocalFontsAndPackets) {
  // Made before the read with the name and size that local font 0 will ask for, 1.0 times the
  // virtual font's 20pt, so the reader should find this record and not add another. Its checksum 1
  // differs from the file's 0 on purpose.
  FontRecord* known = find_or_create_font("cmr10", "", 1, 1310720, 655360, nullptr);
  FontRecord* vf = read(two_font_file(), 1310720);  // at 20pt
  EXPECT_EQ(vf->state, FONT_VIRTUAL);
  const CharRecord& a = vf->chars[int{'A'}];
  const CharRecord& b = vf->chars[int{'B'}];
  const CharRecord& c = vf->chars[int{'C'}];
  const CharRecord& d = vf->chars[int{'D'}];
  // Widths scale with the virtual font's own size.
  EXPECT_EQ(a.tfm_width, 655360);
  // The width in pixels is compared with width_to_pixels itself, so the check does not depend on a
  // particular resolution.
  EXPECT_EQ(a.pixel_width, width_to_pixels(655360));
  EXPECT_EQ(a.flags, CHAR_PRESENT);
  // A stored packet begins with its length in two bytes, high byte first, here 4. Then come the
  // commands: 171 selects font 0, 178 is 171 + 7 and selects font 7, and a character below 128 is
  // its own command.
  const uint8_t want_a[] = {0, 4, 171, 'A', 178, 'B'};
  EXPECT_EQ(std::vector<uint8_t>(a.packet, a.packet + 6),
            std::vector<uint8_t>(want_a, want_a + 6));
  // An empty packet keeps its two length bytes, its width and the flag.
  ASSERT_NE(b.packet, nullptr);
  EXPECT_EQ(b.packet[0] * 256 + b.packet[1], 0);
  EXPECT_EQ(b.tfm_width, 327680);
  EXPECT_EQ(b.flags, CHAR_PRESENT);
  EXPECT_EQ(vf->chars[200].tfm_width, 1310720);
  // One command byte and two four-byte dimensions make the rule's packet 9 bytes long.
  EXPECT_EQ(vf->chars[200].packet[1], 9);
  // The second packet of a code replaces the first.
  EXPECT_EQ(c.tfm_width, 163840);
  // Length 2 is the packet with 'y' and 'z'. The width changes along with it: 0x20000 is one
  // eighth of 1310720, or 163840.
  EXPECT_EQ(c.packet[1], 2);
  EXPECT_EQ(d.packet, nullptr);
  EXPECT_EQ(d.flags, 0);
  // Local fonts in file order; the first reuses the known record and takes
  // the definition's checksum.
  ASSERT_NE(vf->local_fonts, nullptr);
  EXPECT_EQ(vf->local_fonts->number, 0);
  EXPECT_EQ(vf->local_fonts->font, known);
  EXPECT_EQ(known->checksum, 0u);
  FontRef* second = vf->local_fonts->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->number, 7);
  EXPECT_STREQ(second->font->name, "cmbx10");
  // A local font's scale applies to the size of the virtual font, not to its own design size: 1.5
  // * 1310720 is 1966080.
  EXPECT_EQ(second->font->scaled_size, 1966080);
  EXPECT_EQ(second->font->design_size, 655360);
  EXPECT_EQ(second->font->checksum, 9u);
  EXPECT_EQ(second->next, nullptr);
}

TEST_F(VirtualTest, ChecksumAndDesignSizeWarnings) {
  // As with TFM files, a zero checksum on either side is not compared. The design size has a
  // narrower margin here: 2 units of 2^-16 pt either way pass, 3 bring the warning.
  const struct {
    uint32_t file_checksum, font_checksum;
    int32_t font_design;
    const char* messages;
  } cases[] = {
      {5, 5, 655360, ""},
      {5, 0, 655360, ""},
      {0, 5, 655360, ""},
      {5, 6, 655360, "kolmo: Checksum mismatch in font vfont.vf\n"},
      {0, 0, 655362, ""},
      {0, 0, 655358, ""},
      {0, 0, 655363, "kolmo: Design size mismatch in font vfont.vf\n"},
      {0, 0, 655357, "kolmo: Design size mismatch in font vfont.vf\n"},
  };
  for (const auto& c : cases) {
    // Without this, a case could be given the vfont record of the case before it, with the earlier
    // checksum and design size.
    reset_fonts();
    VfFile f = two_font_file();
    f.checksum = c.file_checksum;
    ::testing::internal::CaptureStderr();
    read(f, 655360, c.font_checksum, c.font_design);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.messages)
        << c.file_checksum << " " << c.font_checksum << " " << c.font_design;
  }
}

// name only labels the case in a failure trace; what is the text expected after the file name in
// the error message.
struct DamagedCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* what;
};

// The vector is taken by value, so the caller's copy stays whole for further cuts. n must not
// exceed the size, or resize would append zeros.
std::vector<uint8_t> cut(std::vector<uint8_t> b, size_t n) {
  b.resize(n);
  return b;
}

// The cases are built to break one thing at a time, so that the message can be tied to that fault
// and not to an earlier one.
std::vector<DamagedCase> damaged_files() {
  VfFile good = two_font_file();
  std::vector<uint8_t> whole = testkit::vf_bytes(good);
  VfFile defs_only = good;
  defs_only.chars.clear();
  VfFile bad_def = good;
  bad_def.chars.clear();
  bad_def.before_post = {249};
  // The packet is empty, so length_adjust alone decides the length written to the file. The long
  // form is needed because its wide fields can hold a code of 256 or -1 and a negative length.
  // 65534 is refused although it would still fit in two length bytes.
  auto long_char = [&](int32_t length_adjust, int32_t code) {
    VfFile f = good;
    VfChar c = vf_char(code, 0x10000);
    c.long_form = true;
    c.length_adjust = length_adjust;
    f.chars = {c};
    return testkit::vf_bytes(f);
  };
  // The same byte 249 as in bad_def, but after characters have been read: there it is an
  // unexpected command in the preamble, here a missing postamble.
  VfFile after = good;
  after.post = false;
  after.before_post = {249};
  // Without any byte after the packets the reader runs out of input, so the message is the
  // end-of-file one and not the one for a missing postamble.
  VfFile no_post = good;
  no_post.post = false;
  VfFile first{};
  first.pre = 1;
  VfFile id{};
  id.id = 3;
  return {
      {"empty", {}, "unexpected eof"},
      {"first byte", testkit::vf_bytes(first), "expected pre"},
      {"id byte", testkit::vf_bytes(id), "wrong id byte"},
      {"comment cut", cut(whole, 5), "unexpected eof"},
      {"definitions only", testkit::vf_bytes(defs_only), "unexpected command in preamble"},
      {"undefined command among definitions", testkit::vf_bytes(bad_def), "unexpected command in preamble"},
      {"negative length", long_char(-3, 'A'), "negative length packet"},
      {"length -1", long_char(-1, 'A'), "negative length packet"},
      {"too long", long_char(65534, 'A'), "packet too long"},
      {"code 256", long_char(0, 256), "character code out of range"},
      {"code -1", long_char(0, -1), "character code out of range"},
      {"packet cut", cut(whole, whole.size() - 12), "unexpected eof"},
      {"name cut", cut(whole, 40), "unexpected eof"},
      {"no postamble", testkit::vf_bytes(after), "missing postamble"},
      {"file ends after the packets", testkit::vf_bytes(no_post), "unexpected eof"},
  };
}

using VirtualDeathTest = VirtualTest;

TEST_F(VirtualDeathTest, DamagedFilesAreRefused) {
  for (const DamagedCase& c : damaged_files()) {
    SCOPED_TRACE(c.name);
    // The block runs in a child process, so records made there do not reach the next case. Should
    // the reader accept the file, exit(0) ends the child with a code that fails the check.
    EXPECT_EXIT(
        {
          bytes = c.bytes;
          FontRecord* font = find_or_create_font("vfont", "", 0, 655360, 655360, nullptr);
          ByteSource in;
          in.pos = bytes.data();
          in.end = bytes.data() + bytes.size();
          read_virtual_font(in, font, "vfont.vf");
          exit(0);
        },
        ::testing::ExitedWithCode(1), regex_literal(std::string("kolmo: ! Bad VF file vfont.vf: ") + c.what));
  }
}

TEST_F(VirtualTest, FoundAlongTheVfPathOrTheFontsArea) {
  write_file("vf/vfont.vf", testkit::vf_bytes(two_font_file()));
  std::string vf_dir = scratch_dir() + "/vf";
  config.vf_path = vf_dir.c_str();
  FontRecord* missing = define("nothere");
  // A failed search returns false and leaves the state as it was, so the caller can still try
  // other kinds of font file.
  EXPECT_FALSE(load_virtual_font(missing));
  EXPECT_EQ(missing->state, FONT_DEFINED);
  FontRecord* found = define("vfont");
  EXPECT_TRUE(load_virtual_font(found));
  EXPECT_EQ(found->state, FONT_VIRTUAL);
  // A font with an area of its own is looked for there only.
  std::string elsewhere = scratch_dir() + "/elsewhere";
  // Same name and size as the font just loaded, but the other area makes it a separate font. It is
  // not found, even though vf_path still leads to a vfont.vf.
  FontRecord* in_area = define("vfont", 655360, 0, elsewhere.c_str());
  EXPECT_FALSE(load_virtual_font(in_area));
  FontRecord* in_vf_area = define("vfont", 655360, 0, vf_dir.c_str());
  EXPECT_TRUE(load_virtual_font(in_vf_area));
}

}  // namespace
