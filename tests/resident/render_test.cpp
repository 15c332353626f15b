// Documents set in PostScript fonts, printed through the font maps that the
// font packages ship (fonts downloaded as PFB with their .enc files), render
// in Ghostscript without error, and every glyph stands where the bitmap-font
// conversion of the same document (PK fonts that kolmo-mkpk made from the
// same PFB files) puts it: glyph by glyph, each ink box within one pixel.
// Slanted and extended fonts are compared with the reference rasterizer's
// page whose rasters were slanted or extended the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bitmap.h"
#include "dvi_writer.h"
#include "glyph_boxes.h"
#include "ghostscript.h"
#include "kolmo_run.h"
#include "leaning_reference.h"

namespace {

const std::string fonts = KOLMO_FONT_DIR;
const std::string corpus = KOLMO_CORPUS_DIR;

class ResidentRender : public testing::Test {
 protected:
  // The environment of a run: configuration from conf/ (or none at all).
  std::map<std::string, std::string> env(bool with_maps) const {
    return {{"HOME", dir.path()},
            {"TEXCONFIG", dir.file(with_maps ? "conf" : "noconf")},
            {"TEXFONTS", fonts + "/tfm"},
            {"TEXPKS", pk_first + fonts + "/pk/%ddpi/%f.%dpk"},
            {"KOLMOHEADERS", std::string(KOLMO_PROLOGUE_DIR) + ";" + fonts + "/type1"}};
  }
  // Converts and renders; returns the number of pages Ghostscript wrote.
  int convert(const std::string& stem, bool with_maps, const std::string& dvi, int dpi,
              std::vector<std::string> extra = {}, int vdpi = 0) {
    std::vector<std::string> args = {"-q", "-D", std::to_string(dpi), "-o", stem + ".ps"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dvi);
    kolmotest::Outcome k = kolmotest::run_kolmo(dir.path(), args, env(with_maps));
    EXPECT_EQ(k.exit_code, 0) << k.err;
    // groff writes its paper size as a special; with no papers configured
    // kolmo says that it prints on its default paper.
    std::string err = k.err;
    const std::string default_paper = "kolmo: no match for special paper size found; using default\n";
    if (err == default_paper) err.clear();
    EXPECT_EQ(err, "") << stem;
    testkit::GsOptions o;
    o.xdpi = dpi;
    o.ydpi = vdpi != 0 ? vdpi : dpi;
    o.pages = dir.file(stem + "%d.pbm");
    testkit::GsRender g = testkit::ghostscript(dir.file(stem + ".ps"), o);
    EXPECT_EQ(g.run.exit_code, 0) << g.messages;
    // No PostScript error, and no font replaced by another.
    EXPECT_EQ(g.run.out.find("Error"), std::string::npos) << g.run.out;
    EXPECT_EQ(g.run.out.find("Substitut"), std::string::npos) << g.run.out;
    EXPECT_EQ(g.run.err, "") << stem;
    return static_cast<int>(g.pages.size());
  }
  Bitmap page(const std::string& name) const {
    Bitmap b;
    std::string err;
    EXPECT_TRUE(read_pbm(dir.file(name), b, err)) << err;
    return b;
  }
  static void expect_same_glyphs(const Bitmap& expected, const Bitmap& actual, const std::string& label) {
    GlyphComparison c = compare_glyphs(expected, actual, 1);
    EXPECT_GT(c.groups, 0) << label;
    // Groups stay glyph-sized (a glyph and its accent, a few touching
    // letters): the comparison never degenerates into whole lines.
    EXPECT_LE(c.largest, 8) << label;
    std::string faults;
    for (size_t i = 0; i < c.faults.size() && i < 12; i++) faults += "\n  " + c.faults[i];
    EXPECT_TRUE(c.faults.empty()) << label << ": " << c.faults.size() << " glyphs apart" << faults;
  }
  // Every page of the document in PostScript fonts against its bitmap-font form.
  void compare_with_bitmap_fonts(const std::string& dvi, int dpi, std::vector<std::string> options = {}) {
    int resident = convert("res", true, corpus + "/" + dvi, dpi, options);
    int bitmap = convert("pk", false, corpus + "/" + dvi, dpi, options);
    ASSERT_GT(bitmap, 0);
    ASSERT_EQ(resident, bitmap);
    std::string ps = dir.read("res.ps");
    EXPECT_NE(ps.find(" rf"), std::string::npos);
    EXPECT_EQ(dir.read("pk.ps").find(" rf"), std::string::npos);
    for (int p = 1; p <= bitmap; p++) {
      std::string n = std::to_string(p);
      expect_same_glyphs(page("pk" + n + ".pbm"), page("res" + n + ".pbm"),
                         dvi + " page " + n + " at " + std::to_string(dpi) + " dpi");
    }
  }
  void write_configuration(const std::string& main_map, const std::string& config_lines) const {
    dir.write("conf/config.ps", "m 8000000\n" + config_lines);
    dir.write("conf/psfonts.map", main_map);
    dir.write("noconf/config.ps", "");
    dir.write("noconf/psfonts.map", "");  // none of the machine's maps
  }
  std::string map_file(const std::string& name) const { return testkit::read_file(fonts + "/type1/" + name); }

