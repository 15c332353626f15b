// Font libraries: which files are opened and under what names, the lookup
// by name and whole resolution, the four open files kept most recently used
// first, fonts loaded from a library as from a PK file, and every message
// of a damaged or vanished library.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/messages.h"
#include "base/settings.h"
#include "config/config.h"
#include "fixtures.h"
#include "fli_writer.h"
#include "fonts/library.h"
#include "fonts/pk.h"
#include "fonts/records.h"

using namespace fonttest;
using testkit::FliFont;
using testkit::FliLibrary;
using testkit::FliSize;

namespace {

// Twelve pixels, so its bit-map raster takes two bytes, the last four bits being padding.
const Picture glyph = {"0110", "1001", "0110"};

Bytes a_pk(int code = 65) { return pk_bytes({.chars = {bitmap_char(code, glyph)}}); }

// Each test works in a directory named after itself, so libraries saved by one are not found by
// another. config borrows the characters of dir, so dir must stay unchanged while the paths are in
// use.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fonts();
    dir = scratch_dir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    config.fli_path = dir.c_str();
    config.pk_path = dir.c_str();  // holds no PK files
  }
  void TearDown() override { reset_fonts(); }
  // A failed ASSERT here returns from this helper only; the test is marked as failed but its body
  // goes on.
  void save(const std::string& name, const FliLibrary& lib) {
    ASSERT_TRUE(testkit::save_fli(dir + "/" + name, lib));
  }
  void read(const char* names) {
    config.fli_names = names;
    read_font_libraries();
  }
  std::string dir;
};

// The resolution is 16.16 fixed point, so the default 300 << 16 is exactly 300 dpi.
FliLibrary one_font(const std::string& name, int32_t resolution = 300 << 16,
                    const Bytes& pk = a_pk()) {
  FliLibrary lib;
  lib.sizes.push_back({resolution, {{name, pk}}});
  return lib;
}

std::vector<std::string> library_names() {
  std::vector<std::string> names;
  for (FontLibrary* l = font_libraries.libraries; l; l = l->next) names.push_back(l->name);
  return names;
}

// Lists the slots in order, with a dash for a free one, and checks on the way that library and
// file pointers are set or null together.
std::vector<std::string> open_names() {
  std::vector<std::string> names;
  for (int i = 0; i < library_cache_slots; ++i) {
    EXPECT_EQ(font_libraries.cached[i] == nullptr, font_libraries.cached_file[i] == nullptr);
    names.push_back(font_libraries.cached[i] ? font_libraries.cached[i]->name : "-");
  }
  return names;
}

TEST_F(LibraryTest, NamesGetTheirExtensionAndMissingOnesArePassedOver) {
  save("lj_0.fli", one_font("cmr10"));
  save("mine.lib", one_font("cmr12"));
  testing::internal::CaptureStderr();
  // The leading and the doubled semicolon make empty names, which must be skipped silently like
  // the two missing files. lj_0 gains .fli, while mine.lib keeps the extension it has.
  read(";lj_0;;absent;mine.lib;gone.lib");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(library_names(), (std::vector<std::string>{"lj_0.fli", "mine.lib"}));
  EXPECT_EQ(open_names(), (std::vector<std::string>{"lj_0.fli", "mine.lib", "-", "-"}));
}

TEST_F(LibraryTest, LookupByNameAndWholeResolution) {
  FliLibrary lib;
  lib.sizes.push_back({300 << 16, {{"cmr10", a_pk()}, {"cmr12", a_pk()}}});
  lib.sizes.push_back({21594112, {{"cmr10", a_pk()}}});  // 329.5 dpi
  save("lib.fli", lib);
  read("lib");
  // 329.5 dpi is found as 330 and not as 329, so the stored resolution is rounded, not truncated.
  // cmr1 and cmr10x catch a comparison that accepts a prefix in either direction, and CMR10 one
  // that ignores case.
  const struct {
    const char* name;
    uint16_t dpi;
    bool found;
  } cases[] = {{"cmr10", 300, true}, {"cmr12", 300, true}, {"cmr10", 330, true},
               {"cmr10", 329, false}, {"cmr12", 330, false}, {"cmr1", 300, false},
               {"cmr10x", 300, false}, {"CMR10", 300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.dpi));
    // Cleared for each case, so that a true left by an earlier hit cannot pass for the result of
    // this lookup.
    pk.pk_file_is_library = false;
    FILE* f = find_in_libraries(c.name, c.dpi);
    EXPECT_EQ(f != nullptr, c.found);
    EXPECT_EQ(pk.pk_file_is_library, c.found);
    if (!f) continue;
    EXPECT_EQ(pk.pk_name, "lib.fli " + std::string(c.name) + " " + std::to_string(c.dpi) + "dpi");
    EXPECT_EQ(std::getc(f), 247);  // at the pre byte
  }
}

