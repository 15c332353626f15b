// Figures land where TeX reserved their boxes: documents typeset by the TeX
// engine with graphicx (the corpus) are converted by kolmo and rendered by
// Ghostscript; the expectation is the same page converted with its
// specials taken out, with every figure drawn over it by Ghostscript on its
// own, placed by this test from the DVI position, the special's keywords and
// the "ps:" transformations around it. Every ink pixel of either rendering
// lies within one pixel of ink in the other.
#include <gtest/gtest.h>

#include <string>

#include "figure_support.h"
#include "fixtures.h"

using namespace e2e;
using namespace figures;

namespace {

// One page of figure specials at absolute places (DVI units from the origin).
struct DviWriterPage {
  testkit::DviWriter dvi;
  int32_t h = 0, v = 0;
  DviWriterPage() { dvi.bop({1}); }
  void move_to(int32_t to_h, int32_t to_v) {
    dvi.right(to_h - h);
    dvi.down(to_v - v);
    h = to_h;
    v = to_v;
  }
  std::vector<uint8_t> finish() {
    dvi.eop();
    return dvi.bytes();
  }
};

}  // namespace

namespace {

struct PlacementCase {
  const char* document;
  int page;
  int dpi;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, FiguresLandInTheirBoxes) {
  E2E_NEED("gs");
  const PlacementCase& c = GetParam();
  std::string figure_dir = corpus_dir + "/figures";
  std::string dvi_text = read_file(corpus_dir + "/dvi/" + c.document + ".dvi");
  std::vector<uint8_t> dvi(dvi_text.begin(), dvi_text.end());
  WalkedPage walked = walk_page(dvi, c.page - 1, c.dpi);
  ASSERT_FALSE(walked.figures.empty());
  std::string dpi = std::to_string(c.dpi);
  std::string pages = std::to_string(c.page);

  Converted with = convert_bytes(dvi, {"-D", dpi, "-p", "=" + pages, "-n", "1"}, font_options(figure_dir));
  ASSERT_EQ(with.run.exit_code, 0) << with.run.err;
  EXPECT_EQ(with.run.err.find("Couldn't find"), std::string::npos) << with.run.err;
  write_file(in_scratch("with.ps"), with.ps);
  Converted without = convert_bytes(walked.without_specials, {"-D", dpi, "-p", "=" + pages, "-n", "1"},
                                    font_options(figure_dir));
  ASSERT_EQ(without.run.exit_code, 0) << without.run.err;
  write_file(in_scratch("without.ps"), without.ps);
  write_file(in_scratch("figures.ps"), expected_figures_ps(walked.figures, c.dpi, figure_dir));

  Render got = render(in_scratch("with.ps"), c.dpi, c.dpi);
  Render text = render(in_scratch("without.ps"), c.dpi, c.dpi);
  Render drawn = render(in_scratch("figures.ps"), c.dpi, c.dpi);
  ASSERT_TRUE(got.ok && text.ok && drawn.ok) << got.messages << text.messages << drawn.messages;
  ASSERT_EQ(got.pages.size(), 1u);
  ASSERT_EQ(text.pages.size(), 1u);
  ASSERT_EQ(drawn.pages.size(), 1u);
  Bitmap expected = ink_of_both(text.pages[0], drawn.pages[0]);
  EXPECT_NE(got.pages[0], text.pages[0]) << "no figure was drawn";
  EXPECT_EQ(compare_within_a_pixel(got.pages[0], expected), "");
}

// The first page of graphics.dvi turns text as well, which the expectation
// does not draw; its figures are of the kinds figures.dvi holds.
const PlacementCase kCases[] = {
    {"figures", 1, 300}, {"figures", 1, 600}, {"graphics", 2, 300}, {"graphics", 2, 600},
};

INSTANTIATE_TEST_SUITE_P(Corpus, Placement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& p) {
                           return std::string(p.param.document) + "_page" +
                                  std::to_string(p.param.page) + "_" +
                                  std::to_string(p.param.dpi) + "dpi";
                         });

}  // namespace

namespace {

// The keywords graphicx does not write: offsets, percentage scales, a turn,
// clipping to hsize by vsize, and a bounding box with only rhi.
TEST(Keywords, OffsetsScalesTurnsAndClipping) {
  E2E_NEED("gs");
  const char* const specials[] = {
      "psfile=box.eps hoffset=20 voffset=-10 hscale=50 vscale=150",
      "psfile=box.eps angle=30 hscale=50 vscale=100",
      "psfile=box.eps hsize=60 vsize=30 clip",
      "psfile=box.eps llx=20 lly=10 urx=80 ury=40 rhi=600 angle=-20 clip",
      "psfile=box.eps llx=0 lly=0 urx=100 ury=50 rwi=500 rhi=250 hoffset=-30",
  };
  std::string figure_dir = corpus_dir + "/figures";
  for (int dpi : {300, 600}) {
    DviWriterPage page;
    for (int i = 0; i < 5; i++) {
      page.move_to(inches(0.5 + (i % 2) * 2.5), inches(1 + i * 1.6));
      page.dvi.special(specials[i]);
    }
    std::vector<uint8_t> dvi = page.finish();
    WalkedPage walked = walk_page(dvi, 0, dpi);
    ASSERT_EQ(walked.figures.size(), 5u);
    Converted c = convert_bytes(dvi, {"-D", std::to_string(dpi)}, font_options(figure_dir));
    ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
    write_file(in_scratch("figures.ps"), expected_figures_ps(walked.figures, dpi, figure_dir));
    Render got = render(c.ps_path, dpi, dpi);
    Render want = render(in_scratch("figures.ps"), dpi, dpi);
    ASSERT_TRUE(got.ok && want.ok) << got.messages << want.messages;
    ASSERT_EQ(got.pages.size(), 1u);
    ASSERT_EQ(want.pages.size(), 1u);
    EXPECT_EQ(compare_within_a_pixel(got.pages[0], want.pages[0]), "") << dpi << " dpi";
  }
}

}  // namespace
