// Readers over the packet window and the file, next_command, and the
// binding of font numbers by define_font.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "base/messages.h"
#include "driver/run.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "fixture.h"
#include "fonts/records.h"

namespace {

using dvitest::reset_run;

// Checks the readers against two byte sources and the way font numbers are bound to records.
// Packet tests point the global reader at a vector held by the fixture, so values and the position
// after each read can be compared exactly. File tests build a small DVI file, open it and let the
// reader run over it. The binding tests then look at the global font lists, which is why all state
// is reset before each test.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_run(); }
  // Puts `bytes` in the packet window.
  void window(const std::vector<uint8_t>& bytes) {
    // A guard byte behind the packet keeps the storage real when the
    // packet is empty and shows any read past the end.
    packet_ = bytes;
    packet_.push_back(0x55);
    // The pointers are taken after push_back, which may move the storage. The end leaves out the
    // guard byte, so an empty packet has pos equal to end.
    dvi_reader.packet.pos = packet_.data();
    dvi_reader.packet.end = packet_.data() + bytes.size();
  }
  long consumed() const { return static_cast<long>(dvi_reader.packet.pos - packet_.data()); }
  std::vector<uint8_t> packet_;
};

struct WindowCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::function<int32_t()> read;
  int32_t value;
  // Bytes by which the position moves, which is less than the width of the read when the packet
  // ends early.
  long consumed;
};

TEST_F(ReaderTest, PacketWindowValuesAndEnd) {
  // Past the end, the missing bytes read as eop, 140 or 0x8C. A signed pair on {0x12} therefore
  // gives 0x12 * 256 + 0x8C = 0x128C and consumes one byte.
  const WindowCase cases[] = {
      {"signed pair with one byte left takes it, then eop", {0x12}, read_signed_pair, 0x128C, 1},
      {"unsigned byte at the end reads eop and stays", {}, read_byte, 140, 0},
      {"unsigned pair at the end reads eop twice", {}, read_pair, 140 * 256 + 140, 0},
      {"quad runs off the end into eop bytes", {0x00, 0x01}, read_quad, 0x00018C8C, 2},
      {"signed byte", {0xFF}, read_signed_byte, -1, 1},
      {"signed pair", {0x80, 0x00}, read_signed_pair, -32768, 2},
      {"unsigned pair", {0xFF, 0xFE}, read_pair, 65534, 2},
      {"signed trio", {0x80, 0x00, 0x00}, read_signed_trio, -8388608, 3},
      {"unsigned trio", {0xFF, 0xFF, 0xFF}, read_trio, 16777215, 3},
      {"quad is signed", {0xFF, 0xFF, 0xFF, 0xFE}, read_quad, -2, 4},
      {"quad high bit", {0x80, 0x00, 0x00, 0x00}, read_quad, INT32_MIN, 4},
  };
  for (const WindowCase& c : cases) {
    window(c.bytes);
    EXPECT_EQ(c.read(), c.value) << c.what;
    EXPECT_EQ(consumed(), c.consumed) << c.what;
  }
}

TEST_F(ReaderTest, SkipInsidePacketStopsAtItsEnd) {
  window({1, 2, 3});
  // A count far beyond the packet is cut to the bytes left; the negative count further down moves
  // nothing, so the position cannot go backwards.
  skip_bytes(0x7FFFFFFF);
  EXPECT_EQ(consumed(), 3);
  EXPECT_EQ(read_byte(), 140);
  window({1, 2, 3});
  skip_bytes(-5);
  EXPECT_EQ(consumed(), 0);
}

// A signed read needs at least its first byte: with none left it ends the run, where the unsigned
// reads above answer eop. Only its later bytes may be made up.
TEST_F(ReaderTest, SignedReadPastPacketEndIsFatal) {
  window({});
  EXPECT_EXIT(read_signed_byte(), ::testing::ExitedWithCode(1),
              "! unexpected end of virtual packet");
  window({});
  EXPECT_EXIT(read_quad(), ::testing::ExitedWithCode(1), "! unexpected end of virtual packet");
}