TEST_F(LibraryTest, NoLibraryNoLookup) {
  read("none");
  EXPECT_EQ(find_in_libraries("cmr10", 300), nullptr);
}

TEST_F(LibraryTest, TheFirstLibraryListedWins) {
  save("a.fli", one_font("cmr10"));
  save("b.fli", one_font("cmr10"));
  // Listed against alphabetical order, so a search sorted by name would pick a.fli and fail.
  read("b;a");
  ASSERT_NE(find_in_libraries("cmr10", 300), nullptr);
  EXPECT_STREQ(pk.pk_name, "b.fli cmr10 300dpi");
}

TEST_F(LibraryTest, FourOpenMostRecentlyUsedFirst) {
  for (int i = 0; i < 6; ++i) save("lj_" + std::to_string(i) + ".fli", one_font("f" + std::to_string(i)));
  read("lj_0;lj_1;lj_2;lj_3;lj_4;lj_5");
  EXPECT_EQ(library_names().size(), 6u);
  EXPECT_EQ(open_names(), (std::vector<std::string>{"lj_0.fli", "lj_1.fli", "lj_2.fli", "lj_3.fli"}));
  // The steps build on each other. f2 moves its library from the third slot to the front and
  // leaves lj_3 in place; f5 needs a closed library, so the last slot is given up; the repeated f5
  // changes nothing. f1 comes forward from the last slot, and f3 reopens lj_3 at the cost of lj_0.
  const struct {
    const char* font;
    std::vector<std::string> open;
  } steps[] = {
      {"f2", {"lj_2.fli", "lj_0.fli", "lj_1.fli", "lj_3.fli"}},
      {"f5", {"lj_5.fli", "lj_2.fli", "lj_0.fli", "lj_1.fli"}},  // lj_3, used least lately, closed
      {"f5", {"lj_5.fli", "lj_2.fli", "lj_0.fli", "lj_1.fli"}},
      {"f1", {"lj_1.fli", "lj_5.fli", "lj_2.fli", "lj_0.fli"}},
      {"f3", {"lj_3.fli", "lj_1.fli", "lj_5.fli", "lj_2.fli"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.font);
    FILE* f = find_in_libraries(s.font, 300);
    ASSERT_NE(f, nullptr);
    // The returned stream is the one in the front slot, not a second handle, so closing it in a
    // caller would leave the cache with a dead pointer.
    EXPECT_EQ(f, font_libraries.cached_file[0]);
    EXPECT_EQ(open_names(), s.open);
  }
}

TEST_F(LibraryTest, ALibraryThatCannotBeReopenedIsReported) {
  for (int i = 0; i < 5; ++i) save("lj_" + std::to_string(i) + ".fli", one_font("f" + std::to_string(i)));
  read("lj_0;lj_1;lj_2;lj_3;lj_4");
  // The fifth library is listed but not open, so removing its file makes the next lookup in it
  // fail.
  std::filesystem::remove(dir + "/lj_4.fli");
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_in_libraries("f4", 300), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kolmo: Can't reopen font library lj_4.fli\n");
  // lj_3 was closed to make room before the reopening failed, so its slot is now free. The next
  // lookup fills that slot and no other library has to close.
  EXPECT_EQ(open_names(), (std::vector<std::string>{"lj_0.fli", "lj_1.fli", "lj_2.fli", "-"}));
  ASSERT_NE(find_in_libraries("f3", 300), nullptr);  // reopened into the free slot
  EXPECT_EQ(open_names(), (std::vector<std::string>{"lj_3.fli", "lj_0.fli", "lj_1.fli", "lj_2.fli"}));
}

// All four entries have the same name and size, so the search must go on after each rejected one.
// The first has a wrong first byte, the second a right 247 but 90 in place of 89, and the third
// lies beyond the end, where nothing can be read.
TEST_F(LibraryTest, EntriesThatAreNotPkArePassedOver) {
  FliLibrary lib;
  lib.sizes.push_back({300 << 16,
                       {{"cmr10", Bytes{'n', 'o', 't', ' ', 'p', 'k'}},
                        {"cmr10", Bytes{247, 90}},
                        {"cmr10", a_pk(), 1 << 20},  // past the end of the file
                        {"cmr10", a_pk()}}});
  save("lib.fli", lib);
  read("lib");
  testing::internal::CaptureStderr();
  FILE* f = find_in_libraries("cmr10", 300);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kolmo: lib.fli cmr10 300dpi isn't PK format, ignoring\n"
            "kolmo: lib.fli cmr10 300dpi isn't PK format, ignoring\n"
            "kolmo: lib.fli cmr10 300dpi isn't PK format, ignoring\n");
  ASSERT_NE(f, nullptr);
  // Both bytes can be read again, so checking the format leaves the stream at the start of the
  // font.
  EXPECT_EQ(std::getc(f), 247);
  EXPECT_EQ(std::getc(f), 89);
}

