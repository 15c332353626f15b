// Font libraries named by a configuration line L: a document whose fonts
// come from a library prints exactly as with the same fonts in PK files,
// and a damaged library gives its message and ends the run cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "fli_writer.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// Converts n pixels at 300 dpi to DVI units. The cast cuts toward zero, so a half is first added
// with the sign of n, which rounds negative distances to the nearest unit as well.
int32_t px(double n) { return static_cast<int32_t>(n * kUnitsPerInch / 300 + (n < 0 ? -0.5 : 0.5)); }

// Glyph sizes depend on both code and shift: the codes 97, 98, 99 give 6, 7, 8 for a, b, c at
// shift 0, and 7, 8, 9 at shift 1. Fonts with different shifts therefore print differently, and a
// mix-up between them shows.
testkit::PkFont library_font(int shift) {
  testkit::PkFont f;
  for (int code : {'a', 'b', 'c'}) {
    testkit::PkChar c = testkit::box_char(code, 5 + code % 4 + shift, 7 + shift, 9);
    // One changed pixel inside the box, so that a glyph is not a plain filled rectangle.
    c.rows[1][1] = '0';
    f.chars.push_back(c);
  }
  return f;
}

DviWriter two_font_page() {
  DviWriter d;
  // The two equal sizes leave the font unscaled, so it is looked up at the output resolution
  // itself, as in la.300pk.
  d.define_font({0, "la", "", 0, 655360, 655360}, true);
  d.define_font({1, "lb", "", 0, 655360, 655360}, true);
  d.bop({1});
  d.down(px(300));
  d.right(px(300));
  d.fnt(0);
  for (int code : {'a', 'b', 'c', 'a'}) d.set_char(code);
  d.fnt(1);
  for (int code : {'c', 'b'}) d.set_char(code);
  d.eop();
  return d;
}

RunOptions pk_options(const std::string& dir) {
  RunOptions o;
  // %f stands for the font name and %d for the resolution: la at 300 dpi is sought as
  // dir/la.300pk.
  o.env.push_back("TEXPKS=" + dir + "/%f.%dpk");
  return o;
}

testkit::FliLibrary fixture_library() {
  testkit::FliLibrary lib;
  // Sizes are dpi in 16.16 fixed point. This la at 360 dpi has other glyphs (shift 3), so choosing
  // it for a 300 dpi page would change the output.
  lib.sizes.push_back({360 << 16, {{"la", testkit::pk_bytes(library_font(3))}}});
  // The damaged cases index into this order: fonts[0] is "other", fonts[1] is la, and lb comes
  // last.
  lib.sizes.push_back({300 << 16,
                       {{"other", testkit::pk_bytes(library_font(2))},
                        {"la", testkit::pk_bytes(library_font(0))},
                        {"lb", testkit::pk_bytes(library_font(1))}}});
  return lib;
}

TEST(Library, PrintsAsThePkFilesDo) {
  const std::string pk_dir = in_scratch("pk");
  std::filesystem::create_directories(pk_dir);
  ASSERT_TRUE(testkit::save_pk(pk_dir + "/la.300pk", library_font(0)));
  ASSERT_TRUE(testkit::save_pk(pk_dir + "/lb.300pk", library_font(1)));
  DviWriter d = two_font_page();
  Converted from_files = convert(d, {}, pk_options(pk_dir));
  ASSERT_EQ(from_files.run.exit_code, 0) << from_files.run.err;

  std::filesystem::create_directories(in_scratch("lib"));
  ASSERT_TRUE(testkit::save_fli(in_scratch("lib/fonts.fli"), fixture_library()));
  ASSERT_TRUE(write_file(in_scratch("kolmo.ini"), "L " + in_scratch("lib") + "/;fonts\n"));
  // The directory "none" is never made, so no PK file can stand in for a font the library fails to
  // give.
  Converted from_library = convert(d, {}, pk_options(in_scratch("none")));
  std::filesystem::remove(in_scratch("kolmo.ini"));
  ASSERT_EQ(from_library.run.exit_code, 0) << from_library.run.err;
  EXPECT_EQ(from_library.run.err, from_files.run.err);
  // Both runs write doc.ps, but each Converted keeps its own text, so the first result outlives
  // the second run.
  EXPECT_EQ(from_library.ps, from_files.ps);
  if (have_program("gs") && have_reference()) {
    ASSERT_TRUE(testkit::save_dump(in_scratch("la.300dump"), library_font(0), "la"));
    ASSERT_TRUE(testkit::save_dump(in_scratch("lb.300dump"), library_font(1), "lb"));
    Render r = render(from_library.ps_path, 300, 300);
    ASSERT_TRUE(r.ok) << r.messages;
    expect_reference_pixels(r, {}, {"--dumps", scratch()});
  }
}

