// Partial downloads of Type 1 fonts in whole runs: documents in Latin Modern
// and TeX Gyre print pixel for pixel as with whole fonts (Ghostscript rasters
// compared byte for byte) at 300, 600 and 1200 dpi, with page selections,
// sections and separate files, in a fraction of the size; the cases that
// send whole fonts, and damaged fonts, which are sent as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap.h"
#include "dvi_writer.h"
#include "ghostscript.h"
#include "kolmo_run.h"

namespace {

const std::string fonts = KOLMO_FONT_DIR;
const std::string corpus = KOLMO_CORPUS_DIR;

const char* const prose[] = {
    "The printer memory budget of a document is spent on its fonts and headers,",
    "and a font file sent whole costs as much as every glyph it holds, used or not.",
    "Quick zephyrs blow, vexing daft Jim; pack my box with five dozen liquor jugs!",
    "Sphinx of black quartz, judge my vow (1234567890) -- \"quoted\" words; fine?",
};

class Subsets : public testing::Test {
 protected:
  void SetUp() override {
    dir.write("conf/config.ps", "m 8000000\n");
    dir.write("conf/psfonts.map", testkit::read_file(fonts + "/type1/lm-ec.map"));
  }
  std::map<std::string, std::string> env() const {
    return {{"HOME", dir.path()},
            {"TEXCONFIG", dir.file("conf")},
            {"TEXFONTS", fonts + "/tfm"},
            {"TEXPKS", fonts + "/pk/%ddpi/%f.%dpk;"},
            {"KOLMOHEADERS", headers_first + std::string(KOLMO_PROLOGUE_DIR) + ";" + fonts + "/type1;" + fonts + "/ttf"}};
  }
  // Four pages of prose in roman, bold and italic, with math in PK fonts.
  void write_four_pages() {
    const char* names[] = {"ec-lmr10", "ec-lmbx10", "ec-lmri10", "cmmi10", "cmsy10"};
    for (int i = 0; i < 5; i++) {
      testkit::DviFont f;
      f.number = i + 1;
      f.name = names[i];
      dvi.define_font(f, true);
    }
    for (int page = 1; page <= 4; page++) {
      dvi.bop({page});
      for (int line = 0; line < 40; line++) {
        dvi.push();
        dvi.down((line + 1) * 12 * 65536);
        dvi.fnt(line % 7 == 0 ? 2 : line % 5 == 0 ? 3 : 1);
        for (const char* p = prose[(line + page) % 4]; *p != '\0'; p++) {
          if (*p == ' ') dvi.right(3 * 65536);
          else dvi.set_char(static_cast<uint8_t>(*p));
        }
        if (line % 6 == 0) {  // a little math
          dvi.fnt(4);
          for (int c : {0x78, 0x79, 0x61, 0x0b}) dvi.set_char(c);
          dvi.fnt(5);
          for (int c : {0x00, 0x31, 0x15}) dvi.set_char(c);
        }
        dvi.pop();
      }
      // Accented capitals of the page's own in bold: the subsets of
      // page selections differ.
      dvi.down(500 * 65536);
      dvi.fnt(2);
      for (int c = 192 + 8 * page; c < 200 + 8 * page; c++) dvi.set_char(c);
      dvi.eop();
    }
    ASSERT_TRUE(dvi.save(dir.file("doc.dvi")));
  }
  kolmotest::Outcome convert(std::vector<std::string> args, const std::string& dvi_file = "doc.dvi") {
    std::vector<std::string> all = {"-q"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(dvi_file);
    kolmotest::Outcome k = kolmotest::run_kolmo(dir.path(), all, env());
    EXPECT_EQ(k.exit_code, 0) << k.err;
    return k;
  }
  std::vector<Bitmap> render(const std::string& ps, int dpi) const {
    testkit::GsOptions o;
    o.xdpi = o.ydpi = dpi;
    testkit::GsRender g = testkit::ghostscript(dir.file(ps), o);
    EXPECT_TRUE(g.ok) << g.messages;
    EXPECT_EQ(g.run.out.find("Error"), std::string::npos) << g.run.out;
    return g.pages;
  }
  // The same pages, pixel for pixel.
  void expect_same_prints(const std::string& a, const std::string& b, int dpi) const {
    std::vector<Bitmap> x = render(a, dpi), y = render(b, dpi);
    ASSERT_GT(x.size(), 0u) << a;
    ASSERT_EQ(x.size(), y.size()) << a;
    for (size_t p = 0; p < x.size(); p++) EXPECT_TRUE(x[p] == y[p]) << a << " page " << p + 1 << " at " << dpi;
  }
  // Converts with and without partial downloads and compares the prints.
  void compare_with_whole(std::vector<std::string> args, int dpi, const std::string& dvi_file = "doc.dvi") {
    std::vector<std::string> sub = {"-D", std::to_string(dpi), "-o", "sub.ps"}, whole = {"-j0", "-D", std::to_string(dpi), "-o", "whole.ps"};
    sub.insert(sub.end(), args.begin(), args.end());
    whole.insert(whole.end(), args.begin(), args.end());
    EXPECT_EQ(convert(sub, dvi_file).err, "");
    EXPECT_EQ(convert(whole, dvi_file).err, "");
    expect_same_prints("whole.ps", "sub.ps", dpi);
  }
  // The text between a file's begin comment and its end.
  static std::string font_text(const std::string& ps, const std::string& file) {
    size_t at = ps.find("%%BeginProcSet: " + file + "\n");
    if (at == std::string::npos) return "";
    return ps.substr(at, ps.find("%%EndProcSet", at) - at);
  }
  testkit::DviWriter dvi;
  kolmotest::ScratchDir dir;
  std::string headers_first;  // header directories looked in before the shared ones ("dir;")
};

TEST_F(Subsets, FourPageLatinModernDocumentIsSmallAndPrintsAsWithWholeFonts) {
  write_four_pages();
  for (int dpi : {300, 600, 1200}) {
    compare_with_whole({}, dpi);
    if (dpi != 600) continue;
    std::string sub = dir.read("sub.ps"), whole = dir.read("whole.ps");
    EXPECT_LE(sub.size(), 150u * 1024) << "the partial downloads";
    EXPECT_GT(whole.size(), 600u * 1024) << "the whole fonts";
    for (const char* file : {"lmr10.pfb", "lmbx10.pfb", "lmri10.pfb"}) {
      EXPECT_NE(font_text(sub, file), "") << file;
      EXPECT_LT(font_text(sub, file).size() * 5, font_text(whole, file).size()) << file;
    }
    // t1disasm reads each subset as the output holds it.
    for (const char* file : {"lmr10.pfb", "lmbx10.pfb", "lmri10.pfb"}) {
      std::string text = font_text(sub, file);
      dir.write("font.pfa", text.substr(text.find('\n') + 1));
      if (!testkit::have_program("t1disasm")) break;
      testkit::RunResult d = testkit::run_program("t1disasm", {dir.file("font.pfa")});
      EXPECT_EQ(d.exit_code, 0) << file << d.err;
      EXPECT_NE(d.out.find("/CharStrings"), std::string::npos) << file;
    }
    // Only the Type 1 fonts were cut: the PK characters are the same.
    EXPECT_EQ(sub.substr(sub.find("%%EndProlog")), whole.substr(whole.find("%%EndProlog")));
  }
}

TEST_F(Subsets, PageSelectionsSectionsAndSeparateFilesKeepTheirGlyphs) {
  write_four_pages();
  // The subset follows the selected pages: fewer glyphs for one page.
  compare_with_whole({"-pp", "2"}, 600);
  std::string one_page = font_text(dir.read("sub.ps"), "lmbx10.pfb");
  compare_with_whole({}, 600);
  EXPECT_LT(one_page.size(), font_text(dir.read("sub.ps"), "lmbx10.pfb").size());
  // A section per page.
  compare_with_whole({"-S", "1"}, 300);
  // Separate files: each carries the glyphs of its own section.
  convert({"-j0", "-i", "-S", "2", "-o", "whole.ps"});
  convert({"-i", "-S", "2", "-o", "sub.ps"});
  for (const char* n : {".001", ".002"}) {
    expect_same_prints(std::string("whole") + n, std::string("sub") + n, 300);
    EXPECT_LT(testkit::read_file(dir.file(std::string("sub") + n)).size() * 3,
              testkit::read_file(dir.file(std::string("whole") + n)).size());
  }
}

TEST_F(Subsets, LatinModernAndTeXGyreCorpusDocuments) {
  for (int dpi : {600, 1200}) compare_with_whole({}, dpi, corpus + "/lmodern.dvi");
  compare_with_whole({"-pp", "2"}, 300, corpus + "/lmodern.dvi");
  dir.write("conf/psfonts.map", testkit::read_file(fonts + "/type1/qpl-ec.map"));
  dir.write("conf/config.ps", "m 8000000\np +qtm-ec.map\np +qhv-ec.map\np +qcr-ec.map\n");
  for (const char* m : {"qtm-ec.map", "qhv-ec.map", "qcr-ec.map"})
    dir.write(std::string("conf/") + m, testkit::read_file(fonts + "/type1/" + m));
  for (int dpi : {600, 1200}) compare_with_whole({}, dpi, corpus + "/texgyre.dvi");
  compare_with_whole({"-S", "1"}, 300, corpus + "/texgyre.dvi");
}

TEST_F(Subsets, ThePrinterMemoryIsChargedForTheSubsets) {
  // Memory for the three subsets and the pages, far too little for the
  // three whole fonts: those give a section per page and a warning.
  write_four_pages();
  dir.write("conf/config.ps", "m 300000\n");
  kolmotest::Outcome whole = convert({"-j0", "-o", "whole.ps"});
  EXPECT_NE(whole.err.find("may be too complex to print"), std::string::npos) << whole.err;
  kolmotest::Outcome sub = convert({"-o", "sub.ps"});
  EXPECT_EQ(sub.err, "");
  std::string ps = dir.read("sub.ps");
  auto sections = [](const std::string& text) {
    size_t n = 0;  // the calls (the prolog defines "/@start")
    for (size_t at = 0; (at = text.find("@start", at)) != std::string::npos; at++)
      if (at == 0 || text[at - 1] != '/') n++;
    return n;
  };
  EXPECT_EQ(sections(ps), 1u);
  // The corpus's Latin Modern document at the compiled-in budget: whole
  // fonts make its first page too complex, the subsets fit.
  dir.write("conf/config.ps", "");
  EXPECT_NE(convert({"-j0", "-o", "whole.ps"}, corpus + "/lmodern.dvi").err.find("Page 1 may be too complex to print"),
            std::string::npos);
  EXPECT_EQ(convert({"-o", "sub.ps"}, corpus + "/lmodern.dvi").err, "");
  // With a budget that holds the fixed parts but not every glyph, the
  // glyphs' charges cut the document into sections as they are first used.
  dir.write("conf/config.ps", "m 101000\n");
  sub = convert({"-o", "tight.ps"});
  EXPECT_GT(sections(dir.read("tight.ps")), 1u) << sub.err;
}

TEST_F(Subsets, FontsSentWhole) {
  write_four_pages();
  convert({"-j0", "-o", "whole.ps"});
  const std::string whole = font_text(dir.read("whole.ps"), "lmr10.pfb");
  ASSERT_NE(whole, "");
  auto roman_after = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-o", "out.ps"});
    convert(args);
    return font_text(dir.read("out.ps"), "lmr10.pfb");
  };
  // A header named on the command line, or in the configuration.
  EXPECT_TRUE(roman_after({"-h", "lmr10.pfb"}) == whole);
  dir.write("conf/config.ps", "m 8000000\nh lmr10.pfb\n");
  EXPECT_TRUE(roman_after({}) == whole);
  dir.write("conf/config.ps", "m 8000000\nj0\n");
  EXPECT_TRUE(roman_after({}) == whole);
  dir.write("conf/config.ps", "m 8000000\n");
  EXPECT_FALSE(roman_after({}) == whole);
  // A font an included figure or literal PostScript names (in its DSC
  // comments, before findfont or selectfont), a figure's %*Font: font, a
  // header special: the page's one glyph cannot be all they show.
  struct Case {
    const char* figure;
    const char* special;
  };
  const Case cases[] = {
      {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%DocumentNeededResources: font Foo\n"
       "%%+ font LMRoman10-Regular\n%%EndComments\n", "psfile=fig.eps"},
      {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n/LMRoman10-Regular findfont 10 scalefont setfont\n",
       "psfile=fig.eps"},
      {"%!PS-Adobe-3.0 EPSF-3.0\n%*Font: ec-lmr10 10 10 41:8\n%%BoundingBox: 0 0 10 10\n", "psfile=fig.eps"},
      {"", "\" /LMRoman10-Regular 12 selectfont 0 0 moveto (xyz) show"},
      {"", "ps: /LMRoman10-Regular findfont"},
      {"", "header=lmr10.pfb"},
  };
  // One roman A and the special.
  auto roman_with = [&](const std::string& figure, const std::string& special) {
    dir.write("fig.eps", figure);
    testkit::DviWriter d;
    testkit::DviFont f;
    f.number = 1;
    f.name = "ec-lmr10";
    d.define_font(f, true);
    d.bop({1});
    d.fnt(1);
    d.set_char('A');
    d.special(special);
    d.eop();
    EXPECT_TRUE(d.save(dir.file("fig.dvi")));
    convert({"-o", "fig.ps"}, "fig.dvi");
    return font_text(dir.read("fig.ps"), "lmr10.pfb");
  };
  for (const Case& c : cases) EXPECT_TRUE(roman_with(c.figure, c.special) == whole) << c.figure << c.special;
  // A second file defining the same font, sent by another TeX font's line:
  // the printer keeps the one sent last, so both go whole.
  dir.write("conf/lmr10-copy.pfb", testkit::read_file(fonts + "/type1/lmr10.pfb"));
  headers_first = dir.file("conf") + ";";
  dir.write("conf/config.ps", "m 8000000\np +copy.map\n");
  dir.write("conf/copy.map", "ec-lmbx10 LMRoman10-Regular \"enclmec ReEncodeFont\" <lm-ec.enc <lmr10-copy.pfb\n");
  testkit::DviWriter two;
  for (int n : {1, 2}) {
    testkit::DviFont f;
    f.number = n;
    f.name = n == 1 ? "ec-lmr10" : "ec-lmbx10";
    two.define_font(f, true);
  }
  two.bop({1});
  two.fnt(1);
  two.set_char('A');
  two.fnt(2);
  two.set_char('B');
  two.eop();
  ASSERT_TRUE(two.save(dir.file("two.dvi")));
  convert({"-o", "two.ps"}, "two.dvi");
  EXPECT_TRUE(font_text(dir.read("two.ps"), "lmr10.pfb") == whole);
  std::string copy = font_text(dir.read("two.ps"), "lmr10-copy.pfb");
  EXPECT_TRUE(copy.substr(copy.find('\n')) == whole.substr(whole.find('\n')));
  dir.write("conf/config.ps", "m 8000000\n");
  headers_first.clear();
  // A figure that names another font leaves the subset alone.
  EXPECT_FALSE(roman_with("%!PS-Adobe-3.0 EPSF-3.0\n%%DocumentFonts: Times-Roman\n/Times-Roman findfont\n",
                          "psfile=fig.eps") == whole);
}

// lmr10.pfb taken apart by t1disasm, edited and put together by t1asm.
std::string edited_roman(const kolmotest::ScratchDir& dir, const std::string& from, const std::string& to) {
  testkit::RunResult d = testkit::run_program("t1disasm", {fonts + "/type1/lmr10.pfb", dir.file("lmr10.txt")});
  EXPECT_EQ(d.exit_code, 0) << d.err;
  std::string text = testkit::read_file(dir.file("lmr10.txt"));
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  dir.write("lmr10-edited.txt", text);
  testkit::RunResult a = testkit::run_program("t1asm", {"-b", dir.file("lmr10-edited.txt"), dir.file("lmr10-edited.pfb")});
  EXPECT_EQ(a.exit_code, 0) << a.err;
  return testkit::read_file(dir.file("lmr10-edited.pfb"));
}

TEST_F(Subsets, DamagedFontsAreSentAsTheyAreWithAWarning) {
  write_four_pages();
  convert({"-j0", "-o", "whole.ps"});
  std::string pfb = testkit::read_file(fonts + "/type1/lmr10.pfb");
  ASSERT_FALSE(pfb.empty());
  // Damaged copies of the font, found before the shared one.
  headers_first = dir.file("damaged") + ";";
  struct Case {
    std::string file;
    const char* warning;
  };
  const bool tools = testkit::have_program("t1asm") && testkit::have_program("t1disasm");
  std::vector<Case> cases = {{pfb.substr(0, pfb.size() / 2), "its encrypted part is cut short"}};
  if (tools) {
    cases.push_back({edited_roman(dir, "dup 4 {\n", "dup 4 {\n\t4 callsubr\n"),
                     "its Subrs call each other without end (glyph "});
    cases.push_back({edited_roman(dir, "/T {\n", "/T {\n\t5000 callsubr\n"),
                     "a callsubr calls a Subr the font lacks (glyph T)"});
  }
  for (const Case& c : cases) {
    dir.write("damaged/lmr10.pfb", c.file);
    kolmotest::Outcome k = kolmotest::run_kolmo(dir.path(), {"-q", "-o", "cut.ps", "doc.dvi"}, env());
    EXPECT_EQ(k.exit_code, 0);
    EXPECT_NE(k.err.find(std::string("kolmo: Font file lmr10.pfb (LMRoman10-Regular) is sent whole: ") + c.warning),
              std::string::npos) << k.err;
    kolmotest::run_kolmo(dir.path(), {"-q", "-j0", "-o", "cut0.ps", "doc.dvi"}, env());
    EXPECT_TRUE(font_text(dir.read("cut.ps"), "lmr10.pfb") == font_text(dir.read("cut0.ps"), "lmr10.pfb")) << c.warning;
    EXPECT_NE(font_text(dir.read("cut.ps"), "lmr10.pfb"), "");
  }
}

}  // namespace
