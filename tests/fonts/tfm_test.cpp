// TFM loading and scale_fix_word: widths and pixel widths, the checks of
// checksum and design size, the cmr10 fallback, and malformed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/settings.h"
#include "config/config.h"
#include "fixtures.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "fonts/tfm.h"

using namespace fonttest;

namespace {

// Checks load_tfm and the fixed-point product behind its widths, using TFM files built in memory
// as TfmFile values and written to disk. The fixture resets the font state and points both font
// paths at a directory of the test's own. A test then installs its bytes, defines a font record,
// loads it, and reads back the record's widths and flags or the text sent to stderr. Installing
// comes before loading, since the files are looked up through those paths. Cases that end the run
// are checked by exit code and message.
class TfmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fonts();
    // Each test gets a directory named after itself, so the cmr10.tfm that one test installs
    // cannot satisfy NoCmr10EndsTheRun, which needs it to be absent.
    dir = scratch_dir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Both settings are given dir's own buffer, which stays valid only while the fixture lives and
    // dir is not changed.
    config.tfm_path = dir.c_str();
    config.pk_path = dir.c_str();
  }
  void install(const std::string& name, const Bytes& bytes) {
    // write_file gets a path relative to the scratch directory, so that prefix and its slash are
    // cut off, leaving for example "ChecksumAndDesignSizeWarnings/t0.tfm".
    write_file(dir.substr(scratch_dir().size() + 1) + "/" + name, bytes);
  }
  std::string dir;
};

TEST(ScaleFixWord, ProductAndSymmetry) {
  const struct {
    int32_t x, s, product;
  } cases[] = {
      {1 << 20, 655360, 655360},     {1 << 20, 0x7fffffff, 0x7fffffff},
      {0x80000, 655360, 327680},     {1, 655360, 0},
      {0x123456, 0x54321, 392379},   {3, 349525, 0},  // 1048575 / 2^20 truncates
      {0, 123456, 0},
  };
  // Flipping signs shows that the product truncates toward zero: 3 * 349525 is 1048575, just under
  // 2^20, so the negative product must also give 0, where rounding down would give -1.
  for (const auto& c : cases) {
    EXPECT_EQ(scale_fix_word(c.x, c.s), c.product) << c.x << " " << c.s;
    EXPECT_EQ(scale_fix_word(-c.x, c.s), -c.product);
    EXPECT_EQ(scale_fix_word(c.x, -c.s), -c.product);
    EXPECT_EQ(scale_fix_word(-c.x, -c.s), c.product);
  }
}

// -2^31 has no 32-bit negation: the sign rule must still hold for it (and
// stay defined behaviour, which the sanitizer build checks).
TEST(ScaleFixWord, MostNegativeOperands) {
  const int32_t most_negative = INT32_MIN;
  const struct {
    int32_t x, s, product;
  } cases[] = {
      {most_negative, 1 << 20, most_negative}, {1 << 20, most_negative, most_negative},
      {most_negative, 1, -2048},               {1, most_negative, -2048},
      {most_negative, 655360, -1342177280},    {most_negative, -1, 2048},
  };
  // The operands are not negated here as in the test above, because negating INT32_MIN overflows.
  // The sign cases are written out instead: -2^31 * -1 / 2^20 is 2048.
  for (const auto& c : cases) EXPECT_EQ(scale_fix_word(c.x, c.s), c.product) << c.x << " " << c.s;
}

TEST_F(TfmTest, WidthsPixelsAndFlags) {
  TfmFile t;
  t.bc = 0;
  t.ec = 3;
  t.width_index = {0, 1, 2, 3};
  t.widths = {0, 0x80000, -0x80000, 0x10000};
  install("cmx10.tfm", tfm_bytes(t));
  FontRecord* f = define("cmx10");
  // Every field starts at a value the loader would not produce here, so a stored 0 can be told
  // from an entry that was never written.
  for (CharRecord& r : f->chars) r = CharRecord{99, nullptr, 99, 0xFF, 99};
  EXPECT_EQ(load_tfm(f), 3) << "code 0's char_info word is all zero";
  EXPECT_EQ(f->state, FONT_LOADED);
  EXPECT_EQ(f->chars[1].tfm_width, 327680);
  // Half of the 10pt size is 5pt, which is 20.75 pixels at 300 dpi and rounds to 21.
  EXPECT_EQ(f->chars[1].pixel_width, 21);
  EXPECT_EQ(f->chars[2].tfm_width, -327680);
  EXPECT_EQ(f->chars[2].pixel_width, -21) << "rounded half away from zero";
  EXPECT_EQ(f->chars[3].pixel_width, 3);  // 0.625pt = 2.59 pixels
  for (int c = 0; c < 4; ++c) EXPECT_EQ(f->chars[c].flags, 0) << c;
  EXPECT_EQ(f->chars[0].tfm_width, 0) << "width index 0 takes the first width";
  EXPECT_EQ(f->chars[4].tfm_width, 99) << "codes outside bc..ec are left alone";

  FontRecord* r = define("cmx10", 655360 * 2);
  r->resident = reinterpret_cast<ResidentFont*>(r);  // any entry
  load_tfm(r);
  // For a resident font even code 0, whose char_info word is zero and which load_tfm leaves out of
  // its count, is marked present.
  EXPECT_EQ(r->chars[0].flags, CHAR_PRESENT);
  EXPECT_EQ(r->chars[1].flags, CHAR_PRESENT);
}

