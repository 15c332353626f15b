// A PK font with one character whose raster needs more bytes than its
// packet holds. The font loads; the character is refused when it is first
// unpacked, so a document that uses it ends with the message naming the PK
// file (a complete file up to there, when the output was open), and one
// that does not use it prints as with a sound font: from a PK file or a
// font library, plain, compressed (-Z) or with the prescan (-a).
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "fli_writer.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

testkit::PkFont test_font() {
  testkit::PkFont f;
  f.chars.push_back(testkit::box_char('a', 6, 8, 10));
  f.chars.push_back(testkit::box_char('b', 7, 9, 11));
  f.chars.back().rows[2][3] = '0';
  return f;
}

// The font's PK bytes with the last raster byte of character `code` taken
// out of its packet (the packet length says one byte less). The writer
// writes short-form packets only.
std::vector<uint8_t> cut_raster(std::vector<uint8_t> pk, int code) {
  size_t at = 3 + pk[2] + 16;  // pre, id, comment, design size, checksum, hppp, vppp
  while (at < pk.size() && pk[at] < 240) {
    // flag, length, code, then the length's bytes
    const size_t length = (pk[at] & 3) * 256u + pk[at + 1];
    if (pk[at + 2] == code) {
      pk[at] = static_cast<uint8_t>((pk[at] & ~3u) | ((length - 1) >> 8));
      pk[at + 1] = static_cast<uint8_t>(length - 1);
      pk.erase(pk.begin() + static_cast<std::ptrdiff_t>(at + 3 + length - 1));
      return pk;
    }
    at += 3 + length;
  }
  ADD_FAILURE() << "no packet of code " << code;
  return pk;
}

// Page 1 sets a; page 2 sets b, or a again when b is not to be used.
DviWriter two_pages(bool use_b) {
  DviWriter d;
  d.define_font({0, "kt", "", 0, 655360, 655360}, true);
  for (int page = 1; page <= 2; ++page) {
    d.bop({page});
    d.down(inches(1));
    d.right(inches(1));
    d.fnt(0);
    d.set_char(page == 2 && use_b ? 'b' : 'a');
    d.set_char('a');
    d.eop();
  }
  return d;
}

enum class Outcome { prints, fails_with_output, fails_before_output };

struct DamagedCase {
  const char* name;
  std::vector<std::string> args;
  bool use_b;
  bool from_library;
  Outcome outcome;
  int pages_printed;  // when it fails with output
};

const DamagedCase kCases[] = {
    {"not used", {}, false, false, Outcome::prints, 2},
    {"not used with -Z", {"-Z"}, false, false, Outcome::prints, 2},
    {"not used with -a", {"-a"}, false, false, Outcome::prints, 2},
    {"not used from a library", {}, false, true, Outcome::prints, 2},
    {"used in the second section", {"-S", "1"}, true, false, Outcome::fails_with_output, 1},
    {"used in the only section", {}, true, false, Outcome::fails_with_output, 0},
    {"used with -a", {"-a", "-S", "1"}, true, false, Outcome::fails_with_output, 1},
    {"used from a library", {"-S", "1"}, true, true, Outcome::fails_with_output, 1},
    // Under -Z the page scan compresses each character it charges, before
    // the output is opened, like any other fault the scan finds.
    {"used with -Z", {"-Z", "-S", "1"}, true, false, Outcome::fails_before_output, 0},
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedRaster : public testing::TestWithParam<DamagedCase> {};

// Writes kt as a PK file in pk/ or in the library lib/fonts.fli; returns
// the run's options that find it there.
RunOptions install_font(const std::vector<uint8_t>& pk, bool from_library) {
  std::filesystem::remove_all(in_scratch("pk"));
  std::filesystem::remove_all(in_scratch("lib"));
  std::filesystem::create_directories(in_scratch("pk"));
  std::filesystem::create_directories(in_scratch("lib"));
  RunOptions o;
  o.env.push_back("TEXPKS=" + in_scratch("pk") + "/%f.%dpk");
  if (from_library) {
    testkit::FliLibrary lib;
    lib.sizes.push_back({300 << 16, {{"kt", pk}}});
    EXPECT_TRUE(testkit::save_fli(in_scratch("lib/fonts.fli"), lib));
    EXPECT_TRUE(write_file(in_scratch("kolmo.ini"), "L " + in_scratch("lib") + "/;fonts\n"));
  } else {
    std::filesystem::remove(in_scratch("kolmo.ini"));
    EXPECT_TRUE(write_bytes(in_scratch("pk/kt.300pk"), pk));
  }
  return o;
}

TEST_P(DamagedRaster, RefusedWhenFirstUsed) {
  const DamagedCase& dc = GetParam();
  const std::vector<uint8_t> sound = testkit::pk_bytes(test_font());
  DviWriter d = two_pages(dc.use_b);
  Converted c = convert(d, dc.args, install_font(cut_raster(sound, 'b'), dc.from_library));

  if (dc.outcome == Outcome::prints) {
    ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
    // The same document with the sound font: the same file, byte for byte.
    Converted with_sound = convert(d, dc.args, install_font(sound, dc.from_library));
    ASSERT_EQ(with_sound.run.exit_code, 0) << with_sound.run.err;
    EXPECT_EQ(c.run.err, with_sound.run.err);
    EXPECT_EQ(c.ps, with_sound.ps);
    // And on paper what the reference rasterizer draws from the pixels.
    E2E_NEED("gs");
    if (!have_reference()) GTEST_SKIP() << "no reference rasterizer";
    ASSERT_TRUE(testkit::save_dump(in_scratch("kt.300dump"), test_font(), "kt"));
    Render r = render(c.ps_path, 300, 300);
    ASSERT_TRUE(r.ok) << r.messages;
    expect_reference_pixels(r, {}, {"--dumps", scratch()});
    return;
  }

  EXPECT_EQ(c.run.exit_code, 1) << c.run.err;
  const std::string file = dc.from_library ? "fonts.fli kt 300dpi" : "kt.300pk";
  EXPECT_TRUE(has_line(c.run.err, "kolmo: ! Bad PK file " + file + ": packet length too small"))
      << c.run.err;
  if (dc.outcome == Outcome::fails_before_output) {
    EXPECT_FALSE(file_exists(c.ps_path));
    return;
  }
  ASSERT_TRUE(file_exists(c.ps_path));
  EXPECT_TRUE(ends_with(c.ps, kClosingLines)) << c.ps.substr(c.ps.size() > 300 ? c.ps.size() - 300 : 0);
  E2E_NEED("gs");
  // A sentinel after the file shows that Ghostscript read all of it.
  const std::string sentinel = "(kolmo-test: read to the end) print flush\n";
  ASSERT_TRUE(write_file(in_scratch("alone.ps"), c.ps + sentinel));
  Render r = render(in_scratch("alone.ps"), 72, 72);
  EXPECT_TRUE(r.ok) << r.messages;
  EXPECT_EQ(r.run.out, "kolmo-test: read to the end") << r.messages;
  EXPECT_EQ(static_cast<int>(r.pages.size()), dc.pages_printed);
}

INSTANTIATE_TEST_SUITE_P(E2E, DamagedRaster, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DamagedCase>& i) { return case_name(i.param.name); });

}  // namespace
