// Whole runs with resident fonts: the fonts the document lists, fonts the
// printer lacks, and download files that cannot be found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bitmap.h"
#include "dvi_writer.h"
#include "ghostscript.h"
#include "kolmo_run.h"

namespace {

const std::string fonts = KOLMO_FONT_DIR;

class ResidentDocument : public testing::Test {
 protected:
  void SetUp() override {
    dir.write("conf/config.ps", "m 8000000\n");
    // Fonts 1..6 in the DVI file.
    const char* names[] = {"cmr10", "cmbx10", "cmti10", "cmsl10", "cmtt10", "cmss10"};
    for (int i = 0; i < 6; i++) {
      testkit::DviFont f;
      f.number = i + 1;
      f.name = names[i];
      dvi.define_font(f, true);
    }
  }
  // Sets a few characters of each font in turn on a page of its own.
  void page(int number, std::vector<int> font_numbers) {
    dvi.bop({number});
    dvi.down(20 * 65536);
    for (int f : font_numbers) {
      dvi.fnt(f);
      for (int c : {'A', 'g', 'x'}) dvi.set_char(c);
      dvi.right(10 * 65536);
    }
    dvi.eop();
  }
  kolmotest::Outcome convert(const std::string& map) {
    dir.write("conf/psfonts.map", map);
    EXPECT_TRUE(dvi.save(dir.file("doc.dvi")));
    return kolmotest::run_kolmo(dir.path(), {"-q", "-o", "doc.ps", "doc.dvi"},
                                {{"HOME", dir.path()},
                                 {"TEXCONFIG", dir.file("conf")},
                                 {"TEXFONTS", fonts + "/tfm"},
                                 {"TEXPKS", fonts + "/pk/%ddpi/%f.%dpk"},
                                 {"KOLMOHEADERS", std::string(KOLMO_PROLOGUE_DIR) + ";" + dir.file("conf")}});
  }
  testkit::DviWriter dvi;
  kolmotest::ScratchDir dir;
};

TEST_F(ResidentDocument, DocumentFontsListsEachFontOnceInOrderOfFirstUse) {
  // Names chosen so that the first line is filled to 72 columns exactly and
  // the next name is one too long for what is left of the second line.
  const char* map =
      "cmr10 Roman-Regular-Long-Name-For-Test\n"           // 32 characters
      "cmbx10 Bold-Face-Twenty-Two-X\n"                    // 22: fills the line
      "cmti10 I\n"
      "cmsl10 Slanted-Name-Of-Medium-Length-0123456789\n"  // 40
      "cmtt10 Typewriter-Face-Name-Number-Five-Of-Si\n"    // 38, 27 left
      "cmss10 Never-Used\n";
  page(1, {1, 2, 1, 3});
  page(2, {2, 4, 5, 1});
  kolmotest::Outcome o = convert(map);
  ASSERT_EQ(o.exit_code, 0) << o.err;
  std::string ps = dir.read("doc.ps");
  size_t at = ps.find("%%DocumentFonts:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(ps.substr(at, ps.find("%%EndComments") - at),
            "%%DocumentFonts: Roman-Regular-Long-Name-For-Test Bold-Face-Twenty-Two-X\n"
            "%%+ I Slanted-Name-Of-Medium-Length-0123456789\n"
            "%%+ Typewriter-Face-Name-Number-Five-Of-Si\n");
  EXPECT_EQ(ps.find("Never-Used"), std::string::npos);
}

TEST_F(ResidentDocument, FontsThePrinterLacksDoNotStopTheJob) {
  // No such font anywhere, and instructions that fail on a font that exists.
  page(1, {1, 2, 3});
  kolmotest::Outcome o = convert(
      "cmr10 No-Such-Font-Anywhere\n"
      "cmbx10 Times-Roman \"undefinedvector ReEncodeFont\"\n"
      "cmti10 Courier \"(not a number) SlantFont\"\n");
  ASSERT_EQ(o.exit_code, 0) << o.err;
  testkit::GsOptions gs;
  gs.xdpi = gs.ydpi = 72;
  gs.paper = "";
  gs.pages = dir.file("doc%d.pbm");
  testkit::GsRender g = testkit::ghostscript(dir.file("doc.ps"), gs);
  EXPECT_EQ(g.run.exit_code, 0) << g.messages;
  EXPECT_EQ(g.run.out.find("Error"), std::string::npos) << g.run.out;
  EXPECT_TRUE(std::filesystem::exists(dir.file("doc1.pbm")));
  // The characters were drawn, in whatever font took the place of the
  // missing one.
  Bitmap b;
  std::string err;
  ASSERT_TRUE(read_pbm(dir.file("doc1.pbm"), b, err)) << err;
  EXPECT_NE(std::count(b.pixels.begin(), b.pixels.end(), 1), 0);
}

TEST_F(ResidentDocument, FontDebuggingNamesTheResidentFonts) {
  page(1, {1, 2});
  dir.write("conf/psfonts.map", "cmr10 Roman\ncmbx10\n");
  ASSERT_TRUE(dvi.save(dir.file("doc.dvi")));
  kolmotest::Outcome o = kolmotest::run_kolmo(
      dir.path(), {"-q", "-d", "4", "-o", "doc.ps", "doc.dvi"},
      {{"HOME", dir.path()}, {"TEXCONFIG", dir.file("conf")}, {"TEXFONTS", fonts + "/tfm"}});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(o.err.find("Font cmr10 <Roman> is resident.\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Font cmbx10 <cmbx10> is resident.\n"), std::string::npos) << o.err;
}

TEST_F(ResidentDocument, MissingDownloadFileEndsTheRun) {
  page(1, {1});
  kolmotest::Outcome o = convert("cmr10 Roman <missing-font.pfb\n");
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.err.find("! Couldn't find header file missing-font.pfb"), std::string::npos) << o.err;
}

TEST_F(ResidentDocument, DownloadFilesAreQueuedInLineOrderBeforeTexps) {
  dir.write("conf/one.enc", "/vectorone 256 array def\n");
  dir.write("conf/two.ps", "% a second download\n/two-was-here true def\n");
  dir.write("conf/three.ps", "/three-was-here true def\n");
  page(1, {2, 1});
  kolmotest::Outcome o = convert("cmr10 Times-Roman <one.enc <two.ps\ncmbx10 Times-Bold <three.ps <one.enc\n");
  ASSERT_EQ(o.exit_code, 0) << o.err;
  std::string ps = dir.read("doc.ps");
  // cmbx10 is used first: its files come first; one.enc only once.
  size_t tex = ps.find("%%BeginProcSet: tex.pro\n"), three = ps.find("%%BeginFont: Times-Bold\n"),
         one = ps.find("%%BeginProcSet: one.enc\n"), two = ps.find("%%BeginFont: Times-Roman\n"),
         texps = ps.find("%%BeginProcSet: texps.pro\n");
  EXPECT_LT(tex, three);
  EXPECT_LT(three, one);
  // two.ps is the first file of its line, but one.enc was queued already.
  EXPECT_EQ(two, std::string::npos);
  EXPECT_LT(one, ps.find("%%BeginProcSet: two.ps\n"));
  EXPECT_LT(ps.find("%%BeginProcSet: two.ps\n"), texps);
  EXPECT_EQ(ps.find("one.enc", one + 30), std::string::npos);
}

}  // namespace
