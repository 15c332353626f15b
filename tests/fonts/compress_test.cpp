// Bitmap compression (-Z): the exact codes of characteristic rows, a
// decoder written here from the code table that must give back every
// bitmap of many generated ones, the packet compress_char leaves behind,
// and texc.pro holding all of tex.pro.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "fixtures.h"
#include "fonts/compress.h"
#include "fonts/download.h"
#include "fonts/pk.h"
#include "fonts/records.h"

using namespace fonttest;

namespace {

using Rows = std::vector<Bytes>;  // rb significant bytes each

// The rows laid out as the unpacker leaves them: rb rounded up to even.
Bytes laid_out(const Rows& rows, int32_t rb) {
  // An odd rb gets one padding byte, so rows of 3 bytes start 4 apart. The vector starts out
  // zeroed, so the padding and the spare byte at the end stay 0.
  const int32_t stride = rb + (rb & 1);
  Bytes b(rows.size() * static_cast<size_t>(stride) + 1, 0);
  for (size_t y = 0; y < rows.size(); ++y)
    std::memcpy(b.data() + y * stride, rows[y].data(), static_cast<size_t>(rb));
  return b;
}

// Runs repack on the laid-out rows and returns a copy of what it put in the shared compression
// buffer. The length is set to 0 first, so codes from an earlier call don't count, and the copy
// lets a caller run repack again without losing the result.
Bytes codes_of(const Rows& rows, int32_t rb) {
  Bytes b = laid_out(rows, rb);
  compression.out_length = 0;
  repack(b.data(), rb, static_cast<int32_t>(rows.size()));
  return Bytes(compression.out, compression.out + compression.out_length);
}

// Both helpers move an edge by one pixel. The end bit is repeated, so 0x0F becomes 0x1F to the
// left and 0x5A becomes 0x2D to the right. Plain white or black has no edge inside the byte to
// move, so one comes in from the neighbouring side: to the left 0x00 gives 0x01 and 0xFF gives
// 0xFE.
uint8_t left_of(uint8_t p) { return p == 0 ? 0x01 : p == 0xFF ? 0xFE : uint8_t(p << 1 | (p & 1)); }
uint8_t right_of(uint8_t p) { return p == 0 ? 0x80 : p == 0xFF ? 0x7F : uint8_t(p >> 1 | (p & 0x80)); }

// Decodes codes into h rows of rb bytes. False (with a reason) when the
// codes are not a well-formed description of exactly h rows.
bool decode(const Bytes& codes, int32_t rb, int32_t h, Rows& rows, std::string& why) {
  // This row is kept from one pass to the next: codes describe changes to the row above, and the
  // first row is coded against an all-white one.
  Bytes row(static_cast<size_t>(rb), 0);
  size_t p = 0;
  rows.clear();
  auto byte = [&](uint8_t& b) {
    if (p >= codes.size()) return false;
    b = codes[p++];
    return true;
  };
  while (static_cast<int32_t>(rows.size()) < h) {
    uint8_t c;
    if (!byte(c)) return why = "codes end early", false;
    // These codes stand only where a row would begin and copy the row above 1 to 18 times; 166
    // gives five copies.
    if (c >= 162 && c <= 179) {
      for (int i = 0; i < c - 161; ++i) rows.push_back(row);
      continue;
    }
    int32_t e = 0;
    bool ends = false;
    // The first code of the row was already read above, to tell it from a repeat, so only later
    // rounds fetch one.
    for (bool first = true;; first = false) {
      if (!first && !byte(c)) return why = "row not ended", false;
      // A code is 18 times its group plus a count k from 0 to 17. In the groups that change a
      // single byte or a pair, k is the number of bytes left as they were before it: 21 is group 1
      // with k 3, a new byte in column 3.
      const int k = c % 18, group = c / 18;
      // Checked before the row is touched, so that bad codes end in a reason and not in a write
      // past the row.
      auto need = [&](int32_t n) { return e + n <= rb; };
      uint8_t a = 0, b = 0;
      switch (group) {
        case 0: case 1:
          if (!need(k + 1) || !byte(a)) return why = "literal past row", false;
          row[e + k] = a, e += k + 1;
          break;
        case 2: case 3:
          if (!need(k + 1)) return why = "literals past row", false;
          for (int i = 0; i <= k; ++i) {
            if (!byte(a)) return why = "codes end in literals", false;
            row[e++] = a;
          }
          break;
        case 4: case 5:
          if (!need(k + 1)) return why = "shift past row", false;
          row[e + k] = left_of(row[e + k]), e += k + 1;
          break;
        case 6: case 7:
          if (!need(k + 1)) return why = "shift past row", false;
          row[e + k] = right_of(row[e + k]), e += k + 1;
          break;
        case 8:
          if (!need(k + 1)) return why = "skip past row", false;
          e += k + 1;
          break;
        case 10: case 11:
          if (!need(k + 1)) return why = "run past row", false;
          // Here k counts the run itself, less one: 182 is group 10 with k 2, three black bytes.
          for (int i = 0; i <= k; ++i) row[e++] = group == 10 ? 0xFF : 0x00;
          break;
        case 12: case 13:
          // A pair takes k + 2 bytes of the row, one more than the other groups, because two new
          // bytes follow the skipped ones.
          if (!need(k + 2) || !byte(a) || !byte(b)) return why = "pair past row", false;
          row[e + k] = a, row[e + k + 1] = b, e += k + 2;
          break;
        case 14:
          if (c != 252) return why = "code " + std::to_string(c), false;
          ends = true;
          break;
        default:
          return why = "repeat inside a row", false;
      }
      // The odd groups up to 7, and 13, end the row with their last byte. Group 11 is odd too but
      // is the white run, so a row that finishes with a run needs the separate code 252.
      const bool ends_row = group == 1 || group == 3 || group == 5 || group == 7 || group == 13;
      if (ends || ends_row) break;
    }
    rows.push_back(row);
  }
  // Bytes left after the last row mean that the codes describe more than the bitmap.
  if (p != codes.size()) return why = "codes left over", false;
  return true;
}

TEST(Repack, CharacteristicRows) {
  reset_fonts();
  const Bytes ordinary22(22, 0x5A);
  Bytes after_run(22, 0x00);
  after_run[20] = after_run[21] = 0x5A;
  Bytes col3(6, 0);
  col3[3] = 0x5A;
  // The expected codes can be worked out from the groups in decode. For 40 white rows, 179, 179
  // and 165 repeat 18, 18 and 4 times. For the change 40 bytes in, 161 twice skips 36 bytes, and
  // 18 + 4 skips 4 more and sets byte 40. The white run of 20 is 215 for 18 bytes and 199 for 2,
  // and since runs don't end a row, 252 follows.
  const struct {
    const char* what;
    int32_t rb;
    Rows rows;
    Bytes codes;
  } cases[] = {
      {"all white, 5 rows", 2, Rows(5, Bytes(2, 0)), {166}},
      {"all white, 40 rows", 1, Rows(40, Bytes(1, 0)), {179, 179, 165}},
      {"three rows as the one above", 1, {{0x5A}, {0x5A}, {0x5A}, {0x5A}}, {18, 0x5A, 164}},
      {"one ordinary byte in column 3", 6, {Bytes(6, 0), col3}, {162, 21, 0x5A}},
      {"a white run of 20 from column 0", 22, {ordinary22, after_run},
       {53, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
        0x5A, 0x5A, 0x5A, 0x5A, 57, 0x5A, 0x5A, 0x5A, 0x5A, 215, 199, 252}},
      {"shifted right, then an unchanged ordinary byte", 2, {{0x5A, 0x3C}, {0x2D, 0x3C}},
       {216 + 18, 0x5A, 0x3C, 18, 0x2D}},
      {"shifted left before an unchanged white byte", 2, {{0x0F, 0x00}, {0x1F, 0x00}},
       {18, 0x0F, 90}},
      {"white gains its right pixel, black loses it", 3, {{0x00, 0xFF, 0x00}, {0x01, 0xFE, 0x00}},
       {18 + 1, 0xFF, 72, 90}},
      {"a black run in the middle", 8, {Bytes(8, 0), {0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
       {162, 145, 182, 252}},
      {"a change 40 bytes in", 41, {Bytes(41, 0), [] { Bytes b(41, 0); b[40] = 0x5A; return b; }()},
       {162, 161, 161, 18 + 4, 0x5A}},
  };
  // Each case is checked twice: against the codes written out by hand, and by decoding them, which
  // also tests the decoder that the generated bitmaps rely on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes got = codes_of(c.rows, c.rb);
    EXPECT_EQ(got, c.codes);
    Rows back;
    std::string why;
    EXPECT_TRUE(decode(got, c.rb, static_cast<int32_t>(c.rows.size()), back, why)) << why;
    EXPECT_EQ(back, c.rows);
  }
}

// Rows made from the row above by the changes the codes describe: shifts
// of edges, runs, literals, copies, and untouched stretches.
Rows generated_rows(std::mt19937& rng, int32_t rb, int32_t h) {
  Rows rows;
  Bytes row(static_cast<size_t>(rb), 0);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int32_t y = 0; y < h; ++y) {
    // About one row in four is left as it was, so that repeat codes turn up as well; the others
    // get one to six changes, which may overlap.
    const int changes = pick(4) == 0 ? 0 : 1 + pick(6);
    for (int i = 0; i < changes; ++i) {
      // The length is at most rb - at, so a change stays within the row. The limit of 45 is above
      // twice 18, so long stretches need several codes in succession.
      const int at = pick(rb), len = 1 + pick(std::min(rb - at, 45));
      switch (pick(6)) {
        case 0: for (int j = 0; j < len; ++j) row[at + j] = left_of(row[at + j]); break;
        case 1: for (int j = 0; j < len; ++j) row[at + j] = right_of(row[at + j]); break;
        case 2: for (int j = 0; j < len; ++j) row[at + j] = 0xFF; break;
        case 3: for (int j = 0; j < len; ++j) row[at + j] = 0x00; break;
        case 4: for (int j = 0; j < len; ++j) row[at + j] = static_cast<uint8_t>(rng()); break;
        default: row[at] = static_cast<uint8_t>(rng()); break;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Repack, GeneratedBitmapsDecodeToThemselves) {
  reset_fonts();
  // The seed is fixed, so every run tries the same bitmaps and the trial number in a failure is
  // enough to find one again.
  std::mt19937 rng(20261221);
  for (int trial = 0; trial < 3000; ++trial) {
    // Every tenth trial may be up to 120 bytes wide, the others up to 24: wide rows exercise skips
    // and runs longer than a single code can hold.
    const int32_t rb = 1 + static_cast<int32_t>(rng() % (trial % 10 == 0 ? 120 : 24));
    const int32_t h = 1 + static_cast<int32_t>(rng() % 50);
    const Rows rows = generated_rows(rng, rb, h);
    const Bytes codes = codes_of(rows, rb);
    Rows back;
    std::string why;
    ASSERT_TRUE(decode(codes, rb, h, back, why)) << "trial " << trial << ": " << why;
    ASSERT_EQ(back, rows) << "trial " << trial;
  }
}

// A packet in storage of its own, as the PK loader keeps large ones.
uint8_t* own_packet(const Bytes& b) {
  // The packet is a copy because compress_char may overwrite it in place, while the tests still
  // compare with the original bytes.
  auto* p = static_cast<uint8_t*>(allocate(static_cast<int32_t>(b.size())));
  std::memcpy(p, b.data(), b.size());
  return p;
}

uint32_t quad_at(const uint8_t* p) {
  // Most significant byte first. The casts come before the shifts, so a first byte of 0x80 or more
  // doesn't overflow a signed int.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The unpacked rows of a picture, rb bytes each.
Rows picture_rows(const Picture& p) {
  Rows rows;
  for (const std::string& line : p) {
    // The leftmost pixel is the high bit, and a last byte that is only partly used is filled with
    // white: 10 pixels take 2 bytes, the last 6 bits 0.
    Bytes r((line.size() + 7) / 8, 0);
    for (size_t x = 0; x < line.size(); ++x)
      if (line[x] == '1') r[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    rows.push_back(r);
  }
  return rows;
}

TEST(CompressChar, PacketLayout) {
  const Picture solid(40, std::string(40, '1'));
  // This picture is a single raster byte, 0x5A. Its codes with the four length bytes in front
  // can't fit in that one byte, so the packet has to move to new storage.
  const Picture small = {"01011010"};
  const struct {
    const char* what;
    Picture picture;
    bool long_metrics;
    bool stays;  // compressed in the packet's own storage
  } cases[] = {
      {"a solid 40 x 40 box, packed metrics", solid, false, true},
      {"a solid 40 x 40 box, numbered metrics", solid, true, true},
      {"one byte, which grows", small, false, false},
      {"one byte with numbered metrics", small, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_fonts();
    settings.compress_fonts = true;
    const Bytes original = stored_packet(c.picture, 1, 2, c.long_metrics);
    CharRecord r{0, own_packet(original), 7, static_cast<uint8_t>(c.long_metrics ? CHAR_LONG : 0),
                 static_cast<int32_t>(original.size())};
    // Kept only to compare addresses afterwards; it is not read through, since the packet may have
    // been replaced.
    uint8_t* before = r.packet;
    compress_char(&r);
    EXPECT_TRUE(r.flags & CHAR_COMPRESSED);
    EXPECT_EQ(r.packet == before, c.stays);
    // Size of the metrics after the packet's first byte. These 1 + g bytes must come through
    // compression unchanged; the length of the codes follows at offset 5 or 9, and the codes
    // themselves four bytes later.
    const int32_t g = c.long_metrics ? 8 : 4;
    EXPECT_EQ(Bytes(r.packet, r.packet + 1 + g), Bytes(original.begin(), original.begin() + 1 + g));
    const int32_t rb = static_cast<int32_t>((c.picture[0].size() + 7) / 8);
    const Rows rows = picture_rows(c.picture);
    const Bytes codes = codes_of(rows, rb);
    const uint32_t length = quad_at(r.packet + 1 + g);
    ASSERT_EQ(length, codes.size());
    EXPECT_EQ(Bytes(r.packet + 1 + g + 4, r.packet + 1 + g + 4 + length), codes);
    // Packed metrics add five zero bytes after the codes, and packet_length has to count them;
    // numbered metrics add none.
    EXPECT_EQ(r.packet_length, 1 + g + 4 + static_cast<int32_t>(length) + (c.long_metrics ? 0 : 5));
    if (!c.long_metrics) {
      const uint8_t* room = r.packet + 1 + g + 4 + length;
      EXPECT_EQ(Bytes(room, room + 5), Bytes(5, 0));
    }
  }
}

TEST(CompressChar, WithoutRasterOrTooBig) {
  reset_fonts();
  settings.compress_fonts = true;
  CharRecord none{};
  // The call runs in a child process, so its exit doesn't end the test program; both the exit
  // status and the message are checked.
  EXPECT_EXIT(compress_char(&none), ::testing::ExitedWithCode(1), regex_literal("! no raster?"));
  // 600 x 500 pixels of noise: the codes hold more than 32760 bytes.
  std::mt19937 rng(7);
  // A row is 75 bytes, 37500 in all, and random bytes offer hardly any runs or repeats to save on.
  Picture noise(500, std::string(600, '0'));
  for (std::string& line : noise)
    for (char& ch : line) ch = (rng() & 1) ? '1' : '0';
  const Bytes noisy = stored_packet(noise, 0, 0, true);
  CharRecord big{0, own_packet(noisy), 0, CHAR_LONG, static_cast<int32_t>(noisy.size())};
  EXPECT_EXIT(compress_char(&big), ::testing::ExitedWithCode(1),
              regex_literal("! oops, raster too big"));
}

TEST(CompressChar, StatisticsLine) {
  reset_fonts();
  settings.compress_fonts = true;
  settings.debug_flags = D_COMPRESSION;
  // Each row is two black bytes: 181 is a run of two, 252 ends the row and 176 repeats it 15
  // times.
  const Picture box(16, std::string(16, '1'));
  const Bytes packet = stored_packet(box, 0, 0, false);
  CharRecord r{0, own_packet(packet), 0, 0, static_cast<int32_t>(packet.size())};
  testing::internal::CaptureStderr();
  compress_char(&r);
  // 32 raster bytes in the bit-map form; 16 rows of 2; the codes 181 252
  // 176 and the five bytes of room for the metrics.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PK 32 bytes, unpacked 32, compressed 8\n");
}

std::string slurp(const std::string& path) {
  // A file that can't be opened gives an empty string, which the searches for the markers below
  // then report.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// texc.pro is tex.pro with the decoder of the codes added: every line of
// tex.pro after its header comments is there, in order, and the decoder
// comes in one block before the closing "end".
TEST(CompressedHeader, HoldsAllOfTexPro) {
  const std::string tex = slurp(KOLMO_BUILD_DATA_DIR "/tex.pro");
  const std::string texc = slurp(KOLMO_BUILD_DATA_DIR "/texc.pro");
  const std::string body_start = "% The procedures kolmo's pages call";
  // The newline in front of the start marker is cut out with the block. The block therefore has to
  // come after a blank line, or the lines on either side of it would run together and differ from
  // tex.pro.
  const std::string block_start = "\n% Compressed characters", block_end = "% End of compressed characters\n";
  ASSERT_NE(tex.find(body_start), std::string::npos);
  const size_t b = texc.find(block_start), e = texc.find(block_end);
  // Both markers must be there before their positions are used: npos plus a length wraps round and
  // would cut at the wrong place.
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(e, std::string::npos);
  std::string without = texc.substr(0, b) + texc.substr(e + block_end.size());
  // The comparison starts at the first body comment because the headers differ, in their titles
  // for one.
  EXPECT_EQ(without.substr(without.find(body_start)), tex.substr(tex.find(body_start)));
  // The 34 characters are the first two lines with their newlines, 15 and 18, and the % that opens
  // the third.
  EXPECT_EQ(texc.substr(0, 34), "%!PS-Adobe-2.0\n%%Title: texc.pro\n%");
  EXPECT_NE(texc.find("\n%%VMusage: "), std::string::npos);
}

}  // namespace