struct DamagedLibrary {
  const char* name;
  std::vector<uint8_t> bytes;
  int exit_code;
  // Compared with whole lines; when empty, no message is checked.
  std::string message;  // a line of standard error
};

std::vector<DamagedLibrary> damaged_libraries() {
  const std::vector<uint8_t> good = testkit::fli_bytes(fixture_library());
  testkit::FliLibrary past_end = fixture_library(), long_name = fixture_library();
  // An offset of 16777216 bytes, far beyond the end of this small library.
  past_end.sizes[1].fonts[1].offset = 1 << 24;
  // The long name belongs to the entry before la, so the directory reader must step over it
  // correctly to find la and lb.
  long_name.sizes[1].fonts[0].name = std::string(255, 'n');
  testkit::FliLibrary not_pk = fixture_library();
  not_pk.sizes[1].fonts[1].pk = {0, 1, 2};
  return {
      {"not a library", std::vector<uint8_t>(good.begin() + 1, good.end()), 1,
       "kolmo: ! Bad PK file fonts.fli: incorrect font library format"},
      {"directory cut", std::vector<uint8_t>(good.begin(), good.begin() + 60), 1,
       "kolmo: ! Bad PK file fonts.fli: unexpected eof"},
      {"a font's data cut", std::vector<uint8_t>(good.begin(), good.end() - 20), 1,
       "kolmo: ! Bad PK file fonts.fli lb 300dpi: unexpected eof"},
      {"offset past the end", testkit::fli_bytes(past_end), 0,
       "kolmo: fonts.fli la 300dpi isn't PK format, ignoring"},
      {"data not PK", testkit::fli_bytes(not_pk), 0,
       "kolmo: fonts.fli la 300dpi isn't PK format, ignoring"},
      {"a name of 255 characters", testkit::fli_bytes(long_name), 0, ""},
  };
}

TEST(Library, DamagedLibrariesGiveTheirMessage) {
  std::filesystem::create_directories(in_scratch("lib"));
  std::filesystem::create_directories(in_scratch("pk"));
  // A PK file of la behind the library, where a passed-over entry leads.
  ASSERT_TRUE(testkit::save_pk(in_scratch("pk/la.300pk"), library_font(0)));
  ASSERT_TRUE(write_file(in_scratch("kolmo.ini"), "L " + in_scratch("lib") + "/;fonts\n"));
  DviWriter d = two_font_page();
  for (const DamagedLibrary& c : damaged_libraries()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_bytes(in_scratch("lib/fonts.fli"), c.bytes));
    // Without this, the doc.ps of an earlier case would pass for the output of this one.
    std::filesystem::remove(in_scratch("doc.ps"));
    Converted r = convert(d, {"-q"}, pk_options(in_scratch("pk")));
    EXPECT_EQ(r.run.exit_code, c.exit_code) << r.run.err;
    if (!c.message.empty()) {
      bool found = false;
      for (const std::string& l : lines_of(r.run.err)) found = found || l == c.message;
      EXPECT_TRUE(found) << r.run.err;
    }
    // The library is read at start-up and fonts load in the page scan, both
    // before the output is opened.
    if (c.exit_code == 0) {
      EXPECT_TRUE(ends_with(r.ps, kClosingLines));
      // Only la has a PK file to fall back on, so lb must still come from the library after its la
      // entry is passed over.
      EXPECT_EQ(r.run.err.find("not found"), std::string::npos) << r.run.err;
    } else {
      EXPECT_FALSE(file_exists(r.ps_path));
    }
  }
  std::filesystem::remove(in_scratch("kolmo.ini"));
}

}  // namespace
