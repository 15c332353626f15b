// Division into sections by the printer's memory budget: pages go together
// while their new characters fit, a page that needs nothing new joins the
// section, and a page too big on its own gets a section of its own with a
// warning. The sizes are worked out from the default budget and the base
// header's cost, so the test holds whatever that header costs.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// Memory charged for one 80 by 80 character: 15 + 80 x 10 bytes.
constexpr int kCharBytes = 815;

// The fonts kb, kc and kd: 256 boxes of 80 by 80 pixels each.
bool write_big_fonts() {
  testkit::PkFont f;
  for (int code = 0; code < 256; ++code) f.chars.push_back(testkit::box_char(code, 80, 80, 0));
  for (const char* name : {"kb", "kc", "kd"})
    if (!testkit::save_pk(in_scratch(std::string(name) + ".300pk"), f)) return false;
  return true;
}

// The cost of the base header: the second number of its first
// "%%VMusage:" comment, else its size.
long base_header_cost() {
  std::string text = read_file(std::string(KOLMO_PROLOGUE_DIR) + "/tex.pro");
  size_t at = text.substr(0, 1024).find("%%VMusage:");
  int first = 0;
  long second = 0;
  if (at != std::string::npos && sscanf(text.c_str() + at + 10, "%d %ld", &first, &second) == 2) return second;
  return static_cast<long>(text.size());
}

struct PageUse {
  int font;  // 0 kb, 1 kc, 2 kd
  int first, count;
};

DviWriter pages_using(const std::vector<PageUse>& pages) {
  DviWriter d;
  const char* names[] = {"kb", "kc", "kd"};
  for (int f = 0; f < 3; ++f) d.define_font({f, names[f], "", 0, 655360, 655360}, true);
  int count = 0;
  for (const PageUse& p : pages) {
    d.bop({++count});
    d.down(inches(2));
    d.right(inches(2));
    d.fnt(p.font);
    for (int c = p.first; c < p.first + p.count; ++c) d.set_char(c);
    d.eop();
  }
  return d;
}

// The TeX page numbers of each section of a several-section file.
std::vector<std::vector<int>> sections_of(const std::string& ps) {
  std::vector<std::vector<int>> out;
  for (const std::string& l : lines_of(ps)) {
    int n = 0;
    if (l == "%KOLMOBeginSection") out.emplace_back();
    else if (sscanf(l.c_str(), "%%KOLMOSectionPage: %d", &n) == 1 && !out.empty()) out.back().push_back(n);
  }
  return out;
}

RunOptions font_path() {
  RunOptions o;
  o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  return o;
}

// The default budget of 180000 bytes, less the base header's cost and the
// 30000 kept back, is what a section's fonts may use.
long usable_memory() { return 180000 - base_header_cost() - 30000; }

TEST(Sections, MemoryBudgetDividesThePages) {
  ASSERT_TRUE(write_big_fonts());
  const long usable = usable_memory();
  const int half = static_cast<int>(usable * 0.55 / kCharBytes);  // one such page fits, two do not
  const int too_many = static_cast<int>(usable / kCharBytes) + 2;  // alone over the budget
  ASSERT_GT(half, 10);
  ASSERT_LE(too_many, 256);
  // Page 4 repeats page 3's characters and needs nothing new.
  DviWriter d = pages_using({{0, 0, half}, {0, half, half}, {1, 0, half}, {1, 0, half}, {2, 0, too_many},
                             {0, 0, 10}});
  Converted c = convert(d, {}, font_path());
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(sections_of(c.ps), (std::vector<std::vector<int>>{{1}, {2}, {3, 4}, {5}, {6}}));
  EXPECT_NE(c.run.err.find("Page 5 may be too complex to print"), std::string::npos) << c.run.err;
  EXPECT_EQ(lines_of(c.ps).at(0), "%!PS (but not EPSF because of memory limits)");
  if (have_program("gs")) {
    Render r = render(c.ps_path, 72, 72);
    EXPECT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.pages.size(), 6u);
  }
}

TEST(Sections, PagesThatFitShareOneSection) {
  ASSERT_TRUE(write_big_fonts());
  const int third = static_cast<int>(usable_memory() * 0.3 / kCharBytes);
  DviWriter d = pages_using({{0, 0, third}, {1, 0, third}, {2, 0, third}});
  Converted c = convert(d, {}, font_path());
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(lines_of(c.ps).at(0), "%!PS-Adobe-2.0");
  EXPECT_EQ(lines_starting(c.ps, "%%Page: ").size(), 3u);
}

TEST(Sections, TooLittleMemory) {
  write_file(in_scratch("kolmo.ini"), "m 31000\n");
  DviWriter d = marked_pages({1});
  Converted c = convert(d, {});
  EXPECT_EQ(c.run.exit_code, 1);
  EXPECT_NE(c.run.err.find("\nkolmo: ! Too little VM in printer\n"), std::string::npos) << c.run.err;
  EXPECT_FALSE(file_exists(c.ps_path));
}

}  // namespace