// The PK loader reads a library's font as it reads a PK file, and leaves
// the library open for the next font.
TEST_F(LibraryTest, FontsLoadFromALibraryAsFromPkFiles) {
  // Between them the two fonts use all three packet forms: short and extended in cmr10, long in
  // cmr12.
  const Bytes pk10 = pk_bytes({.chars = {bitmap_char(65, glyph), bitmap_char(66, glyph, Form::extended)}});
  const Bytes pk12 = pk_bytes({.chars = {bitmap_char(67, {"1", "1"}, Form::long_form)}});
  write_file(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "/pk/cmr10.300pk", pk10);
  FliLibrary lib;
  // cmr12 stands before cmr10, so a load that simply took the first font of the size would give
  // the wrong characters.
  lib.sizes.push_back({300 << 16, {{"cmr12", pk12}, {"cmr10", pk10}}});
  save("lib.fli", lib);

  // The joined path is a temporary that dies at the end of this statement, so config needs a
  // stored copy.
  config.pk_path = pool_store((dir + "/pk").c_str());
  FontRecord* from_file = define("cmr10");
  // Loaded before any library has been read, so this record can only come from the PK file.
  load_pk_font(from_file);
  read("lib");
  FontRecord* from_library = define("cmr10", 655360 * 2);
  from_library->dpi = from_library->loaded_dpi = 300;  // the same resolution, another record
  load_pk_font(from_library);
  FILE* open = font_libraries.cached_file[0];
  ASSERT_NE(open, nullptr);
  EXPECT_GE(std::ftell(open), 0);  // still open
  for (int code : {65, 66}) {
    const CharRecord& a = from_file->chars[code];
    const CharRecord& b = from_library->chars[code];
    ASSERT_NE(b.packet, nullptr) << code;
    EXPECT_EQ(a.pixel_width, b.pixel_width);
    EXPECT_EQ(a.flags, b.flags);
    GlyphFields ga = glyph_fields(a.packet), gb = glyph_fields(b.packet);
    const uint8_t* ca = a.packet;
    const uint8_t* cb = b.packet;
    // The range runs from the flag byte through two raster bytes, which is the whole raster of a 4
    // by 3 picture.
    EXPECT_EQ(Bytes(ca, ga.raster + 2), Bytes(cb, gb.raster + 2)) << code;
  }
  // Code 67 exists only in cmr12, so a packet here would mean that the load ran into the
  // neighbouring font.
  EXPECT_EQ(from_library->chars[67].packet, nullptr);
  FontRecord* second = define("cmr12");
  load_pk_font(second);
  EXPECT_NE(second->chars[67].packet, nullptr);
  EXPECT_FALSE(pk.pk_file_is_library);
}

