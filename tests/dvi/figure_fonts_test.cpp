// Fonts that included figures declare in "%*Font:" comments: the sizes they
// give, the characters their usage tables mark and charge, the VMusage
// figure, and the fstore definitions of the setup.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/budget.h"
#include "base/messages.h"
#include "config/config.h"
#include "dvi/sections.h"
#include "fixture.h"
#include "fonts/records.h"
#include "output/headers.h"
#include "specials/figure_fonts.h"

namespace {

class FigureFonts : public ::testing::Test {
 protected:
  // The preamble has to be read before font_at() is used, because figure_size_factor() depends on
  // the conversion values that it sets.
  void SetUp() override {
    dvitest::reset_run();
    dvitest::open_and_read_preamble(dvitest::writer().bytes());
    fill_hex_table();
    header_requests = HeaderRequests{};
    printer_memory.vm_left = 100000;
  }
  // A loaded record at a figure size (PostScript points), with rasters for
  // the codes 60 to 70, so that nothing is searched for.
  FontRecord* font_at(const char* name, double points, const char* area = "") {
    int32_t size = static_cast<int32_t>(points * figure_size_factor());
    FontRecord* f = create_font_record(pool_store(name), pool_store(area), 0, size, size);
    f->state = FONT_LOADED;
    // One past 70, the highest code that gets a raster below.
    f->char_limit = 71;
    for (int c = 60; c <= 70; c++) dvitest::set_blank_raster(f->chars[c], 4, 4);
    return f;
  }
  // Takes the line by value, so that parse_font_comment gets a writable buffer of its own. The
  // result is what went to stderr; an empty string means no warning.
  std::string parse(std::string line) {
    testing::internal::CaptureStderr();
    parse_font_comment(line.data());
    return testing::internal::GetCapturedStderr();
  }
  // The codes flagged CHAR_ON_PAGE, in decimal and rising order, each followed by a space: "65 66
  // ".
  static std::string marked(const FontRecord* f) {
    std::string codes;
    for (int c = 0; c < 256; c++)
      if (f->chars[c].flags & CHAR_ON_PAGE) codes += std::to_string(c) + " ";
    return codes;
  }
};

// A PostScript point is 72.27/72 TeX points, or 65781.76sp. Ten make 657817.6, and the cast drops
// the fraction.
TEST_F(FigureFonts, TenPointsInTeXUnits) {
  EXPECT_EQ(static_cast<int32_t>(10 * figure_size_factor()), 657817);
}

TEST_F(FigureFonts, UsageTablesMarkTheirCharacters) {
  struct Case {
    const char* table;
    const char* codes;
    int32_t chars;
  };
  // The hex number before the colon is the first code, and each digit after it covers four codes,
  // highest bit first. "3c:0A" starts at 60: the 0 passes over 60 to 63, and A, binary 1010, takes
  // 64 and 66. "fe:FF" has eight bits set, but only 254 and 255 exist, so two characters are
  // charged.
  const Case cases[] = {{"41:8", "65 ", 1}, {"41:F", "65 66 67 68 ", 4}, {"3c:0A", "64 66 ", 2},
                        // Codes stop at 255; without rasters nothing is marked.
                        {"fe:FF", "", 2}};
  for (const Case& c : cases) {
    // Marks and charges add up over calls, so each row needs a new run, and with it a new font
    // record.
    dvitest::reset_run();
    dvitest::open_and_read_preamble(dvitest::writer().bytes());
    figure_font_tables.figure_font_count = 0;
    FontRecord* f = font_at("cmr10", 10);
    EXPECT_EQ(parse(std::string("cmr10 10 10 ") + c.table + "\n"), "") << c.table;
    EXPECT_EQ(marked(f), c.codes) << c.table;
    EXPECT_EQ(printer_memory.page_chars, c.chars) << c.table;
    EXPECT_STREQ(f->figure_size_text, "10");
    EXPECT_EQ(f->figure_marks, 4);
    EXPECT_EQ(figure_font_tables.figure_font_count, 1);
    EXPECT_TRUE(header_requests.finclude_pro_needed);
  }
}

TEST_F(FigureFonts, BadLinesAreWarnings) {
  struct Case {
    const char* line;
    const char* messages;
  };
  // The expected text starts with an echo of what was refused: the rest of the table for a syntax
  // error, the font name for a bad size. A size of 0 counts as none, and an empty line is passed
  // over silently.
  const Case cases[] = {
      {"cmr10 10 10 41:G", "41:G\nkolmo: Bad syntax in included font usage table\n"},
      {"cmr10 10 10", "\nkolmo: Bad syntax in included font usage table\n"},
      {"cmr10", "cmr10\nkolmo: No scaled size for included font\n"},
      {"cmr10 0 10 41:8", "cmr10\nkolmo: No scaled size for included font\n"},
      // The size goes into the setup as a number: nothing else is taken.
      {"cmr10 10)x 10 41:8", "cmr10\nkolmo: No scaled size for included font\n"},
      {"cmr10 10 x 41:8", "cmr10\nkolmo: No design size for included font\n"},
      {"", ""},
  };
  font_at("cmr10", 10);
  for (const Case& c : cases) EXPECT_EQ(parse(c.line), c.messages) << c.line;
}

TEST_F(FigureFonts, VMusageTakesTheLarger) {
  EXPECT_EQ(parse_vm_usage(" 50000 70000\n"), 70000);
  EXPECT_EQ(parse_vm_usage(" 9000\n"), 9000);
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_vm_usage(" \n"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kolmo: Missing data in VMusage comment\n");
}

TEST_F(FigureFonts, TheScanStopsAtTheFirstLineOfCode) {
  std::string dir = testing::TempDir();
  std::string file = dir + "/fonts.eps";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The second font comment comes after "newpath"; if the scan went on, code 66 would be marked
  // too.
  fputs("%!PS-Adobe-3.0 EPSF-3.0\n%*Font: cmr10 10 10 41:8\n%%VMusage: 50000 70000\n"
        "newpath\n%*Font: cmr10 10 10 42:8\n",
        f);
  fclose(f);
  // The path is borrowed from `dir`, so it is cleared again before the string goes away.
  config.fig_path = dir.c_str();
  FontRecord* font = font_at("cmr10", 10);
  // A start other than 0 shows that the scan adds to the charge instead of replacing it.
  printer_memory.page_chars = 7;
  scan_figure_fonts("fonts.eps");
  EXPECT_EQ(marked(font), "65 ");
  // The VMusage figure is the whole charge: the character marked by "41:8" does not add one more.
  EXPECT_EQ(printer_memory.page_chars, 7 + 70000);
  scan_figure_fonts("missing.eps");
  EXPECT_EQ(printer_memory.page_chars, 7 + 70000);
  config.fig_path = nullptr;
}

TEST_F(FigureFonts, TwoSizesOfOneFontGiveOneDefinition) {
  FontRecord* ten = font_at("cmr10", 10);
  FontRecord* twelve = font_at("cmr10", 12);
  FontRecord* other = font_at("cmbx10", 10, "fonts/");
  parse("cmr10 10 10 41:8");
  parse("cmr10 12 10 41:8");
  parse("fonts/cmbx10 10 10 41:8");
  // Three comments but two entries, since both sizes of cmr10 share one.
  EXPECT_EQ(figure_font_tables.figure_font_count, 2);
  // Only fonts downloaded for the section being written are told.
  ten->figure_marks = twelve->figure_marks = other->figure_marks = 1;
  // Section font numbers 1, 2 and 3 come out as /Fa, /Fb and /Fc.
  ten->section_font_number = 1;
  twelve->section_font_number = 3;
  other->section_font_number = 2;
  emit_fstore();
  // Each definition lists its size and name pairs, then their count. The name with a slash in it
  // cannot be written as a plain /name, so it goes out as a string turned into a name by cvn.
  EXPECT_EQ(dvitest::postscript(), "/cmr10 12 /Fc 10 /Fa 2 fstore (fonts/cmbx10) cvn 10 /Fb\n1 fstore");
}

}  // namespace