  kolmotest::ScratchDir dir;
  std::string pk_first;  // PK files looked for before the shared ones ("dir;")
};

TEST_F(ResidentRender, LatinModernFromTheLmEcMap) {
  write_configuration(map_file("lm-ec.map"), "");
  for (int dpi : {300, 600}) compare_with_bitmap_fonts("lmodern.dvi", dpi);
  // Magnified: the size given to rf grows with the magnification.
  compare_with_bitmap_fonts("lmodern.dvi", 300, {"-x", "1200"});
  // Turned: the glyphs turn with the page.
  compare_with_bitmap_fonts("lmodern.dvi", 300, {"-t", "landscape"});
  // Each download file is sent once, in line order; the first file of a
  // line is bracketed as the font (here the encoding file, which defines
  // the vector that the line's instructions name).
  std::string ps = dir.read("res.ps");
  size_t font = ps.find("%%BeginFont: LMRoman10-Regular\n"), vector = ps.find("/enclmec[");
  EXPECT_LT(font, vector);
  EXPECT_EQ(ps.find("%%End", font), ps.find("%%EndFont\n", font));
  EXPECT_LT(vector, ps.find("%%EndFont\n", font));
  EXPECT_LT(vector, ps.find("%%BeginProcSet: lmr10.pfb\n"));
  for (const char* name : {"LMRoman10-Regular", "LMRoman10-Bold", "LMRoman10-Italic", "LMMono10-Regular"}) {
    std::string first_line = std::string("%!PS-AdobeFont-1.0: ") + name + " ";
    size_t at = ps.find(first_line);
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_EQ(ps.find(first_line, at + 1), std::string::npos) << name;
  }
  EXPECT_EQ(ps.find("/enclmec", ps.find("/enclmec") + 1), std::string::npos);
}

TEST_F(ResidentRender, TexGyreFromMapsReadInAddition) {
  // The main map holds Pagella; the other three come from "p +" lines.
  write_configuration(map_file("qpl-ec.map"), "p +qtm-ec.map\np +qhv-ec.map\np +qcr-ec.map\n");
  for (const char* m : {"qtm-ec.map", "qhv-ec.map", "qcr-ec.map"}) dir.write(std::string("conf/") + m, map_file(m));
  for (int dpi : {300, 600}) compare_with_bitmap_fonts("texgyre.dvi", dpi);
  std::string ps = dir.read("res.ps");
  for (char& ch : ps)
    if (ch == '\n') ch = ' ';
  for (const char* name : {"TeXGyrePagella-Regular", "TeXGyreTermes-Regular", "TeXGyreHeros-Regular",
                           "TeXGyreCursor-Regular"})
    EXPECT_NE(ps.find(std::string("/") + name + " rf"), std::string::npos) << name;
}

TEST_F(ResidentRender, DviUnitsOtherThanTexs) {
  // A file in groff's units (1/57816 inch): ec-lmr10 at 10 points is 8000
  // units. The font must come out at 10 points all the same.
  testkit::DviWriter dvi;
  dvi.num = 254000;
  dvi.den = 57816;
  testkit::DviFont font;
  font.number = 1;
  font.name = "ec-lmr10";
  font.scaled_size = font.design_size = 8000;
  dvi.define_font(font, true);
  dvi.bop({1});
  dvi.fnt(1);
  for (const char* line : {"ABCDEFGHIJKLM", "abcdefghijklm", "0123456789"}) {
    dvi.down(12000);
    dvi.push();
    for (const char* c = line; *c != '\0'; c++) {
      dvi.set_char(*c);
      dvi.right(1500);
    }
    dvi.pop();
  }
  dvi.eop();
  ASSERT_TRUE(dvi.save(dir.file("groff.dvi")));
  write_configuration("ec-lmr10 LMRoman10-Regular \"enclmec ReEncodeFont\" <lm-ec.enc <lmr10.pfb\n", "");
  ASSERT_EQ(convert("res", true, dir.file("groff.dvi"), 300), 1);
  ASSERT_EQ(convert("pk", false, dir.file("groff.dvi"), 300), 1);
  expect_same_glyphs(page("pk1.pbm"), page("res1.pbm"), "groff units");
}

#ifdef KOLMO_MKPK
TEST_F(ResidentRender, GroffDocument) {
  // A document that groff typeset (its unit 1/57816 inch), its Computer
  // Modern roman at 5.6 to 16 points printed as Latin Modern through the
  // OT1 encoding of lmodern; the bitmap form's cmr10 is made by kolmo-mkpk
  // from the same PFB file, so both forms draw the same glyphs.
  const std::string type1 = fonts + "/type1";
  kolmotest::Outcome mk = kolmotest::run_program(
      dir.path(), KOLMO_MKPK,
      {"-q", "--tfm", fonts + "/tfm/cmr10.tfm", "--font", type1 + "/lmr10.pfb", "--enc", type1 + "/lm-rm.enc",
       "-o", dir.file("cmr10.300pk"), "cmr10", "300"},
      {{"HOME", dir.path()}});
  ASSERT_EQ(mk.exit_code, 0) << mk.err;
  pk_first = dir.path() + "/%f.%dpk;";
  write_configuration("cmr10 LMRoman10-Regular \"enclmrm ReEncodeFont\" <lm-rm.enc <lmr10.pfb\n", "");
  // At 300 dpi: at 600 the larger glyphs of Ghostscript's and FreeType's
  // rasterizers of the same outline can differ by two pixels at an edge.
  compare_with_bitmap_fonts("ms.dvi", 300, {"-pp", "1-2"});
  // The sizes given to rf are those a TeX file's fonts of the same point
  // sizes get (points at 72 to the inch, as rf takes them): 10 and 16
  // points at 300 dpi.
  std::string ps = dir.read("res.ps");
  for (char& ch : ps)
    if (ch == '\n') ch = ' ';
  for (const char* size : {" 41.666672 /LMRoman10-Regular rf", " 66.666672 /LMRoman10-Regular rf"})
    EXPECT_NE(ps.find(size), std::string::npos) << size;
}
#endif

TEST_F(ResidentRender, PixelsTallerThanWide) {
  // At 300 by 600 dpi the glyphs of the 300 dpi rasters stand twice as many
  // pixels high.
  write_configuration("ec-lmr10 LMRoman10-Regular \"enclmec ReEncodeFont\" <lm-ec.enc <lmr10.pfb\n", "");
  ASSERT_EQ(convert("tall", true, corpus + "/lmodern.dvi", 300, {"-Y", "600", "-pp", "2"}, 600), 1);
  Leaning leaning;
  leaning.fonts = {"ec-lmr10"};
  leaning.d = 2;
  Bitmap expected;
  std::string err;
  ASSERT_TRUE(draw_leaning_page(corpus + "/lmodern.dvi", fonts + "/pk", 300, 2, leaning, expected, err, 600))
      << err;
  expect_same_glyphs(expected, page("tall1.pbm"), "300x600 dpi");
}

TEST_F(ResidentRender, SlantedAndExtendedFonts) {
  struct Case {
    const char* instructions;
    double a, c;  // x' = a x + c u
  };
  const Case cases[] = {
      {"enclmec ReEncodeFont .25 SlantFont", 1, 0.25},
      {"enclmec ReEncodeFont 1.2 ExtendFont", 1.2, 0},
      {".2 SlantFont enclmec ReEncodeFont 0.8 ExtendFont", 0.8, 0.16},
      {"1.25 ExtendFont -.2 SlantFont enclmec ReEncodeFont", 1.25, -0.2},
  };
  // At 600 dpi, where the thinnest strokes of the slanted rasters are
  // still whole pixels wide.
  const int dpi = 600;
  for (const Case& c : cases) {
    // Page 2 of the document is every code of ec-lmr10 in a spaced grid.
    write_configuration(std::string("ec-lmr10 LMRoman10-Regular \"") + c.instructions +
                            "\" <lm-ec.enc <lmr10.pfb\n",
                        "");
    ASSERT_EQ(convert("lean", true, corpus + "/lmodern.dvi", dpi, {"-pp", "2"}), 1) << c.instructions;
    Leaning leaning;
    leaning.fonts = {"ec-lmr10"};
    leaning.a = c.a;
    leaning.c = c.c;
    Bitmap expected;
    std::string err;
    ASSERT_TRUE(draw_leaning_page(corpus + "/lmodern.dvi", fonts + "/pk", dpi, 2, leaning, expected, err)) << err;
    expect_same_glyphs(expected, page("lean1.pbm"), c.instructions);
  }
}

}  // namespace
