// The preamble, page selection and the division into sections.
#include <gtest/gtest.h>

#include <functional>

#include "base/budget.h"
#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "output/document.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "fixture.h"
#include "fonts/records.h"

namespace {

using dvitest::plain_pages;
using dvitest::sections_progress;

// Checks which pages the options select, how the selected pages are grouped and ordered, and what
// the preamble sets up. Small files are built in memory and opened, and options are written
// straight into the global settings. The whole division is then run and judged by its progress
// text, where a bar stands before each new section, or by the resulting section list. Since
// settings and job data are global, tables of cases reset them on each round.
class SectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { dvitest::reset_run(); }
};

// Puts the range at the head of the list, so the list runs against the order of the calls. The
// flag is set along with it, as the option would need both.
void add_range(int32_t low, int32_t high) {
  auto* r = static_cast<PageRange*>(allocate(sizeof(PageRange)));
  *r = PageRange{settings.page_ranges, low, high};
  settings.page_ranges = r;
  settings.page_ranges_given = true;
}

struct SelectionCase {
  const char* what;
  // The number each page carries, in file order; numbers may repeat or be negative.
  std::vector<int32_t> counts;
  std::function<void()> options;
  const char* progress;
};

TEST_F(SectionsTest, PageSelection) {
  const std::vector<int32_t> one_to_five = {1, 2, 3, 4, 5};
  // Occurrences count from 0, so 5.1 passes the first page numbered 5 and starts at the fourth
  // page of {3, 5, 7, 5, 9}. With sections of two pages in reverse, the grouping is still done in
  // file order, {1, 2}, {3, 4}, {5}; then both the sections and the pages inside them come out
  // last first.
  const SelectionCase cases[] = {
      {"all pages", one_to_five, [] {}, "[1] [2] [3] [4] [5] "},
      {"-p 5: first page numbered 5", {3, 5, 7, 5, 9},
       [] { settings.first_page_given = true; settings.first_page = 5; },
       "[5] [7] [5] [9] "},
      {"-p 5.1: second page numbered 5", {3, 5, 7, 5, 9},
       [] { settings.first_page_given = true; settings.first_page = 5; settings.first_page_seq = 1; },
       "[5] [9] "},
      {"-p =3: third page of the file", {10, 20, 30, 40},
       [] { settings.first_page_given = true; settings.first_page = 3;
            // First and last page now mean positions in the file, so 3 picks the page numbered 30.
            settings.absolute_page_numbers = true; },
       "[30] [40] "},
      {"-p 10 -l 7: the early 7 is occurrence 0", {7, 10, 7, 8},
       [] { settings.first_page_given = true; settings.first_page = 10;
            // With no sequence given, the last page is occurrence 0 of 7, which lies before the
            // first page selected. It has gone by when output starts, so the later 7 does not end
            // the run.
            settings.last_page_given = true; settings.last_page = 7; },
       "[10] [7] [8] "},
      {"-p 10 -l 7.1 ends at the later 7", {7, 10, 7, 8},
       [] { settings.first_page_given = true; settings.first_page = 10;
            // Occurrences are counted from the start of the file, skipped pages included, which
            // makes the later 7 number 1.
            settings.last_page_given = true; settings.last_page = 7; settings.last_page_seq = 1; },
       "[10] [7] "},
      {"-l 3", one_to_five, [] { settings.last_page_given = true; settings.last_page = 3; },
       "[1] [2] [3] "},
      {"-l =2 counts pages of the file", {9, 8, 7},
       [] { settings.last_page_given = true; settings.last_page = 2;
            settings.absolute_page_numbers = true; },
       "[9] [8] "},
      {"-n 3", one_to_five, [] { settings.max_pages = 3; }, "[1] [2] [3] "},
      {"-A -pp 1:10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       [] { settings.odd_pages_only = true; add_range(1, 10); }, "[1] [3] [5] [7] [9] "},
      {"-B", one_to_five, [] { settings.even_pages_only = true; }, "[2] [4] "},
      {"-B on negative page numbers", {-1, -2, -3, -4},
       [] { settings.even_pages_only = true; }, "[-2] [-4] "},
      {"-pp 2-3,5", one_to_five, [] { add_range(2, 3); add_range(5, 5); }, "[2] [3] [5] "},
      {"-S 2", one_to_five, [] { settings.max_section_pages = 2; }, "[1] [2] |[3] [4] |[5] "},
      {"-S 2 -r: sections and pages last first", one_to_five,
       [] { settings.max_section_pages = 2; settings.reverse_order = true; },
       "[5] |[4] [3] |[2] [1] "},
      {"-r -A: skipped pages passed by their back pointers", one_to_five,
       [] { settings.reverse_order = true; settings.odd_pages_only = true; }, "[5] [3] [1] "},
      {"-r -B: the section starts at an unwanted last page", one_to_five,
       [] { settings.reverse_order = true; settings.even_pages_only = true; }, "[4] [2] "},
      {"-p 2 -n 2 -S 1", one_to_five,
       [] { settings.first_page_given = true; settings.first_page = 2; settings.max_pages = 2;
            // The page limit runs across sections: it ends the job after page 3, although each
            // section holds a single page.
            settings.max_section_pages = 1; },
       "[2] |[3] "},
  };
  for (const SelectionCase& c : cases) {
    dvitest::reset_run();
    dvitest::open_dvi(plain_pages(c.counts));
    // Options follow the reset, which would wipe them, and come before the sections are built,
    // when they are read.
    c.options();
    EXPECT_EQ(sections_progress(), c.progress) << c.what;
  }
}

TEST_F(SectionsTest, NoPagesWantedGivesNoSection) {
  dvitest::open_dvi(plain_pages({1, 2, 3}));
  // A limit of 0 means no pages at all, not an absence of limit.
  settings.max_pages = 0;
  build_sections();
  EXPECT_EQ(dvi_job.section_list, nullptr);
  EXPECT_EQ(dvi_job.total_pages, 0);
}

TEST_F(SectionsTest, ReversedSectionStartsAtItsLastPage) {
  auto w = dvitest::writer();
  std::vector<int32_t> bops;
  for (int32_t c = 1; c <= 5; c++) {
    w.bop({c});
    bops.push_back(w.last_bop());
    w.eop();
  }
  dvitest::open_dvi(w.bytes());
  settings.reverse_order = true;
  settings.max_section_pages = 2;
  build_sections();
  std::vector<int32_t> starts, counts;
  for (Section* s = dvi_job.section_list; s; s = s->next) {
    starts.push_back(s->start);
    counts.push_back(s->page_count);
  }
  // A start lies one past the bop byte. Page 5 is alone in the last section, which comes first;
  // the others begin at pages 4 and 2, whose bops have index 3 and 1.
  EXPECT_EQ(starts, (std::vector<int32_t>{bops[4] + 1, bops[3] + 1, bops[1] + 1}));
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 2}));
  EXPECT_EQ(dvi_job.total_pages, 5);
}

