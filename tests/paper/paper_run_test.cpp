// Runs with the shipped config.ps: the paper's comment lines among the
// header comments, its code in the setup, and the page Ghostscript prints
// (size, orientation, crop marks), for a page holding one rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap.h"
#include "dvi_writer.h"
#include "glyph_boxes.h"
#include "ghostscript.h"
#include "kolmo_run.h"

namespace {

constexpr int32_t inch = 4736287;  // scaled points

class PaperRun : public testing::Test {
 protected:
  void SetUp() override {
    // A rule 2in wide and 0.5in high whose lower left corner is 1in below
    // the DVI origin: on the page, 1in to 3in across and 1.5in to 2in down.
    for (int page = 1; page <= 2; page++) {
      dvi.bop({page});
      dvi.down(inch);
      dvi.set_rule(inch / 2, 2 * inch);
      dvi.eop();
    }
    ASSERT_TRUE(dvi.save(dir.file("rule.dvi")));
  }
  // Converts with the given options; the shipped configuration is found
  // along the compiled-in configuration path.
  kolmotest::Outcome convert(std::vector<std::string> options) {
    options.insert(options.begin(), "-q");
    options.insert(options.end(), {"-o", "rule.ps", "rule.dvi"});
    return kolmotest::run_kolmo(dir.path(), options, {{"HOME", dir.path()}});
  }
  // Ghostscript's page at 72 dpi (one pixel to the point).
  Bitmap render(int page = 1) {
    testkit::GsOptions o;
    o.xdpi = o.ydpi = 72;
    testkit::GsRender g = testkit::ghostscript(dir.file("rule.ps"), o);
    EXPECT_EQ(g.run.exit_code, 0) << g.messages;
    EXPECT_EQ(g.run.out.find("Error"), std::string::npos) << g.run.out;
    EXPECT_GE(g.pages.size(), static_cast<size_t>(page)) << g.messages;
    return g.pages.size() >= static_cast<size_t>(page) ? g.pages[page - 1] : Bitmap{};
  }
  // The ink box of the pixels inside [x0, x1) x [y0, y1).
  static InkBox ink(const Bitmap& b, int x0, int y0, int x1, int y1) {
    InkBox box;
    for (int y = std::max(0, y0); y < std::min(b.height, y1); y++)
      for (int x = std::max(0, x0); x < std::min(b.width, x1); x++)
        if (b.at(x, y)) box.add(x, y);
    return box;
  }
  static void expect_box(const InkBox& box, int x0, int y0, int x1, int y1, const std::string& label) {
    ASSERT_FALSE(box.empty()) << label;
    EXPECT_NEAR(box.x0, x0, 1) << label;
    EXPECT_NEAR(box.y0, y0, 1) << label;
    EXPECT_NEAR(box.x1, x1, 1) << label;
    EXPECT_NEAR(box.y1, y1, 1) << label;
  }
  std::string header_comments() {
    std::string ps = dir.read("rule.ps");
    return ps.substr(0, ps.find("%%EndComments"));
  }
  std::string setup() {
    std::string ps = dir.read("rule.ps");
    size_t at = ps.find("%%BeginSetup");
    return at == std::string::npos ? "" : ps.substr(at, ps.find("%%EndSetup") - at);
  }
  testkit::DviWriter dvi;
  kolmotest::ScratchDir dir;
};

TEST_F(PaperRun, A4) {
  kolmotest::Outcome o = convert({"-t", "a4"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  std::string comments = header_comments();
  EXPECT_NE(comments.find("%%BoundingBox: 0 0 596 842\n%%DocumentPaperSizes: a4\n"), std::string::npos)
      << comments;
  EXPECT_NE(setup().find("TeXDict begin\n%%BeginPaperSize: a4\n/setpagedevice where\n"
                         "{ pop 1 dict dup /PageSize [595 842] put setpagedevice } if\n"
                         "%%EndPaperSize\n"),
            std::string::npos)
      << setup();
  Bitmap page = render();
  EXPECT_EQ(page.width, 595);
  EXPECT_EQ(page.height, 842);
  expect_box(ink(page, 0, 0, page.width, page.height), 72, 108, 215, 143, "rule on a4");
}

TEST_F(PaperRun, LetterIsTheDefault) {
  ASSERT_EQ(convert({}).exit_code, 0);
  EXPECT_NE(header_comments().find("%%DocumentPaperSizes: Letter\n"), std::string::npos);
  Bitmap page = render();
  EXPECT_EQ(page.width, 612);
  EXPECT_EQ(page.height, 792);
}

TEST_F(PaperRun, Landscape) {
  // -t landscape, and a size that is letter turned: the page is turned a
  // quarter to the left on upright letter paper, its top along the paper's
  // left edge. The rule's page x (72..216) runs up from the paper's bottom.
  for (std::vector<std::string> options : {std::vector<std::string>{"-t", "landscape"},
                                           std::vector<std::string>{"-T", "11in,8.5in"}}) {
    kolmotest::Outcome o = convert(options);
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // The box is the paper as it stands in the printer.
    EXPECT_NE(header_comments().find("%%Orientation: Landscape\n%%BoundingBox: 0 0 612 792\n"),
              std::string::npos)
        << header_comments();
    EXPECT_NE(setup().find("@landscape"), std::string::npos);
    Bitmap page = render();
    EXPECT_EQ(page.width, 612);
    EXPECT_EQ(page.height, 792);
    expect_box(ink(page, 0, 0, page.width, page.height), 108, 792 - 216, 143, 792 - 73, options[1]);
  }
}

TEST_F(PaperRun, SizeWithoutAPaperOfItsOwn) {
  kolmotest::Outcome o = convert({"-T", "5in,7in"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.err, "");  // the shipped any-size paper takes it
  EXPECT_NE(header_comments().find("%%BoundingBox: 0 0 360 504\n"), std::string::npos);
  EXPECT_NE(setup().find("%%BeginPaperSize: Unknown\n"), std::string::npos);
  Bitmap page = render();
  EXPECT_EQ(page.width, 360);
  EXPECT_EQ(page.height, 504);
}

TEST_F(PaperRun, CropMarks) {
  kolmotest::Outcome o = convert({"-k"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(o.err.find("kolmo: warning: -k crop marks wanted, but no paper size specified; using default"),
            std::string::npos)
      << o.err;
  EXPECT_NE(dir.read("rule.ps").find("%%BeginProcSet: crop.pro\n"), std::string::npos);
  EXPECT_NE(header_comments().find("%%BoundingBox: 0 0 648 828\n"), std::string::npos);
  Bitmap page = render();
  // Letter and half an inch each way; the page a quarter inch in.
  ASSERT_EQ(page.width, 648);
  ASSERT_EQ(page.height, 828);
  expect_box(ink(page, 24, 24, 624, 804), 90, 126, 233, 161, "rule a quarter inch further in");
  // A mark along each edge at each corner of the page area (18..630 across,
  // 18..810 down), in the margin, not touching the corner itself.
  const int corners[4][2] = {{18, 18}, {630, 18}, {18, 810}, {630, 810}};
  for (const auto& c : corners) {
    std::string at = std::to_string(c[0]) + "," + std::to_string(c[1]);
    int out_x = c[0] < 300 ? -1 : 1, out_y = c[1] < 400 ? -1 : 1;
    InkBox across = ink(page, std::min(c[0], c[0] + out_x * 18), c[1] - 1, std::max(c[0], c[0] + out_x * 18) + 1,
                        c[1] + 2);
    InkBox along = ink(page, c[0] - 1, std::min(c[1], c[1] + out_y * 18), c[0] + 2,
                       std::max(c[1], c[1] + out_y * 18) + 1);
    EXPECT_FALSE(across.empty()) << at;
    EXPECT_FALSE(along.empty()) << at;
    EXPECT_TRUE(ink(page, c[0] - 2, c[1] - 2, c[0] + 3, c[1] + 3).empty()) << at;
  }
}

TEST_F(PaperRun, CropMarksInLandscape) {
  // Letter turned, half an inch larger each way, on upright paper; the
  // page a quarter inch in: the rule of the landscape test moves by 18.
  for (std::vector<std::string> options :
       {std::vector<std::string>{"-k", "-t", "landscape"}, std::vector<std::string>{"-k", "-t", "landscape", "-S", "1"}}) {
    kolmotest::Outcome o = convert(options);
    ASSERT_EQ(o.exit_code, 0) << o.err;
    std::string label = options.size() > 3 ? "sections" : "one section";
    for (int p = 1; p <= 2; p++) {
      Bitmap page = render(p);
      ASSERT_EQ(page.width, 648) << label;
      ASSERT_EQ(page.height, 828) << label;
      expect_box(ink(page, 24, 24, 624, 804), 126, 828 - 234, 161, 828 - 91, label + " page " + std::to_string(p));
      EXPECT_FALSE(ink(page, 0, 0, 20, 20).empty()) << label;  // marks of two corners
      EXPECT_FALSE(ink(page, 628, 808, 648, 828).empty()) << label;
    }
  }
}

TEST_F(PaperRun, AnySizeInAFileOfSeveralSections) {
  // One page a section: the setup comes before the first @start.
  kolmotest::Outcome o = convert({"-T", "5in,7in", "-S", "1"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  ASSERT_NE(dir.read("rule.ps").find("%KOLMOBeginSection"), std::string::npos);
  for (int p = 1; p <= 2; p++) {
    Bitmap page = render(p);
    EXPECT_EQ(page.width, 360) << p;
    EXPECT_EQ(page.height, 504) << p;
    expect_box(ink(page, 0, 0, page.width, page.height), 72, 108, 215, 143, "page " + std::to_string(p));
  }
}

TEST_F(PaperRun, UserFileReplacesTheShippedPapers) {
  dir.write("kolmo.ini", "@\n@ a4 210mm,297mm\n@+ ! %%DocumentPaperSizes: a4\n@+ %my a4 code\n");
  kolmotest::Outcome o = convert({});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(header_comments().find("%%BoundingBox: 0 0 596 842\n%%DocumentPaperSizes: a4\n"), std::string::npos)
      << header_comments();
  EXPECT_NE(setup().find("TeXDict begin\n%my a4 code\n"), std::string::npos) << setup();
  // Without the "@" line the shipped letter stays first.
  dir.write("kolmo.ini", "@ a4 210mm,297mm\n");
  o = convert({});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(header_comments().find("%%DocumentPaperSizes: Letter\n"), std::string::npos);
}

TEST_F(PaperRun, PaperWarnings) {
  struct Case {
    std::vector<std::string> options;
    const char* said;
  };
  const Case cases[] = {
      {{"-t", "nosuch"},
       "kolmo: no match for papersize\nkolmo: known papers: letter legal ledger tabloid executive a3 a4 a5 "
       "b4 b5 unknown\n"},
      {{"-t", "a4", "-T", "8in,11in"}, "kolmo: note: -t selected paper may be too large\n"},
      {{"-t", "a5", "-T", "8.5in,11in"}, "kolmo: warning: -t selected paper may be too small\n"},
  };
  for (const Case& c : cases) {
    kolmotest::Outcome o = convert(c.options);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.err, c.said) << c.options[1];
  }
}

}  // namespace