TEST_F(TfmTest, ChecksumAndDesignSizeWarnings) {
  const struct {
    uint32_t file_checksum, font_checksum;
    int32_t design_offset;
    bool checksum_warning, design_warning;
  } cases[] = {
      {0, 5, 0, false, false}, {5, 0, 0, false, false}, {5, 5, 0, false, false},
      {5, 6, 0, true, false},  {0, 0, 66, false, false}, {0, 0, -66, false, false},
      {0, 0, 67, false, true},  {0, 0, -67, false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    reset_fonts();
    // The path is set again after reset_fonts, in the same order as in SetUp.
    config.tfm_path = dir.c_str();
    std::string name = "t";
    // A fresh name per case, t0 to t7, ties each expected warning to its own file.
    name += std::to_string(n++);
    TfmFile t;
    t.checksum = c.file_checksum;
    // The file holds the design size in units of 2^-20 pt, so the factor 16 turns an offset in
    // scaled points into those units. A difference of 66 is accepted and 67 is reported, in either
    // direction.
    t.design_size = (10 << 20) + 16 * c.design_offset;
    install(name + ".tfm", tfm_bytes(t));
    FontRecord* f = define(name.c_str(), 655360, c.font_checksum);
    ::testing::internal::CaptureStderr();
    load_tfm(f);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Checksum mismatch in " + name + ".tfm") != std::string::npos,
              c.checksum_warning)
        << name << err;
    EXPECT_EQ(err.find("Design size mismatch in " + name + ".tfm") != std::string::npos,
              c.design_warning)
        << name << err;
  }
}

TEST_F(TfmTest, MissingPkAndTfmFallBackToCmr10) {
  TfmFile cmr10;
  cmr10.widths = {0, 0x40000, 0x60000};
  install("cmr10.tfm", tfm_bytes(cmr10));
  FontRecord* f = define("nofont");
  // No font generator runs here (-R): only its refusal is reported.
  settings.secure = true;
  settings.quiet = true;
  ::testing::internal::CaptureStderr();
  load_pk_font(f);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The settings are put back before the checks, so that they do not leak into later tests.
  settings.secure = false;
  settings.quiet = false;
  EXPECT_EQ(err,
            "kolmo: Secure mode (-R): the font generator is not run.\n"
            "kolmo: Font nofont.300pk not found, characters will be left blank: no PK file (looked in " + dir +
                "), no virtual font (looked in .), no font map was read; a map line or the font's files are "
                "missing.\n"
                "kolmo: Can't open font metric file nofont.tfm (looked in " + dir + ")\n"
            "kolmo: I will use cmr10.tfm instead, so expect bad output.\n");
  EXPECT_EQ(f->state, FONT_LOADED);
  EXPECT_EQ(f->char_limit, 256);
  // Only the metrics come from cmr10: the record keeps its own name, and its characters have
  // widths but no packet to draw.
  EXPECT_STREQ(f->name, "nofont");
  EXPECT_EQ(f->chars[65].tfm_width, 163840);
  EXPECT_EQ(f->chars[66].tfm_width, 245760);
  EXPECT_EQ(f->chars[65].packet, nullptr);
}

using TfmDeathTest = TfmTest;

TEST_F(TfmDeathTest, NoCmr10EndsTheRun) {
  FontRecord* f = define("nofont");
  // EXPECT_EXIT runs the load in a child process, so the exit does not end the test program.
  EXPECT_EXIT(load_tfm(f), ::testing::ExitedWithCode(1),
              regex_literal("! I can't find cmr10.tfm; please reinstall me with proper paths"));
}

TEST_F(TfmDeathTest, MalformedFilesAreRefused) {
  TfmFile wide_ec;
  wide_ec.bc = 250;
  wide_ec.ec = 256;
  // Codes 250 to 256 are seven characters, so the index list matches the range and only ec is out
  // of bounds.
  wide_ec.width_index.assign(7, 1);
  TfmFile many_widths;
  many_widths.widths.assign(257, 0);
  TfmFile bad_index;
  bad_index.width_index = {1, 3};
  Bytes long_header = tfm_bytes(TfmFile{});
  long_header[2] = long_header[3] = 0xFF;  // lh 65535: a header past the file's end
  Bytes truncated = tfm_bytes(TfmFile{});
  truncated.resize(truncated.size() - 14);  // inside the width table
  const struct {
    const char* what;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"ec above 255", tfm_bytes(wide_ec), "ec above 255"},
      {"257 widths", tfm_bytes(many_widths), "more than 256 widths"},
      {"index past widths", tfm_bytes(bad_index), "width index past the width table"},
      {"ends early", truncated, "unexpected eof"},
      {"header longer than the file", long_header, "unexpected eof"},
      {"ends in lengths", Bytes{0, 10, 0}, "unexpected eof"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install("bad.tfm", c.bytes);
    FontRecord* f = define("bad");
    EXPECT_EXIT(load_tfm(f), ::testing::ExitedWithCode(1),
                regex_literal("kolmo: ! Bad TFM file bad.tfm: " + std::string(c.reason)));
  }
  // A malformed cmr10.tfm standing in for a missing file is named itself.
  install("cmr10.tfm", tfm_bytes(wide_ec));
  FontRecord* f = define("nofont");
  EXPECT_EXIT(load_tfm(f), ::testing::ExitedWithCode(1),
              regex_literal("kolmo: ! Bad TFM file cmr10.tfm: ec above 255"));
}

}  // namespace
