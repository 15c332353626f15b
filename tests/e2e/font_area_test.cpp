// The area of a font definition (its directory part) names one directory:
// the PK, TFM and VF files of the font are looked for there and nowhere
// else. A document cannot make kolmo search a list of directories, walk a
// tree or expand the PK path's "%" format characters through it, and a
// directory whose name holds ":" or "%" is still found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"
#include "vf_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// In each directory: kp as a PK font, kt as a TFM file only, kv as a virtual
// font whose "a" is the "a" of kp found along the PK path (pk/).
void write_fonts(const std::string& dir) {
  std::filesystem::create_directories(in_scratch(dir));
  testkit::PkFont f;
  f.chars.push_back(testkit::box_char('a', 6, 8, 10));
  ASSERT_TRUE(testkit::save_pk(in_scratch(dir + "/kp.300pk"), f));
  ASSERT_TRUE(write_bytes(in_scratch(dir + "/kt.tfm"), one_char_tfm()));
  testkit::VfFile v;
  v.fonts.push_back(testkit::vf_font(0, "kp"));
  testkit::VfChar c = testkit::vf_char('a', 1 << 19);
  c.packet.set_char('a');
  v.chars.push_back(c);
  ASSERT_TRUE(testkit::save_vf(v, in_scratch(dir + "/kv.vf")));
}

// Whether the run found the font's file in its area: the PK font and the
// virtual font leave no "not found" warning; the TFM-only font (whose PK
// file is missing anyway) no "Can't open font metric file".
bool found(const std::string& font, const std::string& err) {
  if (err.find("Can't open font metric file") != std::string::npos) return false;
  return font == "kt" || err.find("not found") == std::string::npos;
}

TEST(FontAreas, AnAreaIsOneDirectory) {
  for (const char* dir : {"fonts", "tree/sub", "lit%d", "a:b", "home/fonts", "pk"}) write_fonts(dir);
  const std::string abs = scratch();
  const struct {
    std::string area;
    bool found;
  } cases[] = {
      {"fonts/", true},
      {"fonts", true},
      {abs + "/fonts/", true},
      {"./fonts/", true},
      {"~/home/fonts/", true},  // HOME is the scratch directory
      {"lit%d/", true},         // "%" is part of the directory's name
      {"a:b/", true},           // so is ":"
      {"tree//", false},       // no walk of the tree below tree/
      {"tree/sub:fonts/", false},
      {"nowhere;fonts/", false},
      {"fonts/%f.%dpk", false},  // no format characters
      {"///", false},            // no walk of the file system
  };
  RunOptions o;
  o.env.push_back("TEXPKS=pk/%f.%dpk");
  for (const auto& c : cases) {
    for (const char* font : {"kp", "kt", "kv"}) {
      SCOPED_TRACE(std::string(font) + " in area " + c.area);
      DviWriter d = font_page(font, c.area);
      Converted k = convert(d, {"-q", "-M", "-d", "2"}, o);
      const bool want = c.found;
      EXPECT_EQ(found(font, k.run.err), want) << k.run.err.substr(0, 2000);
      EXPECT_EQ(k.run.err.find("Walked the tree tree"), std::string::npos);
      EXPECT_EQ(k.run.err.find("Walked the tree /:"), std::string::npos);
      EXPECT_TRUE(ends_with(k.ps, kClosingLines));
      // A font found in its area prints its box; cmr10.tfm stands in for
      // nothing here, so a font not found ends the run.
      EXPECT_EQ(k.run.exit_code, want ? 0 : 1);
      if (want && font != std::string("kt")) {
        EXPECT_NE(k.ps.find("(a)"), std::string::npos);
      }
    }
  }
}

// Under -R the relative areas are used as before; the others are refused.
TEST(FontAreas, SecureModeKeepsRelativeAreas) {
  write_fonts("fonts");
  DviWriter d = font_page("kp", "fonts/");
  Converted k = convert(d, {"-R", "-q", "-M"});
  EXPECT_EQ(k.run.exit_code, 0) << k.run.err;
  EXPECT_EQ(k.run.err, "");
  EXPECT_NE(k.ps.find("(a)"), std::string::npos);
}

}  // namespace
