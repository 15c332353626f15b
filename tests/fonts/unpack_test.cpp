// PK unpacking: every packed-number size, row repeats, both packet forms of
// raster, padding of odd widths, and the two decoding errors.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "fonts/pk.h"

using namespace fonttest;

namespace {

// Output rows back to a picture (w columns), checking the padding bits are 0.
Picture rows_of(const Bytes& out, int w, int h) {
  const int stride = 2 * ((w + 15) / 16);
  Picture p;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < stride * 8; ++x) {
      bool bit = out[y * stride + x / 8] & (0x80 >> (x % 8));
      if (x < w)
        row.push_back(bit ? '1' : '0');
      else
        EXPECT_FALSE(bit) << "padding bit " << x << " of row " << y;
    }
    p.push_back(row);
  }
  return p;
}

Picture unpack(const Bytes& raster, uint8_t flag, int w, int h, int32_t* used = nullptr) {
  Bytes out(2 * ((w + 15) / 16) * h + 8, 0xAA);
  Bytes padded = raster;
  padded.resize(raster.size() + 8, 0x55);  // decoding must stop on its own
  int32_t n = unpack_pk_raster(padded.data(), padded.data() + padded.size(), out.data(),
                               static_cast<uint16_t>(w), static_cast<uint16_t>(h), flag);
  if (used) *used = n;
  for (size_t i = out.size() - 8; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA) << "wrote past h rows";
  return rows_of(out, w, h);
}

// Runs to raster bytes; a run given as -r stands for a repeat count r put
// in front of the next run (15 for 1, else 14 and the count).
Bytes encode_runs(const std::vector<int32_t>& runs, int dyn_f) {
  std::vector<int> nyb;
  for (int32_t r : runs) {
    if (r < 0) {
      if (r == -1) {
        nyb.push_back(15);
      } else {
        nyb.push_back(14);
        for (int v : packed_nybbles(-r, dyn_f)) nyb.push_back(v);
      }
      continue;
    }
    for (int v : packed_nybbles(r, dyn_f)) nyb.push_back(v);
  }
  return nybble_bytes(nyb);
}

const Picture ring = {"01110", "10001", "10001", "01110"};

TEST(Unpack, EveryDynFGivesThePicture) {
  // Runs long enough to need one, two and many nybbles for most dyn_f.
  const Picture wide = {std::string(40, '0') + std::string(200, '1'),
                        std::string(3, '1') + std::string(237, '0')};
  for (int dyn_f = 0; dyn_f <= 13; ++dyn_f) {
    SCOPED_TRACE(dyn_f);
    std::vector<int32_t> runs = picture_runs(ring);
    EXPECT_EQ(unpack(encode_runs(runs, dyn_f), static_cast<uint8_t>(dyn_f * 16), 5, 4), ring);
    runs = picture_runs(wide);
    EXPECT_EQ(unpack(encode_runs(runs, dyn_f), static_cast<uint8_t>(dyn_f * 16), 240, 2), wide);
  }
}

