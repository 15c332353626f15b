// Faults that damaged or hostile input once brought out: each case here
// failed before its mend (a failure reported as success, lost pages, text
// that escaped into PostScript code, output an interpreter stops on).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"
#include "vf_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// Writing the output fails under a file-size limit: exit code 1 and a
// message that names the file and the reason, never a cut file and 0 (the
// full disk is in the message tests).
TEST(WriteErrors, FileSizeLimitIsFatal) {
  DviWriter d = marked_pages({1, 2, 3});
  RunOptions o;
  o.file_size_limit = 3000;  // less than the prologue alone
  Converted c = convert(d, {}, o);
  EXPECT_EQ(c.run.exit_code, 1) << c.run.err;
  EXPECT_NE(c.run.err.find("doc.ps: File too large"), std::string::npos) << c.run.err;
  EXPECT_LE(c.ps.size(), 3000u);
}

// Outside text goes into comments (%%Title, the DVI comment, the command
// line): CR, LF and form feed all end a PostScript comment, so text after
// them would run as code in the printer. Ghostscript must print nothing of it.
TEST(Injection, LineEndsInTheDviCommentStayInTheComment) {
  E2E_NEED("gs");
  for (const char* end : {"\f", "\r", "\n", "\f\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    DviWriter d;
    d.comment = std::string(" note") + end + "(INJECTED) print flush";
    d.bop({1});
    d.put_rule(inches(0.1), inches(0.1));
    d.eop();
    Converted c = convert(d, {});
    ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
    EXPECT_EQ(c.ps.find_first_of("\f\r"), std::string::npos);
    EXPECT_NE(c.ps.find("note?"), std::string::npos);
    Render r = render(c.ps_path, 72, 72);
    EXPECT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.messages.find("INJECTED"), std::string::npos) << r.messages;
  }
}

TEST(Injection, FormFeedInTheFileNameStaysInTheComments) {
  E2E_NEED("gs");
  const std::string name = "doc\f(INJECTED) print flush.dvi";
  ASSERT_TRUE(write_bytes(in_scratch(name), marked_pages({1}).bytes()));
  RunResult k = run_kolmo({"-o", "doc.ps", name});
  ASSERT_EQ(k.exit_code, 0) << k.err;
  std::string ps = read_file(in_scratch("doc.ps"));
  EXPECT_EQ(ps.find('\f'), std::string::npos);
  EXPECT_NE(ps.find("%%Title: doc?(INJECTED)"), std::string::npos);
  Render r = render(in_scratch("doc.ps"), 72, 72);
  EXPECT_TRUE(r.ok) << r.messages;
  EXPECT_EQ(r.messages.find("INJECTED"), std::string::npos) << r.messages;
}

// The second campaign's reproducers. The documents use kp, a PK font of
// one character ("a", a box), found in the scratch directory.
RunOptions scratch_fonts() {
  RunOptions o;
  o.env = {"TEXPKS=%f.%dpk", "TEXFONTS=."};
  return o;
}

void write_kp() {
  testkit::PkFont f;
  f.chars.push_back(testkit::box_char('a', 6, 8, 10));
  ASSERT_TRUE(testkit::save_pk(in_scratch("kp.300pk"), f));
}

// One page that selects font 0 (kp unless given) at an inch from the top
// left and sets the characters.
DviWriter chars_page(const std::string& text, const std::string& font = "kp",
                     const std::string& area = "") {
  DviWriter d;
  d.bop({1});
  d.define_font({0, font, area}, true);
  d.down(inches(1));
  d.right(inches(1));
  d.fnt(0);
  for (char ch : text) d.set_char(static_cast<uint8_t>(ch));
  d.put_rule(inches(0.1), inches(0.1));
  d.eop();
  return d;
}

// -R -E: the bounding-box pass refuses a font of an absolute area as the
// printing does; it used to open its TFM file (and stop when there was none).
TEST(SecondCampaign, SecureEpsfOpensNoRefusedFont) {
  write_kp();
  DviWriter d = chars_page("a", "kt", scratch() + "/nowhere/");
  Converted c = convert(d, {"-R", "-E", "-q"}, scratch_fonts());
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_NE(c.run.err.find("Secure mode (-R): font"), std::string::npos) << c.run.err;
  EXPECT_EQ(c.run.err.find("metric file"), std::string::npos) << c.run.err;
  EXPECT_NE(c.ps.find("%%BoundingBox: "), std::string::npos);
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
}