struct MagnificationCase {
  // -1 scales the file's magnification by the option, 1 puts the option in its place, and 0 keeps
  // the file's value. All values are in thousandths, so 2000 on 1200 gives 2400.
  int16_t mag_mode;
  int32_t option;
  int32_t in_file;
  int32_t expected;
};

TEST_F(SectionsTest, MagnificationInForce) {
  const MagnificationCase cases[] = {
      {-1, 2000, 1200, 2400},  // -y scales the file's value
      {1, 2000, 1200, 2000},   // -x replaces it
      {0, 0, 1200, 1200},
      {-1, 1500, 1001, 1502},  // rounded: (1500 * 1001 + 500) / 1000
  };
  for (const MagnificationCase& c : cases) {
    dvitest::reset_run();
    // Must be in place before the preamble is read, since that is where the magnification in force
    // is worked out.
    settings.mag_mode = c.mag_mode;
    settings.magnification = c.option;
    auto w = dvitest::writer();
    w.mag = c.in_file;
    w.preamble();
    dvitest::open_and_read_preamble(w.bytes());
    EXPECT_EQ(dvi_units.magnification, c.expected) << c.option << " " << c.in_file;
  }
}

TEST_F(SectionsTest, PreambleUnits) {
  settings.magnification = 0;
  auto w = dvitest::writer();
  w.preamble();
  dvitest::open_and_read_preamble(w.bytes());
  EXPECT_DOUBLE_EQ(dvi_units.fix_to_dvi, 1.0 / 16);
  // An inch has 72.27 points of 65536 units, which makes 4736286.72, and the resolution is 300
  // dots per inch.
  EXPECT_DOUBLE_EQ(dvi_units.dvi_to_pixels, 300 / 4736286.72);
  EXPECT_EQ(dvi_units.size_tolerance, 66);  // 0.001pt is 65.536 units
  EXPECT_STREQ(page_walk.dvi_comment, " kolmo test fixture");
}

