// Specials end to end: the paper and orientation they ask for reach
// Ghostscript's page device and the document's comments, and the literal
// PostScript of PDF links and bookmarks reaches ps2pdf.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

DviWriter page_with_rule(const std::vector<std::string>& specials, int32_t width, int32_t height) {
  DviWriter d;
  d.bop({1});
  for (const std::string& s : specials) d.special(s);
  d.down(inches(1));
  d.right(inches(1));
  d.set_rule(height, width);
  d.eop();
  return d;
}

Render render_at(const std::string& ps_path, int dpi) {
  testkit::GsOptions o;
  o.xdpi = o.ydpi = dpi;
  return testkit::ghostscript(ps_path, o);  // letter paper, not fixed: the file may change it
}

TEST(PaperSpecial, SetsThePageDeviceAndNamesAConfiguredPaper) {
  E2E_NEED("gs");
  struct Case {
    const char* special;
    const char* paper_comment;  // null: no such comment
    int width_px, height_px;    // at 100 dpi
  } cases[] = {
      {"papersize=210mm,297mm", "%%DocumentPaperSizes: a4", 826, 1169},
      {"papersize=148mm,210mm", "%%DocumentPaperSizes: a5", 583, 826},
      // No paper of this size: the shipped configuration's paper of any size.
      {"papersize=5in,3in", nullptr, 500, 300},
  };
  for (const Case& c : cases) {
    DviWriter d = page_with_rule({c.special}, inches(1), inches(0.5));
    RunOptions shipped;
    shipped.shipped_config = true;
    Converted k = convert(d, {"-q", "-D", "100"}, shipped);
    ASSERT_EQ(k.run.exit_code, 0) << c.special << k.run.err;
    EXPECT_EQ(k.run.err, "") << c.special;
    std::vector<std::string> comments = lines_starting(k.ps, "%%DocumentPaperSizes:");
    if (c.paper_comment != nullptr) {
      ASSERT_EQ(comments.size(), 1u) << c.special;
      EXPECT_EQ(comments[0], c.paper_comment);
    } else {
      EXPECT_TRUE(comments.empty()) << c.special;
    }
    Render r = render_at(k.ps_path, 100);
    ASSERT_TRUE(r.ok) << r.messages;
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].width, c.width_px) << c.special;
    EXPECT_EQ(r.pages[0].height, c.height_px) << c.special;
    // The rule stands an inch in from the top left corner of that paper.
    int x0, y0, x1, y1;
    ASSERT_TRUE(black_box(r.pages[0], x0, y0, x1, y1)) << c.special;
    // (A configured paper's code gives its size in whole points, a5's
    // height 595 against 595.28 asked for: the origin may be a pixel off.)
    EXPECT_EQ(x0, 200) << c.special;
    EXPECT_NEAR(y1, 200, 1) << c.special;
  }
}

TEST(PaperSpecial, LandscapeTurnsThePage) {
  E2E_NEED("gs");
  DviWriter d = page_with_rule({"landscape"}, inches(3), inches(0.2));
  RunOptions shipped;
  shipped.shipped_config = true;
  Converted k = convert(d, {"-q", "-D", "100"}, shipped);
  ASSERT_EQ(k.run.exit_code, 0) << k.run.err;
  EXPECT_NE(after_line(k.ps, "%%EndProlog").find("@landscape"), std::string::npos);
  Render r = render_at(k.ps_path, 100);
  ASSERT_TRUE(r.ok) << r.messages;
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].width, 850);  // upright letter paper
  EXPECT_EQ(r.pages[0].height, 1100);
  int x0, y0, x1, y1;
  ASSERT_TRUE(black_box(r.pages[0], x0, y0, x1, y1));
  // The wide rule runs up the paper.
  EXPECT_EQ(x1 - x0 + 1, 20);
  EXPECT_EQ(y1 - y0 + 1, 300);
}