// -a with characters the PK font lacks: they are dropped as without -a, and
// a font with nothing to download is never selected.
TEST(SecondCampaign, ConserveMemoryDropsCharactersTheFontLacks) {
  E2E_NEED("gs");
  write_kp();
  for (const char* text : {"b", "ba", "abz"}) {
    SCOPED_TRACE(text);
    DviWriter d = chars_page(text);
    Converted plain = convert(d, {"-q"}, scratch_fonts());
    ASSERT_EQ(plain.run.exit_code, 0) << plain.run.err;
    Converted a = convert(d, {"-q", "-a"}, scratch_fonts());
    ASSERT_EQ(a.run.exit_code, 0) << a.run.err;
    auto without_command_line = [](const std::string& ps) {
      size_t at = ps.find("%KOLMOCommandLine:");
      return at == std::string::npos ? ps : ps.substr(0, at) + ps.substr(ps.find('\n', at));
    };
    EXPECT_EQ(without_command_line(a.ps), without_command_line(plain.ps));
    Render r = render(a.ps_path, 72, 72);
    EXPECT_TRUE(r.ok) << r.messages;
  }
}

// A figure claiming the whole 32-bit range of printer memory: the page is
// still counted past it, and the warning says it may be too complex.
TEST(SecondCampaign, AHugeVmUsageKeepsTheWarning) {
  write_kp();
  ASSERT_TRUE(write_file(in_scratch("big.eps"),
                         "%!PS-Adobe-3.0 EPSF-3.0\n%%VMusage: 2147483647\n%%BoundingBox: 0 0 1 1\n"));
  DviWriter d;
  d.bop({1});
  d.define_font({0, "kp", ""}, true);
  d.special("psfile=big.eps");
  d.fnt(0);
  d.set_char('a');
  d.eop();
  Converted c = convert(d, {"-q"}, scratch_fonts());
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_NE(c.run.err.find("Page 1 may be too complex to print"), std::string::npos) << c.run.err;
}

// A font area without the TFM file: cmr10.tfm stands in from the TFM path,
// not from that area; a figure's font without one is left out, and the
// rest prints.
TEST(SecondCampaign, AMissingTfmInAnAreaFallsBackAlongTheTfmPath) {
  std::filesystem::create_directories(in_scratch("empty"));
  std::filesystem::create_directories(in_scratch("tfm"));
  ASSERT_TRUE(write_bytes(in_scratch("tfm/cmr10.tfm"), one_char_tfm()));
  DviWriter d = chars_page("a", "kq", "empty/");
  RunOptions o;
  o.env = {"TEXFONTS=tfm"};
  Converted c = convert(d, {"-q", "-M"}, o);
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_NE(c.run.err.find("I will use cmr10.tfm instead"), std::string::npos) << c.run.err;
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));

  ASSERT_TRUE(write_file(in_scratch("ffont.eps"),
                         "%!PS-Adobe-3.0 EPSF-3.0\n%*Font: empty/kx 10 10 61:8\n%%BoundingBox: 0 0 1 1\n"
                         "/FIGMARK pop\n"));
  DviWriter f = special_page("psfile=ffont.eps");
  Converted k = convert(f, {"-q", "-M"});
  EXPECT_EQ(k.run.exit_code, 0) << k.run.err;
  EXPECT_NE(k.run.err.find("Can't open font metric file empty/kx.tfm"), std::string::npos) << k.run.err;
  EXPECT_EQ(k.run.err.find("cmr10"), std::string::npos) << k.run.err;
  EXPECT_NE(k.ps.find("/FIGMARK pop"), std::string::npos);
  EXPECT_TRUE(ends_with(k.ps, kClosingLines));
}

// Missing figures are warnings however they are named.
TEST(SecondCampaign, AMissingBackquotedFigureIsAWarning) {
  DviWriter d = special_page("psfile=\"`nosuch.eps\"");
  Converted c = convert(d, {"-q"});
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.err, "kolmo: Couldn't find figure file nosuch.eps; continuing\n");
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
}

// After a plot file the characters are placed from the DVI position again,
// wherever the file left the current point, also when it left none.
TEST(SecondCampaign, APlotFileLeavesThePositionKnown) {
  E2E_NEED("gs");
  write_kp();
  DviWriter plain = chars_page("aa");
  Converted want = convert(plain, {"-q"}, scratch_fonts());
  ASSERT_EQ(want.run.exit_code, 0) << want.run.err;
  Render expected = render(want.ps_path, 150, 150);
  ASSERT_TRUE(expected.ok) << expected.messages;
  for (const char* plot : {"newpath 900 900 moveto\n", "newpath 0 0 moveto stroke\n"}) {
    SCOPED_TRACE(plot);
    ASSERT_TRUE(write_file(in_scratch("plot.ps"), plot));
    DviWriter d;
    d.bop({1});
    d.define_font({0, "kp", ""}, true);
    d.down(inches(1));
    d.right(inches(1));
    d.fnt(0);
    d.set_char('a');
    d.special("ps: plotfile plot.ps");
    d.set_char('a');
    d.put_rule(inches(0.1), inches(0.1));
    d.eop();
    Converted c = convert(d, {"-q"}, scratch_fonts());
    ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
    Render r = render(c.ps_path, 150, 150);
    ASSERT_TRUE(r.ok) << r.messages;
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0], expected.pages[0]) << describe_difference(r.pages[0], expected.pages[0]);
  }
}

