// The page sequencer: section framing, page copies, repeats, reverse order
// and the console progress.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "output/document.h"
#include "dvi/sections.h"
#include "dvi/sequence.h"
#include "fixture.h"
#include "fonts/pk.h"

namespace {

using dvitest::plain_pages;
using dvitest::postscript;
using dvitest::sections_progress;

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dvitest::reset_run();
    document_job.dvi_full_name = "docs/doc.dvi";
  }
};

// Positions of `needle` in `text`, in order.
std::vector<size_t> find_all(const std::string& text, const std::string& needle) {
  std::vector<size_t> at;
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1))
    at.push_back(p);
  return at;
}

TEST_F(SequenceTest, PageCopiesRepeatEachPageInPlace) {
  dvitest::open_dvi(plain_pages({1, 2}));
  settings.page_copies = 3;
  EXPECT_EQ(sections_progress(), "[1..] [2..] ");
  std::string ps = postscript();
  std::vector<size_t> pages;
  for (const char* c : {"%%Page: 1 1\n", "%%Page: 1 2\n", "%%Page: 1 3\n", "%%Page: 2 4\n",
                        "%%Page: 2 5\n", "%%Page: 2 6\n"})
    pages.push_back(ps.find(c));
  for (size_t i = 0; i < pages.size(); i++) {
    ASSERT_NE(pages[i], std::string::npos) << i << "\n" << ps;
    if (i > 0) {
      EXPECT_LT(pages[i - 1], pages[i]);
    }
  }
}