// In a file, unlike in a packet, even an unsigned read at the end is fatal.
TEST_F(ReaderTest, FileEndInsideReadIsFatal) {
  dvitest::open_dvi({0x01, 0x02});
  EXPECT_EQ(read_pair(), 0x0102);
  EXPECT_EXIT(read_byte(), ::testing::ExitedWithCode(1), "! unexpected eof on DVI file");
}

// Seeks back and forth across the reader's blocks, as pages read in
// reverse order make them: each step goes back before the block read last
// and reads on past its start, and every byte read is the file's own at
// the position the reader gives.
TEST_F(ReaderTest, SeeksBackwardsAcrossBlocksReadTheFilesBytes) {
  const long size = 300000;
  std::vector<uint8_t> bytes(size);
  for (long i = 0; i < size; i++) bytes[i] = static_cast<uint8_t>(i % 251);
  dvitest::open_dvi(bytes);
  auto read_at = [&](long position, long count) {
    ASSERT_TRUE(seek_dvi_file(position));
    for (long i = 0; i < count; i++) {
      ASSERT_EQ(dvi_file_position(), position + i);
      ASSERT_EQ(read_byte(), bytes[position + i]) << "at " << position + i;
    }
  };
  read_at(size - 3000, 3000);
  for (long page = size - 3000; page >= 1700; page -= 1700) {
    read_at(page - 1700, 4);  // the back pointer of the page before
    read_at(page + 44, 1656);  // the page's own commands
  }
  read_at(0, 70000);
  // Long steps back and forth, and a page that runs far past the block.
  for (long position : {250000L, 100L, 200000L, 140000L, 139999L, 65536L, 65535L, 0L})
    read_at(position, 9000);
  EXPECT_FALSE(seek_dvi_file(-5));
  EXPECT_EQ(dvi_file_position(), 9000);
}

// The file shrinks under the reader: a step back to where it no longer
// reaches ends with the end-of-file message, not with bytes of the old
// block.
TEST_F(ReaderTest, StepBackIntoAShrunkFileEndsAtItsEnd) {
  std::vector<uint8_t> bytes(200000, 7);
  dvitest::open_dvi(bytes);
  ASSERT_TRUE(seek_dvi_file(190000));
  EXPECT_EQ(read_byte(), 7);
  ASSERT_EQ(ftruncate(fileno(dvi_job.dvi_file), 150000), 0);
  ASSERT_TRUE(seek_dvi_file(160000));
  EXPECT_EXIT(read_byte(), ::testing::ExitedWithCode(1), "! unexpected eof on DVI file");
  ASSERT_TRUE(seek_dvi_file(149999));
  EXPECT_EQ(read_byte(), 7);
  EXPECT_EXIT(read_byte(), ::testing::ExitedWithCode(1), "! unexpected eof on DVI file");
}

// Everything that may stand between pages is passed over; definitions
// among them bind their numbers.
TEST_F(ReaderTest, NextCommandPassesOverNopsSpecialsAndDefinitions) {
  auto w = dvitest::writer();
  w.nop();
  for (int width = 1; width <= 4; width++) w.special("abc", width);
  w.define_font(dvitest::font(3, "cmr10"), true);
  w.nop();
  w.bop({1});
  w.eop();
  const auto& bytes = w.bytes();
  dvitest::open_and_read_preamble(bytes);
  EXPECT_EQ(next_command(), DVI_BOP);
  ASSERT_NE(fonts.dvi_font_table[3], nullptr);
  EXPECT_STREQ(fonts.dvi_font_table[3]->name, "cmr10");
}

struct Definition {
  int32_t number;
  const char* name;
  int32_t scaled;
  uint32_t checksum;
  int width;  // bytes of the font number
};