TEST(Unpack, RepeatCountsCopyRows) {
  struct Case {
    const char* what;
    std::vector<int32_t> runs;  // -r: repeat count r before the next run
    int w, h;
    Picture expected;
  };
  const Case cases[] = {
      {"repeat 1 (nybble 15) on the second row", {1, 3, 1, -1, 1, 3, 1, 1, 3, 1}, 5, 4, ring},
      {"repeat 2 on a row whose run ends with the row",
       {0, -2, 5, 5},
       5,
       4,
       {"11111", "11111", "11111", "00000"}},
      {"repeat given with a packed number", {2, -3, 3}, 5, 4,
       {"00111", "00111", "00111", "00111"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first run is white; a leading 0 is written as no run at all by
    // starting black.
    std::vector<int32_t> runs = c.runs;
    uint8_t flag = 7 * 16;
    if (runs[0] == 0) {
      runs.erase(runs.begin());
      flag |= 8;
    }
    EXPECT_EQ(unpack(encode_runs(runs, 7), flag, c.w, c.h), c.expected);
  }
}

// Run-length rows of 9, 16, 17 and 33 pixels (one, one, two and three words)
// with repeated rows: each copy is the whole previous row, all its words,
// and the padding bits stay clear. A repeat count goes in front of the run
// that begins its row (each repeated row starts in the other colour than the
// row before ends, so that run begins exactly there).
TEST(Unpack, RepeatedRowsOfSeveralWords) {
  for (int w : {9, 16, 17, 33}) {
    SCOPED_TRACE(w);
    const std::string a = std::string("0").append(static_cast<size_t>(w - 2), '1').append("0");
    const std::string b = std::string("1").append(static_cast<size_t>(w - 2), '0').append("1");
    std::string c;
    for (int x = 0; x < w; ++x) c.push_back(x % 3 == 1 ? '1' : '0');
    const struct {
      std::string row;
      int repeats;
    } rows[] = {{a, 0}, {b, 2}, {c, 1}, {a, 0}};
    std::vector<int32_t> runs;
    Picture picture;
    char colour = '0';
    int32_t run = 0;
    for (const auto& r : rows) {
      for (size_t x = 0; x < r.row.size(); ++x) {
        if (r.row[x] != colour) {
          runs.push_back(run);
          run = 0;
          colour = r.row[x];
          if (x == 0 && r.repeats > 0) runs.push_back(-r.repeats);
        }
        ++run;
      }
      for (int k = 0; k <= r.repeats; ++k) picture.push_back(r.row);
    }
    runs.push_back(run);
    EXPECT_EQ(unpack(encode_runs(runs, 8), 8 * 16, w, static_cast<int>(picture.size())), picture);
  }
}

TEST(Unpack, ZeroRunWithBlackFirstStartsWhite) {
  // dyn_f 15 is the only run-length form in which a run of 0 can be written:
  // nybbles 0 2 0 make 0x20 - 32 = 0.
  Bytes raster = nybble_bytes({0, 2, 0, 2, 3});
  EXPECT_EQ(unpack(raster, 0xF8, 5, 1), Picture({"00111"}));
}

TEST(Unpack, BitmapFormWidthsAndBitCount) {
  struct Case {
    Picture p;
    int32_t used;  // raster bytes passed over
  };
  const Case cases[] = {
      {{"101", "010", "111"}, 1},  // 9 bits: the second byte only gives bit 7
      {{"100000001", "011111110"}, 2},
      {{"1000000000000001", "0111111111111110"}, 4},
      {{"10000000000000001", "01111111111111110"}, 4},
  };
  for (const Case& c : cases) {
    int w = static_cast<int>(c.p[0].size()), h = static_cast<int>(c.p.size());
    SCOPED_TRACE(w);
    int32_t used = 0;
    EXPECT_EQ(unpack(bitmap_raster(c.p), 14 * 16, w, h, &used), c.p);
    EXPECT_EQ(used, c.used);
  }
  // The second row of a 3 x 3 glyph starts at bit 4 of the first byte.
  EXPECT_EQ(unpack({0x0F, 0x00}, 14 * 16, 3, 3), Picture({"000", "011", "110"}));
}

TEST(Unpack, RunLengthBytesPassedOver) {
  // ring at dyn_f 7 has 11 one-nybble runs: 5 whole bytes and the high
  // nybble of the sixth, which is not counted.
  int32_t used = 0;
  unpack(encode_runs(picture_runs(ring), 7), 7 * 16, 5, 4, &used);
  EXPECT_EQ(used, 5);
}

TEST(Unpack, OutputIsBigEndianWords) {
  // Pixel 0 is bit 15 of the word, stored in the lower address on any machine.
  Bytes out(4, 0);
  Bytes raster = bitmap_raster({"1000000000000000", "0000000000000001"});
  unpack_pk_raster(raster.data(), raster.data() + raster.size(), out.data(), 16, 2, 14 * 16);
  EXPECT_EQ(out, Bytes({0x80, 0x00, 0x00, 0x01}));
}

using UnpackDeath = ::testing::Test;

TEST(UnpackDeath, FaultyRastersEndTheRun) {
  struct Case {
    const char* what;
    std::vector<int> nybbles;
    const char* message;
  };
  const Case cases[] = {
      {"repeat inside repeat", {14, 15, 2}, "! recursive repeat count in pk file"},
      {"repeat after repeat", {15, 1, 15, 1}, "! recursive repeat count in pk file"},
      {"run past the last row", {2, 9}, "! error while unpacking; more bits than required"},
      {"repeat past the last row", {14, 9, 5}, "! error while unpacking; more bits than required"},
      {"whole rows past the last row", {11}, "! error while unpacking; more bits than required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes raster = nybble_bytes(c.nybbles);
    raster.resize(raster.size() + 4, 0x11);
    EXPECT_EXIT(
        {
          Bytes out(32, 0);
          // 5 x 2 pixels, dyn_f 13: nybbles 1..13 are runs of themselves.
          unpack_pk_raster(raster.data(), raster.data() + raster.size(), out.data(), 5, 2, 13 * 16);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

// A raster that needs a byte beyond its end is refused (-1) as the
// decoding meets it, in both forms, and nothing is reported.
TEST(Unpack, RasterBoundsAreKept) {
  auto fits = [](const Bytes& raster, size_t length, int w, int h, uint8_t flag) {
    Bytes out(2 * ((w + 15) / 16) * h + 2, 0);
    // The bytes beyond `length` are there but must not be read.
    return unpack_pk_raster(raster.data(), raster.data() + length, out.data(),
                            static_cast<uint16_t>(w), static_cast<uint16_t>(h), flag) >= 0;
  };
  Bytes full = encode_runs(picture_runs(ring), 7);
  EXPECT_TRUE(fits(full, full.size(), 5, 4, 7 * 16));
  EXPECT_FALSE(fits(full, full.size() - 1, 5, 4, 7 * 16));
  Bytes bits = bitmap_raster({"101", "010", "111"});
  EXPECT_TRUE(fits(bits, 2, 3, 3, 14 * 16));
  EXPECT_FALSE(fits(bits, 1, 3, 3, 14 * 16));
  // A repeat count whose run is not there, and a number cut in its middle.
  Bytes repeat = nybble_bytes({14, 2});
  EXPECT_FALSE(fits(repeat, repeat.size(), 5, 4, 7 * 16));
  Bytes cut = nybble_bytes({0, 0, 1, 2});
  EXPECT_FALSE(fits(cut, 1, 5, 4, 7 * 16));
  // A long run of whole rows, and the same run one row short.
  Bytes huge = nybble_bytes(packed_nybbles(65535 * 8, 0));
  EXPECT_TRUE(fits(huge, huge.size(), 65535, 8, 0));
  EXPECT_FALSE(fits(huge, huge.size(), 65535, 9, 0));
  // A glyph whose rows hold no words reads its runs just the same.
  Bytes empty_rows = nybble_bytes({0});
  EXPECT_FALSE(fits(empty_rows, 0, 0, 3, 7 * 16));
}

}  // namespace
