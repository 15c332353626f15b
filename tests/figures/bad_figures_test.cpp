// Bad figure specials and figure files: each gives its message, and the
// output is complete (its closing lines written) and, unless the message
// was fatal, prints without a PostScript error, the text after the figure
// still on the page.
#include <gtest/gtest.h>

#include <string>

#include "figure_support.h"

using namespace e2e;
using namespace figures;
using testkit::DviFont;
using testkit::DviWriter;

namespace {

struct BadFigure {
  const char* name;
  std::string file;     // written as fig.eps (none when empty)
  std::string special;  // the special's text
  // Looked for as a substring, so it may stop short of the full line, as the filter case does.
  std::string message;  // a line of kolmo's messages
  int exit_code;
};

// Must stay ahead of kBadFigures, which is built from it: globals like these in one file are
// initialised in order of definition. With .eps the name has 124 characters, over the limit of 99.
const std::string long_name(120, 'x');

// The binary case gives its length, 20, because the data holds null bytes, at which a plain C
// string would end. The binary-section case announces 99999 bytes where 4 follow; that is fatal,
// and the one case with exit code 1.
const BadFigure kBadFigures[] = {
    {"missing", "", "psfile=gone.eps", "kolmo: Couldn't find figure file gone.eps; continuing", 0},
    {"long_name", "", "psfile=" + long_name + ".eps",
     "kolmo: Figure file name " + long_name + ".eps is longer than 99 characters; figure will be blank", 0},
    {"truncated", "%!PS-Adobe-3.0 EPSF-3.0\n/label { newpath 0 0 moveto 10 10 lineto stroke (cut",
     "psfile=fig.eps", "kolmo: Figure file fig.eps ends inside a string or procedure; closing it", 0},
    {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20), "psfile=fig.eps",
     "kolmo: Figure file fig.eps is not PostScript; continuing", 0},
    {"binary_section_past_the_end", "%!PS\n%%BeginBinary: 99999\nabc\n", "psfile=fig.eps",
     "kolmo: ! premature end of file in binary section", 1},
    {"no_file_named", "", "hsize=72 vsize=72", "kolmo: No \\special psfile was given; figure will be blank", 0},
    {"unknown_keyword", "%!PS\n0 0 moveto\n", "psfile=fig.eps width=3",
     "kolmo: Unknown keyword (width) in \\special will be ignored", 0},
    {"filter", "tek data", "tekfile=fig.eps", "kolmo: Windows can't do system(\"tek2ps -f ", 0},
};

class BadFigures : public ::testing::TestWithParam<BadFigure> {};

TEST_P(BadFigures, GiveTheirMessageAndACompleteOutput) {
  const BadFigure& c = GetParam();
  if (!c.file.empty()) write_file(in_scratch("fig.eps"), c.file);
  DviWriter d;
  d.bop({1});
  DviFont f;
  f.name = "cmr10";
  d.define_font(f, true);
  d.fnt(0);
  d.down(20 * 65536);
  d.special(c.special);
  for (char ch : std::string("After")) d.set_char(ch);
  d.eop();
  Converted out = convert(d, {}, font_options(scratch()));
  EXPECT_EQ(out.run.exit_code, c.exit_code) << out.run.err;
  EXPECT_NE(out.run.err.find(c.message), std::string::npos) << out.run.err;
  EXPECT_TRUE(ends_with(out.ps, kClosingLines)) << out.ps.substr(out.ps.size() > 300 ? out.ps.size() - 300 : 0);
  // After a fatal message the page is not rendered. Without gs the test ends here too and can
  // still pass, having checked the exit code, the message and the closing lines.
  if (c.exit_code != 0 || !have_program("gs")) return;
  Render r = render(out.ps_path, 300, 300);
  EXPECT_TRUE(r.ok) << r.messages;
  ASSERT_EQ(r.pages.size(), 1u);
  int x0, y0, x1, y1;
  // The figures that get this far paint nothing themselves, so any ink must be the word After.
  EXPECT_TRUE(black_box(r.pages[0], x0, y0, x1, y1)) << "the text after the figure is missing";
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadFigures, ::testing::ValuesIn(kBadFigures),
                         [](const ::testing::TestParamInfo<BadFigure>& p) { return std::string(p.param.name); });

}  // namespace
