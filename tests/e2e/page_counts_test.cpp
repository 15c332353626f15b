// Page counts past the 16-bit range: documents of tens of thousands of
// pages, or fewer pages with many copies, keep every page and say how many
// in %%Pages:; the default page limit does not cut a document silently.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// n pages numbered 1 to n; with a font, each page sets one character of
// the font "kt" (written by write_font).
DviWriter numbered_pages(int n, bool with_char) {
  DviWriter d;
  if (with_char) d.define_font({0, "kt", "", 0, 655360, 655360}, true);
  for (int i = 1; i <= n; ++i) {
    d.bop({i});
    if (with_char) {
      d.fnt(0);
      d.set_char('a');
    }
    d.eop();
  }
  return d;
}

bool write_font() {
  testkit::PkFont f;
  f.chars.push_back(testkit::box_char('a', 6, 8, 10));
  return testkit::save_pk(in_scratch("kt.300pk"), f);
}

RunOptions font_path() {
  RunOptions o;
  o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  return o;
}

size_t occurrences(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) n++;
  return n;
}

// Every page of the file is there, with its %%Page: comment, its ordinal
// counting on from 1, and its eop; %%Pages: says how many.
void expect_pages(const std::string& ps, long pages) {
  EXPECT_EQ(lines_starting(ps, "%%Pages: ").at(0), "%%Pages: " + std::to_string(pages));
  std::vector<std::string> comments = lines_starting(ps, "%%Page: ");
  ASSERT_EQ(static_cast<long>(comments.size()), pages);
  for (long i = 0; i < pages; ++i) {
    long ordinal = 0;
    ASSERT_EQ(sscanf(comments[static_cast<size_t>(i)].c_str(), "%%%%Page: %*d %ld", &ordinal), 1);
    ASSERT_EQ(ordinal, i + 1) << comments[static_cast<size_t>(i)];
  }
  EXPECT_EQ(static_cast<long>(occurrences(after_line(ps, "%%EndSetup"), "eop")), pages);
  EXPECT_TRUE(ends_with(ps, kClosingLines));
}

TEST(PageCounts, SeventyThousandPagesAllWritten) {
  ASSERT_TRUE(write_font());
  DviWriter d = numbered_pages(70000, true);
  Converted c = convert(d, {"-q"}, font_path());
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.err, "");
  expect_pages(c.ps, 70000);
  EXPECT_EQ(lines_starting(c.ps, "%%Page: ").back(), "%%Page: 70000 70000");
  EXPECT_EQ(occurrences(c.ps, "(a)p"), 70000u);
}

TEST(PageCounts, EmptyPagesPastTheSixteenBitRange) {
  DviWriter d = numbered_pages(32768, false);
  Converted c = convert(d, {"-q"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  expect_pages(c.ps, 32768);
}

// The postamble's page total is 16 bits wide; the pages are counted as
// they are met, whatever the postamble says.
TEST(PageCounts, PostambleTotalIsNotTrusted) {
  DviWriter d = numbered_pages(3, false);
  d.page_count = 1;
  Converted c = convert(d, {"-q"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  expect_pages(c.ps, 3);
}

TEST(PageCounts, CollatedCopiesPastTheSixteenBitRange) {
  DviWriter d = numbered_pages(400, false);
  Converted c = convert(d, {"-q", "-C", "100"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  expect_pages(c.ps, 40000);
}

// Page copies times collated copies over several sections.
TEST(PageCounts, CopiesOfSeveralSections) {
  DviWriter d = numbered_pages(200, false);
  Converted c = convert(d, {"-q", "-S", "100", "-C", "20", "-b", "10"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(lines_starting(c.ps, "%%Pages: ").at(0), "%%Pages: 40000");
  EXPECT_EQ(lines_starting(c.ps, "%KOLMOSectionPage: ").size(), 40000u);
  EXPECT_EQ(occurrences(after_line(c.ps, "%%EndSetup"), "eop"), 40000u);
}

// The default limit of 100000 pages: reaching it before the last page is
// said; a limit given with -n is obeyed without a word, and a document of
// exactly the limit's length ends without a warning.
TEST(PageCounts, DefaultPageLimitWarns) {
  const std::string warning =
      "kolmo: Stopped after 100000 pages, the default page limit; -n sets another\n";
  DviWriter longer = numbered_pages(100001, false);
  Converted c = convert(longer, {"-q"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.err, warning);
  expect_pages(c.ps, 100000);

  c = convert(longer, {"-q", "-n", "100000"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(lines_starting(c.ps, "%%Pages: ").at(0), "%%Pages: 100000");

  DviWriter exact = numbered_pages(100000, false);
  c = convert(exact, {"-q"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(lines_starting(c.ps, "%%Pages: ").at(0), "%%Pages: 100000");
}

}  // namespace
