// The resident-font map: lines into entries, the precedence of the main map
// and the maps read in addition, and the fonts that are never resident.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch.h"
#include "config/config.h"
#include "config/config_file.h"
#include "config/font_maps.h"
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

// A map file is cut at its newlines: CR LF lines, empty lines, a line
// longer than the pieces the file is read in, and a last line without a
// newline are all whole lines.
TEST_F(ResidentMapTest, AMapFileIsCutIntoItsLines) {
  write("psfonts.map", "crlf CRLF\r\n\n\r\nlong" + std::string(40000, ' ') + "Long \"code\"\nlast Last");
  read_maps({});
  const std::pair<const char*, const char*> entries[] = {{"crlf", "CRLF"}, {"long", "Long"}, {"last", "Last"}};
  for (const auto& [tex, ps] : entries) {
    ASSERT_NE(resident_lookup(tex), nullptr) << tex;
    EXPECT_STREQ(resident_lookup(tex)->ps_name, ps) << tex;
  }
  EXPECT_EQ(field(resident_lookup("long")->special_code), "code");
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

namespace {

// Without a main map: the maps an installation enables, in their order, or
// every map of the trees but Latin Modern's replacements of Computer Modern
// and other programs' maps; the first line of a font wins; the Adobe names
// of the standard fonts take their URW twins' lines; one notice.
class InstallationMapsTest : public ResidentMapTest {
 protected:
  void SetUp() override {
    ResidentMapTest::SetUp();
    config.trees = {dir + "/var", dir + "/dist"};
    config.map_path = pool_store((dir + "/var/fonts/map//;" + dir + "/dist/fonts/map//").c_str());
    write_under("dist/fonts/map/dvips/lm/lm.map", "ec-lmr10 LMRoman10-Regular <lmr10.pfb\ncmr10 Wrong\n");
    write_under("dist/fonts/map/dvips/lm/lm-rep-cmtext.map", "cmr10 LMRoman10-Regular\n");
    write_under("dist/fonts/map/dvips/urw/unc.map",
                "uncr8r C059-Roman \"TeXBase1Encoding ReEncodeFont\" <8r.enc <C059-Roman.t1\n"
                "uncb8r C059-Bold\npncb8r CenturySchoolbook-Bold\nutmr8r NimbusRoman-Regular\n");
    write_under("dist/fonts/map/dvips/other/a.map", "ec-lmr10 Later-Duplicate\nx10 X\n");
    write_under("dist/fonts/map/pdftex/p.map", "y10 Y <<y.pfb\n");
    write_under("dist/fonts/map/fontname/names.map", "z10 Z\n");
    // too long a name for a search: passed over, and the run goes on
    write_under("dist/fonts/map/dvips/" + std::string(200, 'd') + "/" + std::string(50, 'e') + ".map", "long10 L\n");
  }
  void write_under(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    write(name, text);
  }
  std::string read_without_main_map() {
    testing::internal::CaptureStderr();
    resident_reverse();
    if (!read_font_map(nullptr)) read_installation_maps();
    resident_reverse();
    return testing::internal::GetCapturedStderr();
  }
  std::string ps(const char* tex_name) {
    ResidentFont* e = resident_lookup(tex_name);
    return e == nullptr ? "(none)" : e->ps_name;
  }
};

TEST_F(InstallationMapsTest, EveryMapOfTheTreesInAFixedOrder) {
  std::string said = read_without_main_map();
  EXPECT_EQ(ps("ec-lmr10"), "LMRoman10-Regular");  // lm/lm.map before other/a.map
  EXPECT_EQ(ps("x10"), "X");
  EXPECT_EQ(ps("cmr10"), "Wrong");  // from lm.map; lm-rep-*.map is never read
  EXPECT_EQ(ps("y10"), "(none)");
  EXPECT_EQ(ps("z10"), "(none)");
  EXPECT_EQ(ps("long10"), "(none)");
  EXPECT_EQ(ps("uncr8r"), "C059-Roman");
  // The twin: PostScript name, instructions and files of uncr8r, metrics of pncr8r.
  ResidentFont* twin = resident_lookup("pncr8r");
  ASSERT_NE(twin, nullptr);
  EXPECT_STREQ(twin->ps_name, "C059-Roman");
  EXPECT_STREQ(twin->special_code, "TeXBase1Encoding ReEncodeFont");
  EXPECT_STREQ(twin->download_files, "8r.enc C059-Roman.t1");
  EXPECT_STREQ(twin->tfm_name, "pncr8r");
  EXPECT_STREQ(twin->twin_of, "uncr8r");
  EXPECT_EQ(ps("pncb8r"), "CenturySchoolbook-Bold");  // a line of its own stays
  EXPECT_EQ(ps("ptmr8r"), "NimbusRoman-Regular");
  EXPECT_EQ(said,
            "kolmo: No psfonts.map found; read every font map of the TeX trees (3): lm.map, a.map, unc.map. "
            "The standard PostScript fonts under their Adobe names (2, such as pncr8r) take the lines of their "
            "URW twins (uncr8r), with the metrics of their own TFM files.\n");
}

TEST_F(InstallationMapsTest, TheMapsTheInstallationEnables) {
  write_under("var/updmap.cfg-DEBIAN", "# comment\n#! Map a.map\nMap unc.map\n  MixedMap a.map\nMap missing.map\n"
                                       "Map ../lm/lm.map\nKanjiMap k.map\n");
  write_under("dist/web2c/updmap.cfg", "Map lm.map\n");  // Debian's is looked for first
  std::string said = read_without_main_map();
  EXPECT_EQ(ps("ec-lmr10"), "Later-Duplicate");
  EXPECT_EQ(ps("pncr8r"), "C059-Roman");
  EXPECT_EQ(said.rfind("kolmo: No psfonts.map found; read the 2 font maps that " + dir +
                           "/var/updmap.cfg-DEBIAN enables: unc.map, a.map. Not found: missing.map. ",
                       0),
            0u)
      << said;
}

TEST_F(InstallationMapsTest, TheNoticeQuotesTheInstallationsNamesAsOutsideText) {
  // A map's file name and a name on a Map line, each with an escape that a
  // terminal would act on.
  write_under("dist/fonts/map/dvips/odd/x\x1b[31m.map", "x11 X\n");
  std::string every = read_without_main_map();
  EXPECT_NE(every.find("lm.map, x?[31m.map, a.map, unc.map."), std::string::npos) << every;
  reset_run_state();
  SetUp();
  write_under("var/updmap.cfg-DEBIAN", "Map unc.map\nMap gone\x1b]0;title\x07.map\n");
  std::string enabled = read_without_main_map();
  EXPECT_NE(enabled.find("enables: unc.map. Not found: gone?]0;title?.map."), std::string::npos) << enabled;
}

TEST_F(InstallationMapsTest, AFoundMainMapIsReadAlone) {
  write("psfonts.map", "uncr8r Generated\n");
  EXPECT_EQ(read_without_main_map(), "");
  EXPECT_EQ(ps("uncr8r"), "Generated");
  EXPECT_EQ(ps("ec-lmr10"), "(none)");
  EXPECT_EQ(ps("pncr8r"), "(none)");
}

TEST(InstallationMaps, NamesAndTwins) {
  EXPECT_EQ(enabled_map_names("Map a.map\nMixedMap\tb.map\r\n#! Map c.map\nMapx d.map\nMap /etc/e.map\n"),
            (std::vector<std::string>{"a.map", "b.map"}));
  // A map enabled twice (two snippets of a generated updmap.cfg) is read once.
  EXPECT_EQ(enabled_map_names("Map a.map\nMixedMap b.map\nMixedMap a.map\nMap b.map\nMap a.map\n"),
            (std::vector<std::string>{"a.map", "b.map"}));
  EXPECT_EQ(urw_twin("pncr8r"), "uncr8r");
  EXPECT_EQ(urw_twin("pzdr"), "uzdr");
  EXPECT_EQ(urw_twin("pxyr8r"), "");
  EXPECT_EQ(urw_twin("cmr10"), "");
  EXPECT_EQ(urw_twin("pnc"), "");
}

}  // namespace