TEST_F(LibraryTest, LookupTrace) {
  FliLibrary lib;
  lib.sizes.push_back({360 << 16, {{"cmr10", a_pk()}}});
  lib.sizes.push_back({300 << 16, {{"cmr12", a_pk()}, {"cmr10", a_pk()}}});
  // The header's total is set to match the one font at 360 dpi plus the two at 300.
  lib.font_count = 3;
  save("lib.fli", lib);
  save("two.fli", FliLibrary{});
  // Set before read(), because the lines about sizes and counts are written while the libraries
  // are being read. The expected text also fixes the singular for one font, and it ends in
  // lib.fli: after the hit two.fli is not searched.
  settings.debug_flags = D_FONTS;
  testing::internal::CaptureStderr();
  read("lib;two");
  find_in_libraries("cmr10", 300);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Font library lib.fli has 2 font sizes, 3 fonts\n"
            "Font library lib.fli size 360dpi has 1 font\n"
            "Font library lib.fli size 300dpi has 2 fonts\n"
            "Font library two.fli has 0 font sizes, 0 fonts\n"
            "Trying cmr10 at 300dpi\n"
            "fli open:   lib.fli   two.fli\n"
            "  Searching lib.fli\n"
            "    Skipping size 360dpi\n"
            "    Checking size 300dpi\n");
}

class LibraryDeathTest : public LibraryTest {};

// Each case runs the same two steps, reading and then looking up, and must end with exit code 1
// and its own message. All but the last fail while the directory is read; the bad offset is
// noticed only when the font is wanted.
TEST_F(LibraryDeathTest, DamagedLibrariesEndTheRun) {
  const Bytes good = testkit::fli_bytes(one_font("cmr10"));
  FliLibrary bad_magic = one_font("cmr10"), bad_version = bad_magic, bad_zero = bad_magic,
             too_many = bad_magic, seek = bad_magic;
  bad_magic.magic = "FLIP";
  bad_version.version = 3;
  bad_zero.zero = 1;
  too_many.sizes[0].fonts.push_back({"cmr12", a_pk()});
  too_many.font_count = 1;  // the size lists two
  // As a signed 32-bit number this is -16, a position no seek accepts.
  seek.sizes[0].fonts[0].offset = 0xFFFFFFF0;  // negative
  // The sum is 54, with parts ending at 4, 8, 14, 32, 40, 49 and 54. The cuts at 5, 13, 20, 36 and
  // 53 bytes each fall inside a part, so a change of layout or of the font name moves them.
  const size_t directory_end = 4 + 4 + 6 + 18 + 8 + 9 + 5;
  const struct {
    const char* what;
    Bytes bytes;
    const char* message;
    bool at_lookup;
  } cases[] = {
      {"magic", testkit::fli_bytes(bad_magic), "incorrect font library format", false},
      {"version", testkit::fli_bytes(bad_version), "incorrect font library format", false},
      {"zero byte", testkit::fli_bytes(bad_zero), "incorrect font library format", false},
      {"header cut", Bytes(good.begin(), good.begin() + 5), "incorrect font library format", false},
      {"counts cut", Bytes(good.begin(), good.begin() + 13), "unexpected eof", false},
      {"comment cut", Bytes(good.begin(), good.begin() + 20), "unexpected eof", false},
      {"size record cut", Bytes(good.begin(), good.begin() + 36), "unexpected eof", false},
      {"font name cut", Bytes(good.begin(), good.begin() + directory_end - 1), "unexpected eof", false},
      {"more fonts than counted", testkit::fli_bytes(too_many), "incorrect font library format", false},
      {"offset that cannot be sought", testkit::fli_bytes(seek), "couldn't seek font", true},
  };
  // Confirms the sum against the real bytes; if it were off, the cut in the font name would test
  // something else.
  ASSERT_EQ(good[directory_end - 1], '0');  // the last letter of the name
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "/lib.fli", c.bytes);
    // An error during the lookup names the font and its size too, while one during reading knows
    // only the library.
    const std::string name = c.at_lookup ? "lib.fli cmr10 300dpi" : "lib.fli";
    const std::string expected = "kolmo: ! Bad PK file " + name + ": " + c.message;
    // Exit code 0 is reached only if neither step ends the run, so a damaged library that is
    // accepted fails the expected code 1.
    auto run = [&] {
      read("lib");
      find_in_libraries("cmr10", 300);
      std::exit(0);
    };
    // The statement runs in a child process, so the exit and the state it leaves do not touch the
    // next case.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), regex_literal(expected));
  }
}

}  // namespace