TEST(PaperSpecial, LandscapeAndPaperSizeConflict) {
  for (bool landscape_first : {true, false}) {
    std::vector<std::string> specials = {"landscape", "papersize=3in,5in"};
    if (!landscape_first) std::swap(specials[0], specials[1]);
    DviWriter d = page_with_rule(specials, inches(1), inches(0.5));
    Converted k = convert(d, {"-q"});
    ASSERT_EQ(k.run.exit_code, 0) << k.run.err;
    EXPECT_NE(k.run.err.find("kolmo: both landscape and papersize specified:  ignoring landscape\n"),
              std::string::npos)
        << k.run.err;
    EXPECT_EQ(after_line(k.ps, "%%EndProlog").find("@landscape"), std::string::npos);
  }
}

// A link and a bookmark written the way a hyperlink package does for this
// kind of driver: "!" definitions put the link procedures into SDict, and
// "ps:SDict begin ... end" specials mark where the link starts and ends and
// give the pdfmarks. The procedures turn the current point (device pixels
// from the DVI origin, down the page) into PDF coordinates with Resolution,
// VResolution and vsize, and give the link's rectangle in default user
// space.
DviWriter linked_page() {
  DviWriter d;
  d.bop({1});
  d.special("!/pdfmark where {pop} {userdict /pdfmark /cleartomark load put} ifelse");
  d.special(
      "!SDict begin /H.S {currentpoint /H.t exch def /H.l exch def} def "
      "/H.R {currentpoint /H.b exch def /H.r exch def} def "
      "/H.pt {exch 72 mul Resolution div 72 add exch 72 mul VResolution div 72 add vsize exch sub} def "
      "/H.A {gsave matrix defaultmatrix setmatrix [/Rect [H.l H.t H.pt H.r H.b H.pt 10 add] "
      "/Border [0 0 0] /Subtype /Link /Dest /target /ANN pdfmark grestore} def end");
  d.special("ps:SDict begin [/Dest /target /View [/Fit] /DEST pdfmark end");
  d.special("ps:SDict begin [/Title (Specials chapter) /Count 0 /Dest /target /OUT pdfmark end");
  d.down(inches(2));
  d.right(inches(1));
  d.special("ps:SDict begin H.S end");
  d.set_rule(inches(0.1), inches(2));
  d.special("ps:SDict begin H.R end");
  d.special("ps:SDict begin H.A end");
  d.eop();
  return d;
}

std::vector<double> numbers_after(const std::string& text, const std::string& key) {
  std::vector<double> out;
  size_t at = text.find(key);
  if (at == std::string::npos) return out;
  const char* p = text.c_str() + at + key.size();
  while (*p == ' ' || *p == '[') p++;
  for (int i = 0; i < 4; i++) {
    char* end = nullptr;
    double v = strtod(p, &end);
    if (end == p) break;
    out.push_back(v);
    p = end;
  }
  return out;
}

TEST(PdfMarks, LinksAndBookmarksReachThePdf) {
  E2E_NEED("ps2pdf");
  DviWriter d = linked_page();
  Converted k = convert(d, {"-q"});
  ASSERT_EQ(k.run.exit_code, 0) << k.run.err;
  EXPECT_EQ(k.run.err, "");
  EXPECT_EQ(ps2pdf_messages(k.ps_path), "");
  std::string pdf = read_file(k.ps_path + ".pdf");
  EXPECT_NE(pdf.find("/Annots"), std::string::npos);
  EXPECT_NE(pdf.find("/Link"), std::string::npos);
  EXPECT_NE(pdf.find("/Outlines"), std::string::npos);
  EXPECT_NE(pdf.find("Specials chapter"), std::string::npos);
  // The rule runs from an inch to three inches right of the DVI origin, two
  // inches below it, on letter paper: its link box in points.
  std::vector<double> rect = numbers_after(pdf, "/Rect");
  ASSERT_EQ(rect.size(), 4u) << pdf.substr(0, 2000);
  const double expected[4] = {144, 576, 288, 586};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(rect[static_cast<size_t>(i)], expected[i], 0.5) << i;
  // The same file printed on a raster device says nothing either.
  Render r = render_at(k.ps_path, 100);
  EXPECT_TRUE(r.ok) << r.messages;
  EXPECT_EQ(r.messages, "");
}

}  // namespace