// Reads the definitions (between pages) of a small file and returns the
// records bound to each definition's number, in order.
std::vector<FontRecord*> define_all(const std::vector<Definition>& defs) {
  auto w = dvitest::writer();
  for (const Definition& d : defs) {
    testkit::DviFont f = dvitest::font(d.number, d.name, d.scaled);
    f.checksum = d.checksum;
    w.define_font(f, true, d.width);
  }
  // The bop gives next_command something to stop at once it has passed over, and so bound, the
  // definitions.
  w.bop();
  w.eop();
  dvitest::open_and_read_preamble(w.bytes());
  next_command();
  std::vector<FontRecord*> bound;
  for (const Definition& d : defs) {
    FontRecord* r = nullptr;
    // The list is searched rather than the table because large numbers are bound in the list
    // alone. A number without a reference leaves a null entry.
    for (FontRef* ref = fonts.dvi_fonts; ref; ref = ref->next)
      if (ref->number == d.number) r = ref->font;
    bound.push_back(r);
  }
  return bound;
}

int count_refs() {
  int n = 0;
  for (FontRef* ref = fonts.dvi_fonts; ref; ref = ref->next) n++;
  return n;
}

int count_records() {
  int n = 0;
  for (FontRecord* f = fonts.font_list; f; f = f->next) n++;
  return n;
}

// The second definition of 5 is dropped whole: it adds no reference and no cmbx10 record, and the
// checksum stays 1.
TEST_F(ReaderTest, RepeatedNumberKeepsItsFirstFont) {
  auto bound = define_all({{5, "cmr10", 655360, 1, 1}, {5, "cmbx10", 655360, 2, 1}});
  EXPECT_STREQ(bound[0]->name, "cmr10");
  EXPECT_EQ(count_refs(), 1);
  EXPECT_EQ(count_records(), 1);
  EXPECT_EQ(bound[0]->checksum, 1u);
}

// Name and size decide identity, not the checksum; the later definition's checksum, 22, replaces
// the 11 in the shared record.
TEST_F(ReaderTest, SameFontUnderTwoNumbersSharesOneRecord) {
  auto bound = define_all({{1, "cmr10", 655360, 11, 1}, {2, "cmr10", 655360, 22, 1}});
  EXPECT_EQ(bound[0], bound[1]);
  EXPECT_EQ(count_refs(), 2);
  EXPECT_EQ(count_records(), 1);
  EXPECT_EQ(bound[0]->checksum, 22u);
}

// Sizes are compared exactly, so a difference of one unit is enough for a second record.
TEST_F(ReaderTest, NearlyEqualSizesGiveTwoRecords) {
  auto bound = define_all({{1, "cmr10", 655360, 0, 1}, {2, "cmr10", 655361, 0, 1}});
  EXPECT_NE(bound[0], bound[1]);
  EXPECT_EQ(count_records(), 2);
}

TEST_F(ReaderTest, LargeFontNumberIsBoundOnlyInTheList) {
  auto bound = define_all({{70000, "cmr10", 655360, 0, 4}});
  ASSERT_NE(bound[0], nullptr);
  for (FontRecord* f : fonts.dvi_font_table) EXPECT_EQ(f, nullptr);
  EXPECT_EQ(lookup_font(70000), bound[0]);
}

TEST_F(ReaderTest, KnownFontGivesBackTheNameBytesToThePool) {
  define_all({{1, "cmr10", 655360, 0, 1}});
  char* before = string_pool.next_free;
  // There is no reset between the two files, so the record made by the first is found again by the
  // second.
  auto w = dvitest::writer();
  w.define_font(dvitest::font(2, "cmr10"), true);
  w.bop();
  dvitest::open_and_read_preamble(w.bytes());
  next_command();
  // Only the (empty) area and its terminator stay.
  EXPECT_EQ(string_pool.next_free, before + 1);
}

TEST_F(ReaderTest, DefinitionThatDoesNotFitThePoolIsFatal) {
  auto w = dvitest::writer();
  w.define_font(dvitest::font(1, "cmr10"), true);
  w.bop();
  dvitest::open_and_read_preamble(w.bytes());
  // The limit is drawn in after the preamble, so it is the definition that runs out: three bytes
  // cannot hold the name cmr10.
  string_pool.next_free = string_pool.limit - 3;
  EXPECT_EXIT(next_command(), ::testing::ExitedWithCode(1), "! out of string space");
}

}  // namespace
