// Page selection, order and copies, seen three ways: the page comments kolmo
// writes, the pages Ghostscript prints (each fixture page shows its file
// position as a row of marks), and downstream tools that rely on the page
// structure.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"

using namespace e2e;

namespace {

// \count0 of the fixture pages; page k (from 1) of the file shows k marks.
const std::vector<int32_t> kCounts = {-1, -2, 1, 2, 3, 4, 5, 3, 6, 7};

// One command line and the outcome expected of it. PageSelection turns pages into the expected
// page comments through kCounts, so an entry must be from 1 to kCounts.size().
struct PageCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<int> pages;  // file positions (1-based) in output order
  // Empty means "the same as pages", so a case where pages are written but nothing prints can't be
  // told apart from the ordinary one.
  std::vector<int> printed = {};  // what the printer shows, when not the same
};

// Order of collated copies: {1, 2} taken twice gives 1, 2, 1, 2.
std::vector<int> repeat(std::vector<int> v, int times) {
  std::vector<int> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), v.begin(), v.end());
  return out;
}

// Order of page copies: {1, 2} gives 1, 1, 2, 2.
std::vector<int> each_twice(std::vector<int> v) {
  std::vector<int> out;
  for (int p : v) out.insert(out.end(), {p, p});
  return out;
}

// Has to stay above kPageCases, which copies it during static initialization, and has to match the
// length of kCounts.
const std::vector<int> kAll = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<int> kAllReversed = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// Options select by \count0, the expected lists hold file positions. Count 3 stands at positions 5
// and 8, so "-p 3" starts at 5 and "-p 3.1" at 8, while "-pp 2-3,6" takes both and gives 4, 5, 8,
// 9. Occurrences count from the start of the file, even before the first page: with "-p 4"
// (position 6), "-l 3" was already met at 5 and no longer stops the run, but "-l 3.1" stops it at
// 8. Reversal comes after selection: "-r -p 3 -l 5" picks 5 to 7 and writes 7, 6, 5.
const PageCase kPageCases[] = {
    {"all", {}, kAll},
    {"first page by count", {"-p", "3"}, {5, 6, 7, 8, 9, 10}},
    {"first page second occurrence", {"-p", "3.1"}, {8, 9, 10}},
    {"first page absolute", {"-p", "=4"}, {4, 5, 6, 7, 8, 9, 10}},
    {"first page negative", {"-p", "-2"}, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {"last page", {"-l", "3"}, {1, 2, 3, 4, 5}},
    {"last page second occurrence", {"-l", "3.1"}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"last page absolute", {"-l", "=2"}, {1, 2}},
    {"last page met before the first", {"-p", "4", "-l", "3"}, {6, 7, 8, 9, 10}},
    {"last page occurrence after the first", {"-p", "4", "-l", "3.1"}, {6, 7, 8}},
    {"first and last in one argument each", {"-p2", "-l4"}, {4, 5, 6}},
    {"page list", {"-pp", "2-3,6"}, {4, 5, 8, 9}},
    {"page lists add up", {"-pp", "2:3", "-pp", "6"}, {4, 5, 8, 9}},
    {"open high end", {"-pp", "5-"}, {7, 9, 10}},
    {"open low end", {"-pp", ":1"}, {1, 2, 3}},
    {"negative range", {"-pp", "-2:-1"}, {1, 2}},
    {"negative single page", {"-pp", "-1"}, {1}},
    {"odd pages", {"-A"}, {1, 3, 5, 7, 8, 10}},
    {"even pages", {"-B"}, {2, 4, 6, 9}},
    {"odd pages in a list", {"-A", "-pp", "1:4"}, {3, 5, 8}},
    {"max pages", {"-n", "3"}, {1, 2, 3}},
    {"max pages from a first page", {"-p", "2", "-n", "2"}, {4, 5}},
    {"no pages", {"-n", "0"}, {}},
    {"reverse", {"-r"}, kAllReversed},
    {"reverse odd", {"-r", "-A"}, {10, 8, 7, 5, 3, 1}},
    {"reverse first and last", {"-r", "-p", "3", "-l", "5"}, {7, 6, 5}},
    {"page copies", {"-b", "2"}, each_twice(kAll)},
    {"collated copies", {"-C", "2"}, repeat(kAll, 2)},
    {"sections", {"-S", "3"}, kAll},
    {"sections reversed", {"-S", "3", "-r"}, kAllReversed},
    {"sections collated", {"-S", "4", "-C", "2"}, repeat(kAll, 2)},
    {"sections with page copies", {"-S", "4", "-b", "2"}, each_twice(kAll)},
    // Uncollated copies are the printer's business (@copies).
    {"uncollated copies", {"-c", "2", "-pp", "1:2"}, {3, 4}, {3, 3, 4, 4}},
};

struct PageComment {
  int32_t count0;
  int ordinal;  // 0 for section page comments, which carry none
};

// Collects the page comments in output order, whichever of the two forms they take. Other lines
// are passed over, so a malformed page comment shows up as a wrong count in the caller.
std::vector<PageComment> page_comments(const std::string& ps) {
  std::vector<PageComment> out;
  for (const std::string& l : lines_of(ps)) {
    long a = 0;
    int b = 0;
    // In a scanf format "%%" matches one percent sign: this pattern finds "%%Page:", the next one
    // "%KOLMOSectionPage:" with a single sign. "%%Pages:" fails at the "s".
    if (sscanf(l.c_str(), "%%%%Page: %ld %d", &a, &b) == 2) out.push_back({int32_t(a), b});
    else if (sscanf(l.c_str(), "%%KOLMOSectionPage: %ld", &a) == 1) out.push_back({int32_t(a), 0});
  }
  return out;
}

// gtest shows a case by its name.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageSelection : public testing::TestWithParam<PageCase> {};

// The checks on the PostScript text come first, as they need no outside program; printing and
// conversion to PDF follow.
TEST_P(PageSelection, CommentsAndPrintedPages) {
  const PageCase& pc = GetParam();
  testkit::DviWriter d = marked_pages(kCounts);
  Converted c = convert(d, pc.args);
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  ASSERT_TRUE(ends_with(c.ps, kClosingLines));

  bool sections = false;
  // Looks for "-S" as an argument of its own. A case written as "-S3" would be taken for one
  // without sections and be expected to have ordinals.
  for (const std::string& a : pc.args) sections = sections || a == "-S";
  std::vector<PageComment> comments = page_comments(c.ps);
  // Must end the test on a mismatch, since the loop indexes pc.pages by the position in comments.
  ASSERT_EQ(comments.size(), pc.pages.size());
  for (size_t i = 0; i < comments.size(); ++i) {
    // For "-p 3.1" the pages are 8, 9, 10, so the counts must be 3, 6, 7 and the ordinals 1, 2, 3:
    // ordinals follow the output, not the file.
    EXPECT_EQ(comments[i].count0, kCounts[pc.pages[i] - 1]) << "output page " << i + 1;
    EXPECT_EQ(comments[i].ordinal, sections ? 0 : int(i + 1)) << "output page " << i + 1;
  }
  // The total includes copies kolmo writes out itself (20 for "-b 2") but not those left to the
  // printer (2 for "-c 2" on two pages). Reversed output adds the order -1, as in "%%Pages: 10
  // -1".
  EXPECT_EQ(lines_starting(c.ps, "%%Pages: ").at(0),
            "%%Pages: " + std::to_string(pc.pages.size()) +
                (std::find(pc.args.begin(), pc.args.end(), "-r") != pc.args.end() ? " -1" : ""));

  E2E_NEED("gs");
  Render r = render(c.ps_path, 72, 72);
  ASSERT_TRUE(r.ok) << r.messages;
  std::vector<int> printed;
  // page_mark gets the same resolution as render above; change the two together.
  for (const Bitmap& b : r.pages) printed.push_back(page_mark(b, 72, 72));
  EXPECT_EQ(printed, pc.printed.empty() ? pc.pages : pc.printed);

  E2E_NEED("ps2pdf");
  EXPECT_EQ(ps2pdf_messages(c.ps_path), "");
}

// gtest wants unique test names of letters, digits and underscores, while the table's names hold
// spaces and commas, hence case_name.
INSTANTIATE_TEST_SUITE_P(E2E, PageSelection, testing::ValuesIn(kPageCases),
                         [](const testing::TestParamInfo<PageCase>& i) { return case_name(i.param.name); });

// Separate files: one per section, page ordinals running on across them,
// each a complete document.
TEST(PageFiles, SeparateSectionFiles) {
  testkit::DviWriter d = marked_pages(kCounts);
  // Ten pages in sections of three make four files, the last with a single page.
  Converted c = convert(d, {"-i", "-S", "3", "-o", "book.ps"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_FALSE(file_exists(in_scratch("book.ps")));
  const std::vector<std::vector<int>> files = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10}};
  // Lives outside the loop because ordinals run on: book.002 starts at 4, although its "%%Pages:"
  // line counts just its own 3 pages.
  int ordinal = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    char name[32];
    snprintf(name, sizeof name, "book.%03zu", f + 1);
    SCOPED_TRACE(name);
    std::string ps = read_file(in_scratch(name));
    // Stops here when the file is missing or empty, before the first line is asked for.
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(lines_of(ps).at(0), "%!PS-Adobe-2.0");
    EXPECT_EQ(lines_starting(ps, "%%Pages: ").at(0), "%%Pages: " + std::to_string(files[f].size()));
    EXPECT_EQ(lines_starting(ps, "%%EndProlog").size(), 1u);
    EXPECT_TRUE(ends_with(ps, kClosingLines));
    std::vector<PageComment> comments = page_comments(ps);
    ASSERT_EQ(comments.size(), files[f].size());
    for (size_t i = 0; i < comments.size(); ++i) {
      EXPECT_EQ(comments[i].count0, kCounts[files[f][i] - 1]);
      // Section files carry ordinary page comments with ordinals, unlike the sections of a single
      // file, where page_comments reports 0.
      EXPECT_EQ(comments[i].ordinal, ++ordinal);
    }
    EXPECT_NE(c.run.err.find(std::string("(-> ") + name + ") "), std::string::npos) << c.run.err;
    // A plain condition passes over the rendering alone, so without Ghostscript the remaining
    // files and the check after the loop still get their turn.
    if (e2e::have_program("gs")) {
      Render r = render(in_scratch(name), 72, 72);
      ASSERT_TRUE(r.ok) << r.messages;
      std::vector<int> printed;
      for (const Bitmap& b : r.pages) printed.push_back(page_mark(b, 72, 72));
      EXPECT_EQ(printed, files[f]);
    }
  }
  // Page 10 ends the fourth section; no empty fifth file may follow.
  EXPECT_FALSE(file_exists(in_scratch("book.005")));
}