TEST_F(SequenceTest, QuietShowsNoProgress) {
  dvitest::open_dvi(plain_pages({1, 2}));
  settings.page_copies = 3;
  build_sections();
  ::testing::internal::CaptureStderr();
  output_section(dvi_job.section_list, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(SequenceTest, SectionRepeatsRunThePagesAgainWithFontsDownloadedOnce) {
  dvitest::open_dvi(plain_pages({1, 2}));
  run.section_repeats = 2;
  EXPECT_EQ(sections_progress(), "[1] [2] [1] [2] ");
  EXPECT_EQ(find_all(postscript(), "@start").size(), 1u);
}

TEST_F(SequenceTest, SingleSectionFraming) {
  dvitest::open_dvi(plain_pages({1}));
  sections_progress();
  std::string ps = postscript();
  EXPECT_EQ(ps.find("TeXDict begin 0 0 1000 300 300 (docs/doc.dvi) @start"), 0u) << ps;
  size_t trailer = ps.find("%%Trailer\nend");
  EXPECT_NE(trailer, std::string::npos) << ps;
  EXPECT_GT(trailer, ps.find("eop"));
  EXPECT_EQ(ps.find("bos"), std::string::npos);
}

TEST_F(SequenceTest, SectionsOfAMultiSectionFile) {
  dvitest::open_dvi(plain_pages({1, 2}));
  settings.max_section_pages = 1;
  document_job.multi_section = true;
  sections_progress();
  std::string ps = postscript();
  EXPECT_EQ(find_all(ps, "(docs/doc.dvi) @start bos").size(), 2u) << ps;
  EXPECT_EQ(find_all(ps, "%KOLMOSectionTrailer\neos end\n%KOLMOEndSection\n").size(), 2u) << ps;
  EXPECT_EQ(ps.find("%%Trailer"), std::string::npos);
}

TEST_F(SequenceTest, NoStructuredCommentsLeavesOnlyTheWords) {
  dvitest::open_dvi(plain_pages({1, 2}));
  settings.max_section_pages = 1;
  settings.no_structured_comments = true;
  document_job.multi_section = true;
  sections_progress();
  std::string ps = postscript();
  EXPECT_EQ(ps.find("%KOLMO"), std::string::npos) << ps;
  EXPECT_EQ(find_all(ps, "eos end").size(), 2u) << ps;
}

TEST_F(SequenceTest, TitleIsCutTo99Characters) {
  std::string name = "/" + std::string(120, 'x');
  document_job.dvi_full_name = name.c_str();
  dvitest::open_dvi(plain_pages({1}));
  sections_progress();
  // The word is longer than a line, so it stands on a line of its own.
  EXPECT_NE(postscript().find("\n(" + name.substr(0, 99) + ")\n@start"), std::string::npos)
      << postscript();
}

TEST_F(SequenceTest, TitleEscapesWhatWouldEndTheString) {
  struct Case {
    const char* name;
    const char* word;
  } cases[] = {
      {"/a(b)c.dvi", "(/a\\(b\\)c.dvi)"},
      {"/x) pop (y.dvi", "(/x\\) pop \\(y.dvi)"},
      {"/back\\slash%.dvi", "(/back\\\\slash\\045.dvi)"},
      {"/caf\xc3\xa9.dvi", "(/caf\\303\\251.dvi)"},
  };
  for (const Case& c : cases) {
    SetUp();
    document_job.dvi_full_name = c.name;
    dvitest::open_dvi(plain_pages({1}));
    sections_progress();
    std::string ps = postscript();
    EXPECT_TRUE(ps.find(std::string(c.word) + " @start") != std::string::npos ||
                ps.find(std::string(c.word) + "\n@start") != std::string::npos)
        << c.name << "\n" << ps;
  }
}

TEST_F(SequenceTest, EscapedTitleStaysWithin99Characters) {
  std::string name = "/" + std::string(97, 'x') + "()";
  document_job.dvi_full_name = name.c_str();
  dvitest::open_dvi(plain_pages({1}));
  sections_progress();
  // "\\(" would make 100 characters, so the escape is left out whole.
  EXPECT_NE(postscript().find("(/" + std::string(97, 'x') + ")"), std::string::npos)
      << postscript();
}

TEST_F(SequenceTest, ProgressWidths) {
  struct Case {
    int32_t page, copies;
    int width;
  };
  const Case cases[] = {
      {-3, 1, 2}, {12, 2, 3}, {0, 1, 1}, {9999, 1, 4},
      {65537, 1, 1}, {99999, 1, 6},  // counted on the low 16 bits: 1 and -31073
      {-32768, 1, 6}, {7, 25, 1}, {7, 19, 19},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress_width(c.page, c.copies), c.width) << c.page << " " << c.copies;
}

TEST_F(SequenceTest, ProgressWrapsBeforeColumn76) {
  std::vector<int32_t> pages(30, 100);
  dvitest::open_dvi(plain_pages(pages));
  std::string progress = sections_progress();
  size_t newline = progress.find('\n');
  ASSERT_NE(newline, std::string::npos);
  // Each page takes "[100] ", 6 columns; the 14th would pass column 75.
  EXPECT_EQ(newline, 13u * 6);
}

// The wrap decisions at their limit: a page mark stays on the line while its
// counted width plus the column is at most 75, and each copy mark while the
// column plus 1 is. The counted width of a page already holds its copy
// marks, so a page placed at the limit has its copy marks wrap.
TEST_F(SequenceTest, ProgressWrapAtTheLimit) {
  struct Case {
    int16_t column;  // progress on the line before the page
    int32_t page;
    int32_t copies;
    std::string shown;
    int16_t column_after;
  };
  const Case cases[] = {
      {74, 1, 1, "[1] ", 78},        // 1 + 74 = 75
      {75, 1, 1, "\n[1] ", 4},       // 1 + 75 = 76
      {73, 12, 1, "[12] ", 78},
      {74, 12, 1, "\n[12] ", 5},
      {73, -3, 1, "[-3] ", 78},      // the minus sign counts
      {74, -3, 1, "\n[-3] ", 5},
      {68, 7, 3, "[7..] ", 76},      // width 3: 71, the marks reach 74
      {70, 7, 3, "[7.\n.] ", 3},     // the second mark would reach 76
      {72, 7, 3, "[7\n..] ", 4},     // width 3: 75, the column is then 76
      {73, 7, 3, "\n[7..] ", 8},
  };
  for (const Case& c : cases) {
    dvitest::reset_run();
    document_job.dvi_full_name = "docs/doc.dvi";
    dvitest::open_dvi(plain_pages({c.page}));
    settings.page_copies = c.copies;
    build_sections();
    settings.quiet = false;
    messages.progress_column = c.column;
    ::testing::internal::CaptureStderr();
    output_section(dvi_job.section_list, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.shown) << c.column << " " << c.page;
    EXPECT_EQ(messages.progress_column, c.column_after) << c.column << " " << c.page;
  }
}

TEST_F(SequenceTest, DamagedBackPointerIsRefusedInReverseOrder) {
  auto w = dvitest::writer();
  w.bop({1});
  w.eop();
  w.bop({2});
  w.eop();
  std::vector<uint8_t> bytes = w.bytes();
  // The second page's back pointer now points at itself.
  int32_t second = w.last_bop();
  for (int i = 0; i < 4; i++)
    bytes[second + 41 + i] = static_cast<uint8_t>(second >> (24 - 8 * i));
  dvitest::open_dvi(bytes);
  settings.reverse_order = true;
  build_sections();
  EXPECT_EXIT(output_section(dvi_job.section_list, 1), ::testing::ExitedWithCode(1),
              "! Bad DVI file: expected bop");
}

// Separate section files (-i): each section is framed as a file of its
// own, and the page ordinals run on from section to section.
TEST_F(SequenceTest, SeparateSectionsNumberPagesOnward) {
  dvitest::open_dvi(plain_pages({7, 8, 9}));
  settings.max_section_pages = 2;
  settings.separate_sections = true;
  EXPECT_EQ(sections_progress(), "[7] [8] |[9] ");
  std::string ps = postscript();
  EXPECT_EQ(find_all(ps, "@start").size(), 2u);
  EXPECT_EQ(find_all(ps, "%%Trailer\nend").size(), 2u);
  size_t p1 = ps.find("%%Page: 7 1\n"), p2 = ps.find("%%Page: 8 2\n"), p3 = ps.find("%%Page: 9 3\n");
  ASSERT_NE(p3, std::string::npos) << ps;
  EXPECT_LT(p1, p2);
  EXPECT_LT(p2, p3);
}

TEST_F(SequenceTest, UncollatedCopiesGoToTheSetup) {
  dvitest::open_dvi(plain_pages({1}));
  settings.uncollated_copies = 2;
  sections_progress();
  EXPECT_NE(postscript().find("2 @copies"), std::string::npos);
}

// Packets stored after a section's start begin at an even address.
TEST_F(SequenceTest, OddRasterPoolRestIsEvenedAtTheSectionStart) {
  static uint8_t block[8];
  pk.raster_pool.current = block + 1;
  pk.raster_pool.left = 7;
  dvitest::open_dvi(plain_pages({1}));
  sections_progress();
  EXPECT_EQ(pk.raster_pool.left, 6);
  EXPECT_EQ(pk.raster_pool.current, block + 2);
}

}  // namespace