// Bytes from 128 up are part of a special's words: a header named in UTF-8
// is asked for by its whole name, not cut before its last letter.
TEST(SecondCampaign, AHeaderNameInUtf8IsWhole) {
  ASSERT_TRUE(write_file(in_scratch("caf\xc3\xa9"), "%!\n/CAFEMARK pop\n"));
  DviWriter d = special_page("header=caf\xc3\xa9");
  Converted c = convert(d, {"-q"});
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_NE(c.ps.find("/CAFEMARK pop"), std::string::npos);
}

// -d 8 shows the pages the -a prescan passes over, as the walk does.
TEST(SecondCampaign, ThePrescanShowsThePagesItSkips) {
  DviWriter d = marked_pages({1, 2});
  Converted c = convert(d, {"-q", "-a", "-pp", "2", "-d", "8"});
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  size_t count = 0;
  for (const std::string& line : lines_of(c.run.err)) count += line == "Skipping page 1";
  EXPECT_EQ(count, 2u) << c.run.err;
}

// A virtual font whose characters each set the next one ten times: code 1
// would set 10^8 characters of kp, code 8 sets 100 (and 10 of code 9).
// Past the limit a character is reported once and left out, the pages print,
// and a character within it is drawn whole; the same with the -a prescan.
TEST(SecondCampaign, AVirtualCharacterThatExpandsWithoutBoundIsLeftOut) {
  E2E_NEED("gs");
  write_kp();
  testkit::VfFile v;
  v.fonts.push_back(testkit::vf_font(0, "vx"));
  v.fonts.push_back(testkit::vf_font(1, "kp"));
  for (int32_t code = 1; code <= 9; code++) {
    testkit::VfChar c = testkit::vf_char(code, 1 << 19);
    if (code == 9) c.packet.fnt(1);
    for (int i = 0; i < 10; i++) {
      if (code == 9)
        c.packet.put_char('a');
      else
        c.packet.put_char(code + 1);
    }
    v.chars.push_back(c);
  }
  ASSERT_TRUE(testkit::save_vf(v, in_scratch("vx.vf")));
  DviWriter d;
  d.bop({1});
  d.define_font({0, "vx", ""}, true);
  d.define_font({1, "kp", ""}, true);
  d.down(inches(1));
  d.right(inches(1));
  d.fnt(0);
  for (int32_t code : {1, 1, 8}) d.set_char(code);
  d.eop();
  DviWriter plain;  // code 8 drawn by hand: kp's "a" in its place
  plain.bop({1});
  plain.define_font({1, "kp", ""}, true);
  plain.down(inches(1));
  plain.right(inches(1));
  plain.right(2 * 327680);  // the two left-out characters' widths
  plain.fnt(1);
  plain.put_char('a');
  plain.eop();
  RunOptions o = scratch_fonts();
  o.env.push_back("VFFONTS=.");
  Converted want = convert(plain, {"-q"}, o);
  ASSERT_EQ(want.run.exit_code, 0) << want.run.err;
  Render expected = render(want.ps_path, 150, 150);
  ASSERT_TRUE(expected.ok) << expected.messages;
  for (const char* option : {"-q", "-a"}) {
    SCOPED_TRACE(option);
    Converted c = convert(d, {"-q", option}, o);
    EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
    EXPECT_EQ(c.run.err,
              "kolmo: Virtual character 1 of font vx sets more than 5000 characters and rules; it is left out\n");
    EXPECT_LT(c.ps.size(), 20000u);
    Render r = render(c.ps_path, 150, 150);
    ASSERT_TRUE(r.ok) << r.messages;
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0], expected.pages[0]) << describe_difference(r.pages[0], expected.pages[0]);
  }
}

// Specials far longer than the string pool's room (images coded into the
// text, long headers) are read whole up to 16 MiB; a longer one is
// reported and passed over, and the rest of the page prints.
TEST(SecondCampaign, LongSpecialsAreReadOrPassedOver) {
  E2E_NEED("gs");
  std::string words;
  while (words.size() < (1u << 20)) words += "1 pop ";
  DviWriter d = special_page("ps:" + words + "/LONGMARK pop");
  Converted c = convert(d, {"-q"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.err, "");
  EXPECT_NE(c.ps.find("/LONGMARK pop"), std::string::npos);
  Render r = render(c.ps_path, 72, 72);
  EXPECT_TRUE(r.ok) << r.messages;
  EXPECT_GT(ink(r.pages.at(0)), 0);

  std::string longer(size_t{16} << 20, ' ');
  DviWriter e = special_page("ps:" + longer + "/LONGMARK pop");
  Converted k = convert(e, {"-q"});
  ASSERT_EQ(k.run.exit_code, 0) << k.run.err;
  EXPECT_EQ(k.run.err, "kolmo: A special of 16777232 bytes is longer than 16 MiB and is left out\n");
  EXPECT_EQ(k.ps.find("/LONGMARK pop"), std::string::npos);
  EXPECT_TRUE(ends_with(k.ps, kClosingLines));
}

}  // namespace