TEST(PageFiles, SeparateFilesTakeTheDerivedName) {
  testkit::DviWriter d = marked_pages({1, 2});
  // With no -o, the section number takes the place of "ps" in the default name doc.ps.
  Converted c = convert(d, {"-i", "-S", "1"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_TRUE(file_exists(in_scratch("doc.001")));
  EXPECT_TRUE(file_exists(in_scratch("doc.002")));
  EXPECT_FALSE(file_exists(in_scratch("doc.ps")));
}

// kolmo as shipped, with its own configuration file: the pages still print
// where they belong on letter paper.
TEST(PageFiles, ShippedConfigurationPrints) {
  testkit::DviWriter d = marked_pages({1, 2, 3});
  RunOptions o;
  o.shipped_config = true;
  Converted c = convert(d, {}, o);
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
  E2E_NEED("gs");
  Render r = render(c.ps_path, 72, 72);
  ASSERT_TRUE(r.ok) << r.messages;
  std::vector<int> printed;
  for (const Bitmap& b : r.pages) printed.push_back(page_mark(b, 72, 72));
  // The extra parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(printed, (std::vector<int>{1, 2, 3}));
  E2E_NEED("ps2pdf");
  EXPECT_EQ(ps2pdf_messages(c.ps_path), "");
}

// The forms of output that options give, each printed by Ghostscript page
// for page and converted by ps2pdf without a word.
struct FormCase {
  const char* name;
  std::vector<std::string> args;
  // When false, the test checks the number of pages but not which page is which.
  bool marks_readable = true;  // the page marks sit where page_mark reads them
};

// Entries without a third value have readable marks. Magnification and landscape move the marks
// away from where page_mark looks.
const FormCase kFormCases[] = {
    {"no structured comments", {"-N"}},
    {"control-D at the end", {"-F"}},
    {"safety enclosure", {"-s"}},
    {"manual feed", {"-m"}},
    {"header comments kept", {"-K0"}},
    {"sections of one page", {"-S", "1"}},
    {"600 dpi", {"-D", "600"}},
    {"magnified", {"-x", "2000"}, false},
    {"landscape", {"-t", "landscape"}, false},
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class OutputForms : public testing::TestWithParam<FormCase> {};

TEST_P(OutputForms, GhostscriptAndPs2pdfAccept) {
  const FormCase& fc = GetParam();
  E2E_NEED("gs");
  testkit::DviWriter d = marked_pages({1, 2, 3});
  Converted c = convert(d, fc.args);
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  Render r = render(c.ps_path, 72, 72);
  ASSERT_TRUE(r.ok) << r.messages;
  // For the cases with unreadable marks this is the one check that no page was lost or added.
  ASSERT_EQ(r.pages.size(), 3u);
  if (fc.marks_readable) {
    std::vector<int> printed;
    for (const Bitmap& b : r.pages) printed.push_back(page_mark(b, 72, 72));
    EXPECT_EQ(printed, (std::vector<int>{1, 2, 3}));
  }
  E2E_NEED("ps2pdf");
  EXPECT_EQ(ps2pdf_messages(c.ps_path), "");
}

INSTANTIATE_TEST_SUITE_P(E2E, OutputForms, testing::ValuesIn(kFormCases),
                         [](const testing::TestParamInfo<FormCase>& i) { return case_name(i.param.name); });

// psselect relies on the page comments: picking page 2 of three must give
// a document that prints exactly the second page.
TEST(PageFiles, PsselectPicksTheSecondPage) {
  E2E_NEED("psselect");
  E2E_NEED("gs");
  testkit::DviWriter d = marked_pages({1, 2, 3});
  Converted c = convert(d, {});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  std::string picked = in_scratch("picked.ps");
  // psselect finds its pages through the structure comments, so the conversion above must keep
  // them: no "-N" there.
  RunResult s = run("psselect", {"-p2", c.ps_path, picked});
  ASSERT_EQ(s.exit_code, 0) << s.err;
  Render r = render(picked, 72, 72);
  ASSERT_TRUE(r.ok) << r.messages;
  // Guards the access to r.pages[0] and shows that the other two pages are gone.
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(page_mark(r.pages[0], 72, 72), 2);
}

}  // namespace
