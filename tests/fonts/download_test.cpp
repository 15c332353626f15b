// Bitmap font download: the exact token streams written for a section's
// characters (D and I, packed and numbered metrics, blank glyphs, row
// padding, string splitting, substituted sizes) and the font identifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "base/messages.h"
#include "config/resident_map.h"
#include "base/settings.h"
#include "dvi/sections.h"
#include "fixtures.h"
#include "fonts/download.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "output/primitives.h"

using namespace fonttest;

namespace {

// Output to a scratch stream, and the text written since.
FILE* capture = nullptr;

void capture_output() {
  if (capture) std::fclose(capture);
  capture = std::tmpfile();
  output = OutputState{};
  output.stream = capture;
}

std::string captured_output() {
  std::fflush(capture);
  std::string text;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// A loaded font whose characters have the given pictures as stored
// bit-map packets (short form unless long is asked for).
struct Font {
  FontRecord* record;
  SectionFont entry{};
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fonts();
    capture_output();
    font.record = define("cmr10");
    font.record->state = FONT_LOADED;
    font.entry.font = font.record;
  }
  void add(int code, const Picture& p, int16_t escapement = 9, bool long_metrics = false,
           int hoff = -1, int voff = 2) {
    packets.push_back(stored_packet(p, hoff, voff, long_metrics));
    CharRecord& r = font.record->chars[code];
    r.packet = packets.back().data();
    r.packet_length = static_cast<int32_t>(packets.back().size());
    r.pixel_width = escapement;
    r.flags = long_metrics ? CHAR_LONG : 0;
    font.entry.char_bits[code / 16] |= static_cast<uint16_t>(0x8000 >> (code % 16));
  }
  std::string run(int16_t n = 1) {
    download_font(&font.entry, n);
    end_line();
    return captured_output();
  }
  Font font;
  std::vector<Bytes> packets{};
  DownloadTest() { packets.reserve(300); }
};

const Picture a3 = {"111", "101", "111"};

TEST_F(DownloadTest, SingleCharacterFont) {
  add(65, a3, 4);
  // Rows E0 A0 E0 (one significant byte of two), then w h hoff+128
  // voff+128 escapement.
  EXPECT_EQ(run(), "/Fa 1 66 df<E0A0E003037F8204>65 D E\n");
  EXPECT_EQ(font.record->section_font_number, 1);
  EXPECT_EQ(fonts.current_font, font.record);
  EXPECT_EQ(font.record->chars[65].flags & CHAR_PRESENT, CHAR_PRESENT);
}

TEST_F(DownloadTest, ConsecutiveCodesUseI) {
  add(65, a3);
  add(66, a3);
  add(67, a3);
  add(69, a3);
  std::string ps = run();
  EXPECT_EQ(ps,
            "/Fa 4 70 df<E0A0E003037F8209>65 D<E0A0E003037F8209>I<E0A0E003037F8209>I<\n"
            "E0A0E003037F8209>69 D E\n");
}

TEST_F(DownloadTest, PresentFlagFollowsTheSection) {
  add(65, a3);
  add(66, a3);
  font.entry.char_bits[66 / 16] &= static_cast<uint16_t>(~(0x8000 >> (66 % 16)));
  font.record->chars[66].flags |= CHAR_PRESENT;
  run();
  EXPECT_TRUE(font.record->chars[65].flags & CHAR_PRESENT);
  EXPECT_FALSE(font.record->chars[66].flags & CHAR_PRESENT);
}

TEST_F(DownloadTest, UnusedFontWritesNothing) {
  add(65, a3);
  font.entry.char_bits[65 / 16] = 0;
  font.record->chars[65].flags = CHAR_PRESENT;
  EXPECT_EQ(run(3), "");
  EXPECT_EQ(font.record->section_font_number, 3);
  // The font is not defined, so none of its characters may be shown.
  EXPECT_EQ(font.record->chars[65].flags, 0);
}

TEST_F(DownloadTest, LongMetricsAreNumbers) {
  add(10, a3, -3, true, 2, -1);
  EXPECT_EQ(run(), "/Fa 1 11 df[<E0A0E0>3 3 130 127 -3 10 D E\n");
}

TEST_F(DownloadTest, RowPaddingByWidth) {
  // 9 wide: two bytes a row, sent whole with the trailer at once; 17 wide:
  // three significant bytes of four.
  add(0, {"100000001", "111111111"}, 9);
  add(1, {"10000000000000001"}, 17);
  add(2, {"1000000000000001"}, 16, true);
  EXPECT_EQ(run(),
            "/Fa 3 3 df<8080FF8009027F8209>0 D<80008011017F8211>I[<8001>16\n"
            "1 127 130 16 I E\n");
}

TEST_F(DownloadTest, EmptyGlyphsBecomeBlankPixels) {
  add(32, {}, 7, false, 0, 0);      // 0 x 0
  add(33, {"", ""}, 5, true, 3, 4);  // 0 wide, 2 high
  EXPECT_EQ(run(), "/Fa 2 34 df<000101808007>32 D[<00>1 1 131 132 5 I E\n");
}

TEST_F(DownloadTest, SubstitutedSizeIsScaledOnce) {
  add(65, a3, 10);
  font.record->dpi = 600;
  font.record->loaded_dpi = 360;
  font.record->chars[65].flags |= CHAR_LONG;
  font.record->chars[66].pixel_width = 3;  // not downloaded, still rescaled
  EXPECT_EQ(run(), "/Fa 1 66 600 360 dfs[<E0A0E0>3 3 127 130 17 65 D E\n");
  EXPECT_EQ(font.record->chars[66].pixel_width, 5);
  EXPECT_EQ(font.record->widths_rescaled, 1);
  capture_output();
  EXPECT_EQ(run(), "/Fa 1 66 600 360 dfs[<E0A0E0>3 3 127 130 17 65 D E\n")
      << "a second section does not rescale again";
}

TEST_F(DownloadTest, ResidentFontWithItsEscapements) {
  ResidentFont entry{nullptr, "ptmr", "Times-Roman", "ptmr", nullptr, nullptr, nullptr, nullptr};
  font.record->resident = &entry;
  for (int code : {65, 67}) {
    font.record->chars[code].pixel_width = static_cast<int16_t>(code - 50);
    font.entry.char_bits[code / 16] |= static_cast<uint16_t>(0x8000 >> (code % 16));
  }
  font.record->chars[66].flags = CHAR_PRESENT;
  EXPECT_EQ(run(2), "/Fb 188[17 1[15 65[{}2 41.666668 /Times-Roman rf\n");
  EXPECT_EQ(font.record->chars[65].flags & CHAR_PRESENT, CHAR_PRESENT);
  EXPECT_EQ(font.record->chars[66].flags & CHAR_PRESENT, 0);
  capture_output();
  entry.special_code = ".167 SlantFont";
  font.entry.char_bits[67 / 16] &= static_cast<uint16_t>(~(0x8000 >> (67 % 16)));
  EXPECT_EQ(run(1), "/Fa 190[15 65[{.167 SlantFont}1 41.666668 /Times-Roman\nrf\n");
}

// The unpacking buffer is a quarter larger than the raster it must hold, and
// one allocation is at most 65500 bytes: a 17-pixel-wide character (two
// words a row) fits at 13100 rows (52400 bytes) and ends the run at 13101.
using DownloadDeathTest = DownloadTest;

TEST_F(DownloadDeathTest, RasterBeyondTheAllocationLimit) {
  const struct {
    int rows;
    bool fits;
  } cases[] = {{13100, true}, {13101, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    release(download.unpack_buffer);  // each case starts without a buffer
    download = DownloadState{};
    capture_output();
    Picture tall(static_cast<size_t>(c.rows), "10000000000000001");
    add(65, tall, 17, true);
    if (c.fits) {
      std::string ps = run();
      EXPECT_EQ(ps.substr(0, 14), "/Fa 1 66 df[<8");
      std::string tail = ps.substr(ps.size() - 40);
      std::replace(tail.begin(), tail.end(), '\n', ' ');
      EXPECT_EQ(tail.substr(tail.size() - 34), "800080>17 13100 127 130 17 65 D E ");
      EXPECT_EQ(download.unpack_capacity, 65500);
    } else {
      EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                  regex_literal("kolmo: ! can't allocate more than 64K!"));
    }
  }
}

TEST(FontIdentifier, Names) {
  const struct {
    int32_t n;
    const char* id;
  } cases[] = {{1, "Fa"},      {26, "Fz"},     {27, "FA"},      {52, "FZ"},       {53, "F0"},
               {62, "F9"},     {63, "Ga"},     {124, "G9"},     {125, "Ha"},      {1302, "Z9"},
               {1303, "F0a"},  {1304, "F0b"},  {1328, "F0z"},   {1329, "F1a"},    {1563, "G0a"},
               {6762, "Z9z"},  {6763, "F0aa"}, {148722, "Z9zz"}, {148723, "F0aaa"},
               {INT32_MAX, "W2iygyu"}};
  for (const auto& c : cases) EXPECT_STREQ(font_identifier(c.n), c.id) << c.n;
  reset_fonts();
  capture_output();
  emit_font_key(63);
  end_line();
  EXPECT_EQ(captured_output(), "/Ga\n");
}

// However many fonts a section holds, each gets a name of its own that
// PostScript reads as one executable name: a letter first, then letters
// and digits only.
TEST(FontIdentifier, DistinctNamesPastTwoCharacters) {
  std::set<std::string> seen;
  for (int32_t n = 1; n <= 200000; ++n) {
    std::string id = font_identifier(n);
    ASSERT_TRUE(seen.insert(id).second) << n << " " << id;
    ASSERT_TRUE(isalpha(static_cast<unsigned char>(id[0]))) << n << " " << id;
    for (char c : id) ASSERT_TRUE(isalnum(static_cast<unsigned char>(c))) << n << " " << id;
  }
}

TEST(RasterStrings, SplitAtStringLimit) {
  // 8 pixels wide (1 significant byte of 2) and 65521 rows: one byte more
  // than a string may hold, so the last row starts a second string.
  reset_fonts();
  capture_output();
  const int h = 65521;
  Bytes rows(2 * h, 0);
  for (int y = 0; y < h; ++y) rows[2 * y] = static_cast<uint8_t>(y);
  emit_raster_strings(rows.data(), 8, h, 0);
  end_line();
  std::string ps = captured_output();
  std::string hex;
  std::vector<size_t> string_lengths;
  for (char c : ps) {
    if (c == '<') string_lengths.push_back(0);
    else if (isxdigit(static_cast<unsigned char>(c))) hex.push_back(c), string_lengths.back()++;
  }
  EXPECT_EQ(string_lengths, (std::vector<size_t>{2 * 65520, 2}));
  EXPECT_EQ(hex.substr(0, 8), "00010203");
  EXPECT_EQ(hex.substr(hex.size() - 4), "EFF0") << "rows 65519 and 65520 (low bytes EF, F0)";
}

}  // namespace
