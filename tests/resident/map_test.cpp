// The resident-font map: lines into entries, the precedence of the main map
// and the maps read in addition, and the fonts that are never resident.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch.h"
#include "config/config.h"
#include "config/config_file.h"
#include "config/resident_map.h"
#include "fonts/resident.h"
#include "base/messages.h"
#include "driver/run.h"
#include "fonts/records.h"
#include "output/headers.h"

namespace {

class ResidentMapTest : public testing::Test {
 protected:
  // The configuration, the map table and the header lists are globals, so every test starts from a
  // reset state. Maps are then looked for in the scratch directory, where write() puts them.
  void SetUp() override {
    reset_run_state();
    pool_new_block();
    dir = scratch.path();
    config.config_path = pool_store(dir.c_str());
    config.map_file_name = "psfonts.map";
  }
  // The run's order: "p +" maps while the configuration is read, then the
  // main map between two reversals of the chains.
  static void read_maps(std::initializer_list<const char*> extra) {
    for (const char* name : extra) apply_config_line((std::string("p +") + name).c_str());
    resident_reverse();
    read_font_map(nullptr);
    resident_reverse();
  }
  // Binary mode keeps the line ends exactly as the test spells them.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  // A std::string must not be built from a null pointer; the marker also keeps a missing field
  // distinct from an empty one.
  static std::string field(const char* s) { return s == nullptr ? "(none)" : s; }
  testkit::ScratchDir scratch;
  std::string dir;
};

TEST_F(ResidentMapTest, LinesIntoEntries) {
  struct Case {
    const char* line;
    const char* tex_name;
    const char* ps_name;
    const char* special;
    const char* downloads;
  };
  // Of several plain words the first is the TeX name and the last the PostScript name, so x1 drops
  // Second; a lone word serves as both. Of two quoted parts the later one stays, and an unclosed
  // quote runs to the end of the line.
  const Case cases[] = {
      {"cmr10 CMR10", "cmr10", "CMR10", "(none)", "(none)"},
      {"cmr10", "cmr10", "cmr10", "(none)", "(none)"},
      {"ptmr8r Times-Roman \"TeXBase1Encoding ReEncodeFont\" <8r.enc <utmr8a.pfb", "ptmr8r", "Times-Roman",
       "TeXBase1Encoding ReEncodeFont", "8r.enc utmr8a.pfb"},
      {"x1 First Second Last", "x1", "Last", "(none)", "(none)"},
      {"x2 X2 \"one\" \"two\"", "x2", "X2", "two", "(none)"},
      {"x3 X3 \"unbalanced quote ReEncodeFont", "x3", "X3", "unbalanced quote ReEncodeFont", "(none)"},
      {"x4\tX4  <a.pfa", "x4", "X4", "(none)", "a.pfa"},
      {"x5 \".5 SlantFont\" X5", "x5", "X5", ".5 SlantFont", "(none)"},
  };
  // The table is not cleared between cases: the second cmr10 line must hide the first, because a
  // line read directly takes precedence over earlier ones.
  for (const Case& c : cases) {
    read_font_map_line(c.line);
    ResidentFont* e = resident_lookup(c.tex_name);
    ASSERT_NE(e, nullptr) << c.line;
    EXPECT_STREQ(e->ps_name, c.ps_name) << c.line;
    EXPECT_STREQ(e->tfm_name, c.tex_name) << c.line;
    EXPECT_EQ(field(e->special_code), c.special) << c.line;
    EXPECT_EQ(field(e->download_files), c.downloads) << c.line;
  }
}

TEST_F(ResidentMapTest, LinesThatAreSkipped) {
  for (const char* line : {"", " cmr10 Indented", "\tcmr10 Tab", "*cmr10", "#cmr10", ";cmr10", "%cmr10",
                           "<only.pfb", "\"only code\""})
    read_font_map_line(line);
  // Looking at the chains themselves also catches an entry made under an unexpected name, which a
  // lookup would miss.
  for (const ResidentFont* chain : resident_map.resident_table) EXPECT_EQ(chain, nullptr);
}

// The PostScript name is written as code ("/name ... rf"): a name that would
// not stay one token (a comment or string in it) is refused with a warning.
TEST_F(ResidentMapTest, NamesThatAreNotOneTokenAreRefused) {
  testing::internal::CaptureStderr();
  for (const char* line : {"e1 Evil(name)%x", "e2 Evil%rest", "e3 a/b", "e5 [x]", "e6 {x}",
                           "e7 <x>y"})
    read_font_map_line(line);
  std::string err = testing::internal::GetCapturedStderr();
  for (const char* tex : {"e1", "e2", "e3", "e5", "e6"}) EXPECT_EQ(resident_lookup(tex), nullptr) << tex;
  EXPECT_NE(err.find("Font map line with Evil(name)%x ignored: not a PostScript name."), std::string::npos)
      << err;
  // a download name is not the PostScript name
  ASSERT_NE(resident_lookup("e7"), nullptr);
  // The word starting with < counts as a download, which leaves e7 as the only plain word and so
  // as both names.
  EXPECT_STREQ(resident_lookup("e7")->ps_name, "e7");
}

TEST_F(ResidentMapTest, HashAndExactLookup) {
  // h = 12, then (2h + c) mod 73 for each character.
  EXPECT_EQ(resident_hash(""), 12);
  // 'a' is 97, so this is 121 mod 73 = 48.
  EXPECT_EQ(resident_hash("a"), (24 + 'a') % 73);
  // Characters count as unsigned: 279 mod 73 = 60. A signed char would add -1 and give 23.
  EXPECT_EQ(resident_hash("\xff"), (24 + 255) % 73);
  read_font_map_line("cmr10 CMR10");
  EXPECT_EQ(resident_lookup("CMR10"), nullptr);
  EXPECT_EQ(resident_lookup("cmr1"), nullptr);
}

TEST_F(ResidentMapTest, LongDownloadListsKeepWholeNames) {
  std::string line = "big Big";
  // The thirty names joined by blanks would take 319 characters, well over the limit checked
  // below.
  for (int i = 0; i < 30; i++) line += " <file" + std::to_string(i) + ".pfb";
  read_font_map_line(line.c_str());
  std::string list = resident_lookup("big")->download_files;
  // Nineteen whole names fill 198 characters; a twentieth would not fit.
  EXPECT_LE(list.size(), 199u);
  EXPECT_EQ(list.rfind("file0.pfb file1.pfb ", 0), 0u);
  // The letter b occurs only at the end of a name, so this rules out both a name cut short and a
  // trailing blank.
  EXPECT_EQ(list.back(), 'b');
}

TEST_F(ResidentMapTest, MainMapFirstLineWins) {
  write("psfonts.map", "cmr10 Main-First\ncmr10 Main-Second\n");
  read_maps({});
  EXPECT_STREQ(resident_lookup("cmr10")->ps_name, "Main-First");
}

// cmr10 is settled within a.map, where the later line wins; cmbx10 is settled between the two
// extra maps, where b.map is read later; only falls through to the main map, since no extra map
// has it.
TEST_F(ResidentMapTest, ExtraMapsWinTheLastReadAndItsLastLine) {
  write("psfonts.map", "cmr10 Main-First\ncmr10 Main-Second\ncmbx10 Main-Bold\nonly Main-Only\n");
  write("a.map", "cmr10 A-First\ncmr10 A-Second\ncmbx10 A-Bold\n");
  write("b.map", "cmbx10 B-Bold\n");
  read_maps({"a.map", "b.map"});
  EXPECT_STREQ(resident_lookup("cmr10")->ps_name, "A-Second");
  EXPECT_STREQ(resident_lookup("cmbx10")->ps_name, "B-Bold");
  EXPECT_STREQ(resident_lookup("only")->ps_name, "Main-Only");
}

TEST_F(ResidentMapTest, MapNamedOnAConfigurationLine) {
  write("other.map", "cmr10 Other\n");
  // Without the plus sign the line names the main map itself, so read_font_map(nullptr) reads
  // other.map; no psfonts.map is written here.
  apply_config_line("p other.map");
  read_maps({});
  EXPECT_STREQ(resident_lookup("cmr10")->ps_name, "Other");
}

TEST_F(ResidentMapTest, LongLinesAreReadWhole) {
  // The whole line is one entry: its tail does not become an entry of its own.
  std::string name(4000, 'x');
  // The line has three plain words, the middle one over 4000 characters long, so the last, cmbx10,
  // is the PostScript name. The cmr12 line after it shows that reading resumes at the right place.
  write("psfonts.map", "cmr10 " + name + "Tail-Font cmbx10\ncmr12 CMR12\n");
  read_maps({});
  ASSERT_NE(resident_lookup("cmr10"), nullptr);
  EXPECT_STREQ(resident_lookup("cmr10")->ps_name, "cmbx10");
  EXPECT_EQ(resident_lookup("Tail-Font"), nullptr);
  EXPECT_EQ(resident_lookup(name.c_str()), nullptr);
  ASSERT_NE(resident_lookup("cmr12"), nullptr);
}

TEST_F(ResidentMapTest, MissingMapIsPassedOver) {
  read_font_map("no-such.map");
  // Null stands for the configured main map, psfonts.map, which this test has not written either.
  read_font_map(nullptr);
  for (const ResidentFont* chain : resident_map.resident_table) EXPECT_EQ(chain, nullptr);
}

TEST_F(ResidentMapTest, FontsWithADirectoryOrNotInTheMapAreNotResident) {
  read_font_map_line("cmr10 CMR10 <cmr10.pfb");
  static FontRecord font;
  font = FontRecord{};
  font.name = "cmr10";
  // The name is in the map, so the area alone must cause the refusal.
  font.area = "fonts/";
  EXPECT_EQ(make_resident(&font), 0);
  EXPECT_EQ(font.resident, nullptr);
  font.area = "";
  // Now the area is empty and the missing map entry is the only reason left.
  font.name = "cmr12";
  EXPECT_EQ(make_resident(&font), 0);
  // A refused font must leave nothing behind: neither cmr10.pfb queued as a header nor a name in
  // the list of document fonts.
  EXPECT_EQ(headers.header_list, nullptr);
  EXPECT_EQ(headers.document_fonts, nullptr);
}

}  // namespace
