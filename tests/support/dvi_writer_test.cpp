// Checks the properties of written fixtures that a DVI reader relies on:
// the postamble is found from the end, the bop chain runs back to -1, the
// padding, and the byte width of each command form.
#include <gtest/gtest.h>

#include "dvi_writer.h"

using testkit::DviWriter;

namespace {

// Big-endian, as DVI stores its numbers. There is no range check, so at + 3 must lie inside the
// buffer.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Reads the file as a DVI reader does: back over the padding to post_post, from there to the
// postamble, then along the bop pointers from the last page to the first.
TEST(DviWriter, PostambleAndBopChainAreReachableFromTheEnd) {
  DviWriter d;
  d.define_font({0, "cmr10", "", 0x12345678u, 655360, 655360}, true);
  for (int page = 1; page <= 3; ++page) {
    d.bop({page, 0, 0, 0, 0, 0, 0, 0, 0, -page});
    d.push();
    d.push();
    d.set_rule(65536, 65536);
    d.pop();
    d.pop();
    d.eop();
  }
  const std::vector<uint8_t>& b = d.bytes();
  ASSERT_EQ(b.size() % 4, 0u);
  size_t k = b.size() - 1;
  int pad = 0;
  // Stops on the id byte, since 2 is not 223. The four bytes before it hold the postamble's
  // offset, and the one before those is post_post, hence k - 4 and k - 5 below.
  while (b[k] == 223) { --k; ++pad; }
  EXPECT_GE(pad, 4);
  EXPECT_LE(pad, 7);
  ASSERT_EQ(b[k], 2);      // id
  ASSERT_EQ(b[k - 5], 249);  // post_post
  size_t post = be32(b, k - 4);
  ASSERT_EQ(b[post], 248);
  // The fields before this one are the opcode and six 4-byte values, 1 + 6 * 4 = 25. The two
  // nested pushes of a page give 2; the pops bring the level back down, so three pages do not add
  // up to 6.
  EXPECT_EQ((b[post + 25] << 8) | b[post + 26], 2);  // max stack depth
  EXPECT_EQ((b[post + 27] << 8) | b[post + 28], 3);  // pages
  EXPECT_EQ(b[post + 29], 243);                     // font definition follows
  // Signed, because the first page's back pointer is -1 and that value ends the loop.
  int32_t p = static_cast<int32_t>(be32(b, post + 1));
  int pages = 0;
  while (p != -1) {
    ASSERT_EQ(b[p], 139);
    // The chain meets page 3 first, so with pages at 0 the expected \count0 is 3. A bop is its
    // opcode, ten 4-byte counts at 1 to 40 and the back pointer at 41; \count9 therefore sits at
    // 37.
    EXPECT_EQ(static_cast<int32_t>(be32(b, p + 1)), 3 - pages);
    EXPECT_EQ(static_cast<int32_t>(be32(b, p + 37)), -(3 - pages));
    p = static_cast<int32_t>(be32(b, p + 41));
    ++pages;
  }
  EXPECT_EQ(pages, 3);
}

struct FormCase {
  const char* what;
  void (*write)(DviWriter&);
  std::vector<uint8_t> expected;
};

// The cases sit on the edges of the signed widths: 127 is the largest value for one byte, so 128
// takes two, and -8388608 still fits three while 8388608 needs four.
TEST(DviWriter, CommandFormsAndWidths) {
  const FormCase cases[] = {
      {"set_char_n", [](DviWriter& d) { d.set_char(65); }, {65}},
      {"set1 for 128", [](DviWriter& d) { d.set_char(200); }, {128, 200}},
      {"set2 forced", [](DviWriter& d) { d.set_char(65, 2); }, {129, 0, 65}},
      {"right1 negative", [](DviWriter& d) { d.right(-1); }, {143, 0xFF}},
      {"right2 at 128", [](DviWriter& d) { d.right(128); }, {144, 0, 128}},
      {"right3", [](DviWriter& d) { d.right(-8388608); }, {145, 0x80, 0, 0}},
      {"right4", [](DviWriter& d) { d.right(8388608); }, {146, 0, 0x80, 0, 0}},
      {"w4 forced", [](DviWriter& d) { d.w(1, 4); }, {151, 0, 0, 0, 1}},
      {"x1", [](DviWriter& d) { d.x(-128); }, {153, 0x80}},
      {"down2", [](DviWriter& d) { d.down(-129); }, {158, 0xFF, 0x7F}},
      {"y0 z0", [](DviWriter& d) { d.y0(); d.z0(); }, {161, 166}},
      {"z3 forced", [](DviWriter& d) { d.z(5, 3); }, {169, 0, 0, 5}},
      {"fnt_num", [](DviWriter& d) { d.fnt(63); }, {234}},
      {"fnt1", [](DviWriter& d) { d.fnt(64); }, {235, 64}},
      {"xxx1", [](DviWriter& d) { d.special("ab"); }, {239, 2, 'a', 'b'}},
      {"xxx4 forced", [](DviWriter& d) { d.special("a", 4); }, {242, 0, 0, 0, 1, 'a'}},
      {"put_rule", [](DviWriter& d) { d.put_rule(1, -1); }, {137, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const FormCase& c : cases) {
    DviWriter d;
    // Written explicitly so that start lies behind it; otherwise the first command would write it
    // and its bytes would end up in the comparison.
    d.preamble();
    size_t start = d.size();
    c.write(d);
    // Has to come before bytes(), which would otherwise append a postamble to the command under
    // test.
    d.no_postamble();
    std::vector<uint8_t> got(d.bytes().begin() + start, d.bytes().end());
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// The text leaves out scale and design, so equal bytes also show that the parser's defaults match
// the 655360 passed here. It covers a comment after a command, a quoted text with a space and a
// forced width as well.
TEST(DviWriter, DescriptionMatchesCalls) {
  DviWriter d;
  d.define_font({3, "cmr10", "", 7, 655360, 655360});
  d.bop({5});
  d.fnt_def(3);
  d.fnt(3);
  d.set_char(65);
  d.special("a b");
  d.right(-3, 3);
  d.eop();
  std::vector<uint8_t> fromText;
  std::string error;
  ASSERT_TRUE(testkit::parse_dvi_description(
      "font 3 cmr10 checksum 7\nbop 5\nfnt_def 3\nfnt 3\nset_char 65 # A\n"
      "xxx \"a b\"\nright -3 3\neop\n",
      fromText, error))
      << error;
  EXPECT_EQ(fromText, d.bytes());
}

TEST(DviWriter, DescriptionBreaksFiles) {
  std::vector<uint8_t> whole, cut, poke;
  std::string error;
  ASSERT_TRUE(testkit::parse_dvi_description("bop\neop\n", whole, error));
  ASSERT_TRUE(testkit::parse_dvi_description("bop\neop\ntruncate -5\n", cut, error));
  // Offset 0 holds the preamble's opcode, so the poke replaces a byte that was not 1.
  ASSERT_TRUE(testkit::parse_dvi_description("bop\neop\npoke 0 1\n", poke, error));
  EXPECT_EQ(cut.size(), whole.size() - 5);
  EXPECT_EQ(poke[0], 1);
  EXPECT_FALSE(testkit::parse_dvi_description("bop\nfrobnicate\n", whole, error));
  // rfind with position 0 tests for a prefix: the unknown command stands on the second line.
  EXPECT_EQ(error.rfind("line 2:", 0), 0u);
}

}  // namespace

#include "pk_writer.h"

namespace {

// A 3 by 2 glyph: raw bits run on from row to row (101 011 -> 10101100).
TEST(PkWriter, ShortFormWithRawRaster) {
  testkit::PkFont f;
  f.comment = "";
  testkit::PkChar c;
  c.code = 65;
  c.tfm_width = 0x012345;
  c.dx = 4;
  c.hoff = -1;
  c.voff = 1;
  c.rows = {"101", "011"};
  f.chars.push_back(c);
  std::vector<uint8_t> b = testkit::pk_bytes(f);
  // With an empty comment the PK preamble takes 19 bytes: opcode, id, comment length and four
  // 4-byte values. The character's header is the next 11, which puts the raster at 30.
  const std::vector<uint8_t> ch(b.begin() + 19, b.begin() + 19 + 11);
  // The 9 is the packet length after the character code: three bytes of tfm width, dx, width,
  // height, two offsets and one raster byte. The high four bits of 0xE0, 14, mark a raw bitmap.
  EXPECT_EQ(ch, (std::vector<uint8_t>{0xE0, 9, 65, 0x01, 0x23, 0x45, 4, 3, 2, 0xFF, 1}));
  EXPECT_EQ(b[30], 0xAC);
  EXPECT_EQ(b[31], 245);
  EXPECT_EQ(b.size() % 4, 0u);
}

}  // namespace