TEST_F(SectionsTest, PreambleCommentShownWithOutputName) {
  settings.quiet = false;
  // The name has to be known before the preamble is read, because the line is printed during that
  // read.
  document_job.output_name = "out.ps";
  auto w = dvitest::writer();
  w.comment = "hello";
  w.preamble();
  ::testing::internal::CaptureStderr();
  dvitest::open_and_read_preamble(w.bytes());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "'hello' -> out.ps\n");
}

struct BadFileCase {
  const char* what;
  std::function<std::vector<uint8_t>()> bytes;
  std::function<void()> options;
  const char* message;
};

// Puts raw bytes between two sound pages, so the first page is accepted and the error arises in
// the search for the second bop.
std::vector<uint8_t> with_page_then(std::initializer_list<uint8_t> between) {
  auto w = dvitest::writer();
  w.bop({1});
  w.eop();
  w.raw(between);
  w.bop({2});
  w.eop();
  return w.bytes();
}

TEST_F(SectionsTest, BadFilesAreFatal) {
  const BadFileCase cases[] = {
      {"first byte", [] { return testkit::poked(plain_pages({1}), 0, 0); }, [] {},
       "! Bad DVI file: first byte not preamble"},
      {"id byte", [] { return testkit::poked(plain_pages({1}), 1, 3); }, [] {},
       "! Bad DVI file: id byte not 2"},
      {"command between pages", [] { return with_page_then({0}); }, [] {},
       "! Bad DVI file: expected bop"},
      {"command before the first page", [] {
         auto w = dvitest::writer();
         w.raw({DVI_PUSH});
         w.bop();
         w.eop();
         return w.bytes();
       }, [] {}, "! Bad DVI file: expected bop"},
      {"file ends before post", [] {
         auto w = dvitest::writer();
         w.bop({1});
         w.eop();
         // Without the postamble the search for the next page runs into the end of the file, which
         // is reported as such and not as a missing bop.
         w.no_postamble();
         return w.bytes();
       }, [] {}, "! unexpected eof on DVI file"},
      {"first page never met", [] { return plain_pages({1, 2}); },
       [] { settings.first_page_given = true; settings.first_page = 9; },
       "! End of document before first specified page"},
      {"too little printer memory", [] { return plain_pages({1}); }, [] { printer_memory.swmem = 31000; },
       "! Too little VM in printer"},
  };
  for (const BadFileCase& c : cases) {
    dvitest::reset_run();
    dvitest::open_dvi(c.bytes());
    c.options();
    // The fatal exit happens in a child process, so the loop can go on to the next case.
    EXPECT_EXIT(build_sections(), ::testing::ExitedWithCode(1), c.message) << c.what;
  }
}

TEST_F(SectionsTest, InPageRangesIncludesBothEnds) {
  // With no ranges listed no page is inside one; the caller has to know whether ranges were given.
  EXPECT_FALSE(in_page_ranges(1));
  add_range(-3, -1);
  add_range(10, 1000000000);
  // Being in either range is enough, and the numbers next to the ends, -4, 0 and 9, fall outside
  // both.
  for (int32_t n : {-3, -1, 10, 1000000000}) EXPECT_TRUE(in_page_ranges(n)) << n;
  for (int32_t n : {-4, 0, 9}) EXPECT_FALSE(in_page_ranges(n)) << n;
}

}  // namespace
