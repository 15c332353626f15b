// The figure environment as printed: a figure that leaves operands,
// dictionaries, saved graphics states, its own definitions, a colour and a
// font behind (and has no %%EOF) disturbs nothing that follows it; TeX
// fonts that a figure declares in "%*Font:" comments print in the
// characters kolmo downloads, at the sizes the figure asks for.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "figure_support.h"

using namespace e2e;
using namespace figures;
using testkit::DviFont;
using testkit::DviWriter;

namespace {

const int32_t pt = 65536;
// A PostScript point is 1/72 inch and a TeX point 1/72.27 inch, so this is 65536 * 72.27 / 72.
const double bp = 65781.76;  // DVI units of a PostScript point

// The design size stays at 10 points whatever size is asked for, so a 12 point request is the 10
// point font magnified, not another font.
DviFont cmr10(int32_t number, int32_t size) {
  DviFont f;
  f.number = number;
  f.name = "cmr10";
  f.scaled_size = size;
  f.design_size = 10 * pt;
  return f;
}

std::vector<uint8_t> bytes_of(DviWriter& d) { return d.bytes(); }

// Leaves four operands (1, 2, 3 and the name /x), two dictionaries and two saved graphics states.
// Because userdict is the dictionary on top when the procedures are defined, a, p, x and v land
// there and outlive a plain "end"; only a restore takes them away.
const char* const kMessyFigure =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n"
    "1 2 3 /x 10 dict begin userdict begin gsave gsave\n"
    "4 setlinewidth 2 setlinecap newpath 2 2 moveto 38 18 lineto stroke\n"
    "/Times-Roman findfont 30 scalefont setfont\n"
    "/a { pop pop } def /p { pop } def /x { pop } def /v { pop pop pop pop } def\n"
    "0.5 setgray [3 3] 0 setdash";

TEST(Environment, AFigureLeavesNothingBehind) {
  E2E_NEED("gs");
  write_file(in_scratch("messy.eps"), kMessyFigure);
  DviWriter d;
  // Both pages carry the same text and rule, but only the first has the figure. The font is
  // defined once, since a DVI font definition holds for the pages after it.
  for (int page = 1; page <= 2; page++) {
    d.bop({page});
    if (page == 1) d.define_font(cmr10(0, 10 * pt), true);
    d.down(20 * pt);
    d.fnt(0);
    for (char c : std::string("Before")) d.set_char(c);
    d.right(4 * pt);
    // rwi counts tenths of a PostScript point: 400 asks for a width of 40, which is the width of
    // the box, so the figure prints at its natural size.
    if (page == 1) d.special("psfile=messy.eps llx=0 lly=0 urx=40 ury=20 rwi=400");
    d.right(44 * pt);
    for (char c : std::string("after")) d.set_char(c);
    d.down(10 * pt);
    // The rule and the text around it come after the figure, so a leftover gray, font or shifted
    // position would show in them.
    d.put_rule(pt, 100 * pt);
    d.down(20 * pt);
    for (char c : std::string("Next line")) d.set_char(c);
    d.eop();
  }
  std::vector<uint8_t> dvi = bytes_of(d);
  // The resolution must be the one used for the expected figures and the renderings below, because
  // the walk gives positions in device pixels.
  WalkedPage walked = walk_page(dvi, 0, 300);
  ASSERT_EQ(walked.figures.size(), 1u);
  Converted with = convert_bytes(dvi, {}, font_options(scratch()));
  ASSERT_EQ(with.run.exit_code, 0) << with.run.err;
  write_file(in_scratch("with.ps"), with.ps);
  // The specials are overwritten in place by no-operation bytes, so this document differs from the
  // first only in lacking the figure.
  Converted without = convert_bytes(walked.without_specials, {}, font_options(scratch()));
  write_file(in_scratch("without.ps"), without.ps);
  write_file(in_scratch("figure.ps"), expected_figures_ps(walked.figures, 300, scratch()));
  Render got = render(in_scratch("with.ps"), 300, 300);
  Render text = render(in_scratch("without.ps"), 300, 300);
  Render drawn = render(in_scratch("figure.ps"), 300, 300);
  ASSERT_TRUE(got.ok && text.ok && drawn.ok) << got.messages << text.messages << drawn.messages;
  ASSERT_EQ(got.pages.size(), 2u);
  ASSERT_EQ(text.pages.size(), 2u);
  EXPECT_EQ(compare_within_a_pixel(got.pages[0], ink_of_both(text.pages[0], drawn.pages[0])), "");
  // The second page has no figure, so it must match bit for bit; the first gets a pixel of
  // tolerance because its figure was placed by separately computed arithmetic.
  EXPECT_TRUE(got.pages[1] == text.pages[1]) << "the next page differs";
}

// The figure shows "ABC" at 10 and at 12 points of cmr10; the expectation
// is a DVI page that sets the same characters where the figure puts them.
TEST(FigureFonts, TwoSizesOfCmr10PrintInTheDownloadedCharacters) {
  E2E_NEED("gs");
  write_file(in_scratch("fonts.eps"),
             "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 40\n"
             "%*Font: cmr10 10 10 41:E\n%*Font: cmr10 12 10 41:E\n%%EndComments\n"
             "/cmr10 findfont 10 scalefont setfont 0 5 moveto (ABC) show\n"
             "/cmr10 findfont 12 scalefont setfont 0 25 moveto (ABC) show\n");
  // Both documents start from this point, so the figure's origin and the reference text's origin
  // coincide.
  const int32_t at_h = 100 * pt, at_v = 100 * pt;
  DviWriter fig;
  fig.bop({1});
  fig.right(at_h);
  fig.down(at_v);
  fig.special("psfile=fonts.eps");
  fig.eop();
  Converted with = convert(fig, {}, font_options(scratch()));
  ASSERT_EQ(with.run.exit_code, 0) << with.run.err;
  EXPECT_NE(with.ps.find("%%BeginProcSet: finclude.pro"), std::string::npos);
  std::smatch m;
  // Either size may come first, but both must be in one fstore call, with a count of 2 for the two
  // size and font pairs.
  std::regex fstore("/cmr10\\s1[02]\\s/F[a-z]\\s1[02]\\s/F[a-z]\\s2\\sfstore");
  EXPECT_TRUE(std::regex_search(with.ps, m, fstore)) << with.ps.substr(0, 3000);
  EXPECT_LT(with.ps.find("fstore"), with.ps.find("%%EndProlog"));
  write_file(in_scratch("with.ps"), with.ps);

  DviWriter text;
  text.bop({1});
  // scalefont works in PostScript points, so the reference font is sized with bp: 10 * 65781.76 is
  // cut to 657817 units. Using pt would make the characters about 0.4 percent too small.
  text.define_font(cmr10(0, static_cast<int32_t>(10 * bp)), true);
  text.define_font(cmr10(1, static_cast<int32_t>(12 * bp)), true);
  text.right(at_h);
  text.down(at_v);
  // The pop brings back the origin, so the second string starts at the same left edge and its 25
  // points are measured from the origin, not from the first baseline. DVI counts down as positive,
  // hence the negative moves for "0 5 moveto" and "0 25 moveto".
  text.push();
  text.down(static_cast<int32_t>(-5 * bp));
  text.fnt(0);
  for (char c : std::string("ABC")) text.set_char(c);
  text.pop();
  text.down(static_cast<int32_t>(-25 * bp));
  text.fnt(1);
  for (char c : std::string("ABC")) text.set_char(c);
  text.eop();
  Converted expected = convert(text, {}, font_options(scratch()));
  ASSERT_EQ(expected.run.exit_code, 0) << expected.run.err;
  write_file(in_scratch("expected.ps"), expected.ps);

  // With -a the figure's characters are downloaded all the same.
  Converted conserving = convert(fig, {"-a"}, font_options(scratch()));
  ASSERT_EQ(conserving.run.exit_code, 0) << conserving.run.err;
  write_file(in_scratch("conserving.ps"), conserving.ps);

  for (int dpi : {300}) {
    Render with_a = render(in_scratch("conserving.ps"), dpi, dpi);
    Render got = render(in_scratch("with.ps"), dpi, dpi);
    Render want = render(in_scratch("expected.ps"), dpi, dpi);
    ASSERT_TRUE(got.ok && want.ok) << got.messages << want.messages;
    ASSERT_EQ(got.pages.size(), 1u);
    ASSERT_EQ(want.pages.size(), 1u);
    int x0, y0, x1, y1;
    // Two blank pages would pass the comparison below, so ink is demanded first.
    EXPECT_TRUE(black_box(got.pages[0], x0, y0, x1, y1)) << "the figure's text is missing";
    EXPECT_EQ(compare_within_a_pixel(got.pages[0], want.pages[0]), "");
    ASSERT_TRUE(with_a.ok) << with_a.messages;
    ASSERT_EQ(with_a.pages.size(), 1u);
    EXPECT_TRUE(with_a.pages[0] == got.pages[0]) << "with -a the figure's text differs";
  }
}

}  // namespace
