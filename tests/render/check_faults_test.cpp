// The render check's pieces working together without kolmo: a DVI page with
// one character and one rule is drawn by the reference from a raster dump,
// and the same marks are written by hand as PostScript at the pixels worked
// out below and rendered by Ghostscript. Identical marks compare equal; a
// glyph one pixel off and a missing rule are reported with their pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "dvi_writer.h"
#include "files.h"
#include "ghostscript.h"
#include "process.h"
#include "scratch.h"

namespace {

// A scratch directory per test, and programs run without a shell (the
// shared helpers of tests/support).
std::string in_scratch(const std::string& name) {
  return testkit::test_scratch(RENDER_TEST_WORK).file(name);
}

using testkit::read_file;
using testkit::write_file;

struct Ran {
  int exit_code = -1;
  std::string out;  // standard output and error
};

Ran run(const std::string& program, const std::vector<std::string>& args) {
  testkit::RunResult r = testkit::run_program(program, args);
  return {r.exit_code, r.out + r.err};
}

bool have_gs() { return testkit::have_ghostscript(); }

// Ghostscript's pages of a hand-written page at dpi, as gs1.pbm ... in the scratch directory.
testkit::GsRender gs_pages(const std::string& ps, int dpi) {
  testkit::GsOptions o;
  o.xdpi = o.ydpi = dpi;
  o.fixed_media = true;
  o.pages = in_scratch("gs%d.pbm");
  return testkit::ghostscript(ps, o);
}

// A 5 x 7 glyph resting on the baseline (voff 6: its bottom row is the row
// of the reference point), escapement 6 pixels.
const char* kDump =
    "kolmo-mkpk-dump 1\n"
    "font synth dpi 300 designsize 10485760 checksum 0\n"
    "char 65 w 5 h 7 hoff 0 voff 6 dx 6 tfmwidth 151557\n"
    "11111\n10001\n10001\n11111\n10001\n10001\n10001\n"
    "end\n";
const char* kGlyphHex = "F8 88 88 F8 88 88 88";

// At 300 dpi with TeX's usual units: down and right one inch reach device
// pixel (300, 300) after the one-inch origin, so (600, 600). The glyph's top
// left is (600 - 0, 600 - 6); the rule 2pt x 10pt (9 x 42 pixels, rounded
// up) starts after the 6-pixel escapement at column 606 and ends on row 600.
struct Marks {
  int glyph_x = 600, glyph_y = 594;
  bool rule = true;
};
const int kRuleX = 606, kRuleTop = 559, kRuleW = 9, kRuleH = 42;

std::string page_ps(const Marks& m) {
  std::string ps =
      "%!PS\n0 792 translate 72 300 div dup neg scale\n";  // pixels from the top left, y down
  if (m.rule)  // inset: Ghostscript paints every pixel a fill touches
    ps += std::to_string(kRuleX) + ".1 " + std::to_string(kRuleTop) + ".1 " +
          std::to_string(kRuleW - 1) + ".8 " + std::to_string(kRuleH - 1) + ".8 rectfill\n";
  ps += "gsave " + std::to_string(m.glyph_x) + " " + std::to_string(m.glyph_y) +
        " translate 5 7 true [1 0 0 1 0 0] {<" + kGlyphHex + ">} imagemask grestore\n";
  return ps + "showpage\n";
}

void write_fixture() {
  testkit::DviWriter d;
  d.define_font({0, "synth", "", 0, 655360, 655360});
  d.bop({1});
  d.fnt_def(0);
  d.fnt(0);
  d.down(4736286);
  d.right(4736286);
  d.set_char(65);
  d.set_rule(655360, 131072);
  d.eop();
  ASSERT_TRUE(d.save(in_scratch("page.dvi")));
  std::filesystem::create_directories(in_scratch("dumps/300dpi"));
  ASSERT_TRUE(write_file(in_scratch("dumps/300dpi/synth.300dump"), kDump));
}

struct Case {
  const char* name;
  Marks marks;
  int exit_code;      // of kolmo-pbmdiff
  long differing;     // -1: some, not counted here
};

TEST(RenderCheck, ComparesGhostscriptWithTheReference) {
  if (!have_gs()) GTEST_SKIP() << "gs is not installed";
  write_fixture();
  Ran ref = run(KOLMO_REFERENCE, {"--dumps", in_scratch("dumps"), "-o",
                                                  in_scratch("ref%d.pbm"),
                                                  in_scratch("page.dvi")});
  ASSERT_EQ(ref.exit_code, 0) << ref.out;
  const Case cases[] = {
      {"identical", {}, 0, 0},
      {"glyph one pixel right", {601, 594, true}, 1, -1},
      {"glyph one pixel up", {600, 593, true}, 1, -1},
      {"rule missing", {600, 594, false}, 1, long(kRuleW) * kRuleH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ps = in_scratch("hand.ps");
    ASSERT_TRUE(write_file(ps, page_ps(c.marks)));
    testkit::GsRender g = gs_pages(ps, 300);
    ASSERT_EQ(g.run.exit_code, 0) << g.messages;
    std::string diff = in_scratch("diff.ppm");
    std::remove(diff.c_str());
    Ran cmp = run(KOLMO_PBMDIFF, {"--diff", diff, in_scratch("gs1.pbm"),
                                                  in_scratch("ref1.pbm")});
    EXPECT_EQ(cmp.exit_code, c.exit_code) << cmp.out;
    long count = std::strtol(cmp.out.c_str(), nullptr, 10);
    if (c.differing >= 0) EXPECT_EQ(count, c.differing) << cmp.out;
    else EXPECT_GT(count, 0) << cmp.out;
    EXPECT_EQ(std::filesystem::exists(diff), c.exit_code != 0);
  }
}

// A last-resort size: wanted at 600 dpi, only the 300 dpi raster on offer.
// The raster is drawn twice its size about its reference point, the lower
// left corner of the pixel at (hoff, voff), so it still rests on the
// baseline: with the origin and the moves at (1200, 1200), the reference
// point is the corner (1200, 1201) and the glyph covers rows 1187 .. 1200.
// The escapement 6 becomes 12; the rule, 17 x 84 pixels at 600 dpi, starts
// at column 1212 and also ends on row 1200.
TEST(RenderCheck, ScaledRasterRestsOnTheBaseline) {
  if (!have_gs()) GTEST_SKIP() << "gs is not installed";
  write_fixture();
  Ran ref = run(
      KOLMO_REFERENCE, {"-D", "600", "--last-resort", "300", "--dumps", in_scratch("dumps"),
                        "-o", in_scratch("ref%d.pbm"), in_scratch("page.dvi")});
  ASSERT_EQ(ref.exit_code, 0) << ref.out;
  std::string ps = in_scratch("hand.ps");
  ASSERT_TRUE(write_file(
      ps, std::string("%!PS\n0 792 translate 72 600 div dup neg scale\n"
                      "1212.1 1117.1 16.8 83.8 rectfill\n"
                      "gsave 1200 1187 translate 2 2 scale 5 7 true [1 0 0 1 0 0] {<") +
              kGlyphHex + ">} imagemask grestore\nshowpage\n"));
  testkit::GsRender g = gs_pages(ps, 600);
  ASSERT_EQ(g.run.exit_code, 0) << g.messages;
  Ran cmp =
      run(KOLMO_PBMDIFF, {in_scratch("gs1.pbm"), in_scratch("ref1.pbm")});
  EXPECT_EQ(cmp.exit_code, 0) << cmp.out;
}

// The section check on hand-written output: two sections (cmr10 65 66 and
// cmbx10 49 on page 1; cmr10 66 on page 2) downloaded as set pass; a
// character left over from the first section, one missing, a font of the
// section downloaded in a page's stead, another layout of pages, or a
// section not bracketed by bos and eos fail.
TEST(SectionCheck, DownloadsAgainstTheCharactersSet) {
  const std::string listing = "page 1\ncmbx10 655360 49\ncmr10 655360 65 66\npage 7\ncmr10 655360 66\n";
  const std::string header =
      "%!PS\n%%BeginProcSet: tex.pro\n/I { 1 D } def\n%%EndProcSet\n%%EndSetup\n";
  auto section = [](const std::string& fonts, int page) {
    return "%KOLMOBeginSection\nTeXDict begin\n1 2 1000 300 300 (a (b).dvi) @start bos " +
           fonts + "\n%KOLMOSectionPage: " + std::to_string(page) + "\n1 0 bop Fa(A)p eop\n" +
           "%KOLMOSectionTrailer\neos end\n%KOLMOEndSection\n";
  };
  const std::string first = "/Fa 2 67 df<00>65 D<00>I E /Fb 1 50 600 300 dfs[<00>1 1 128 128 3 49 D E";
  const struct {
    const char* what;
    std::string ps;
    std::string layout;
    int exit_code;
  } cases[] = {
      {"as set", header + section(first, 1) + section("/Fa 1 67 df<00>66 D E", 2), "1 1", 0},
      {"as set, no layout asked", header + section(first, 1) + section("/Fa 1 67 df<00>66 D E", 2),
       "", 0},
      {"a character of the first section again",
       header + section(first, 1) + section("/Fa 2 67 df<00>65 D<00>I E", 2), "1 1", 1},
      {"a character missing", header + section("/Fa 1 67 df<00>65 D E /Fb 1 50 df<00>49 D E", 1) +
                                  section("/Fa 1 67 df<00>66 D E", 2), "1 1", 1},
      {"an unused font downloaded",
       header + section(first, 1) + section("/Fa 1 67 df<00>66 D E /Fb 1 50 df<00>49 D E", 2),
       "1 1", 1},
      {"another layout", header + section(first, 1) + section("/Fa 1 67 df<00>66 D E", 2), "2",
       1},
      {"a section without bos", header + section(first, 1) +
                                    std::regex_replace(section("/Fa 1 67 df<00>66 D E", 2),
                                                       std::regex(" bos "), " "),
       "1 1", 1},
      {"a section without eos", header + section(first, 1) +
                                    std::regex_replace(section("/Fa 1 67 df<00>66 D E", 2),
                                                       std::regex("eos end"), "end"),
       "1 1", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(in_scratch("out.ps"), c.ps));
    ASSERT_TRUE(write_file(in_scratch("chars.txt"), listing));
    std::vector<std::string> args{in_scratch("out.ps"), in_scratch("chars.txt")};
    if (!c.layout.empty()) args.insert(args.end(), {"--expect-sections", c.layout});
    Ran r = run(KOLMO_SECTIONCHECK, args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
  }
  // One section: the downloads follow the header files in the prologue.
  ASSERT_TRUE(write_file(in_scratch("one.ps"),
                         header + "TeXDict begin " + first +
                             " /Fc 1 67 df<00>66 D E end\n%%EndProlog\n%%Page: 1 1\n%%Page: 2 2\n"
                             "%%Trailer\n"));
  ASSERT_TRUE(write_file(in_scratch("one.txt"), "page 1\ncmbx10 655360 49\ncmr10 655360 65 66\n"
                                                "page 2\ncmr12 786432 66\n"));
  Ran one = run(KOLMO_SECTIONCHECK, {in_scratch("one.ps"), in_scratch("one.txt"), "--expect-sections", "2"});
  EXPECT_EQ(one.exit_code, 0) << one.out;
}

}  // namespace
