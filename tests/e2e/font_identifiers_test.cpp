// Many fonts in one section: past the 1302 names of two characters the
// identifiers grow longer and stay PostScript names, so a page that uses
// 1310 fonts prints every character.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

constexpr int kFonts = 1310;
constexpr int kColumns = 40;

std::string font_name(int i) { return "k" + std::to_string(1000 + i); }

// kFonts copies of one font under different names, each a 3 by 3 box.
bool write_fonts() {
  testkit::PkFont f;
  f.chars.push_back(testkit::box_char('a', 3, 3, 4));
  for (int i = 0; i < kFonts; ++i)
    if (!testkit::save_pk(in_scratch(font_name(i) + ".300pk"), f)) return false;
  return true;
}

// One page: the character of font i in row i / kColumns, column i % kColumns
// of a grid with 0.15 inch between the characters.
DviWriter page_of_fonts() {
  DviWriter d;
  for (int i = 0; i < kFonts; ++i) d.define_font({i, font_name(i), "", 0, 655360, 655360}, true);
  d.bop({1});
  for (int i = 0; i < kFonts; ++i) {
    d.push();
    d.right(inches(0.25 + 0.15 * (i % kColumns)));
    d.down(inches(0.25 + 0.15 * (i / kColumns)));
    d.fnt(i);
    d.set_char('a');
    d.pop();
  }
  d.eop();
  return d;
}

TEST(FontIdentifiers, ThirteenHundredTenFontsInOneSection) {
  ASSERT_TRUE(write_fonts());
  // Room for all the fonts in one section.
  ASSERT_TRUE(write_file(in_scratch("kolmo.ini"), "m 5000000\n"));
  DviWriter d = page_of_fonts();
  RunOptions o;
  o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  Converted c = convert(d, {"-q"}, o);
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.err, "");
  EXPECT_TRUE(lines_starting(c.ps, "%KOLMOBeginSection").empty()) << "more than one section";

  // Every font defined once, under a name of its own: "/name 1 98 df".
  std::set<std::string> keys;
  size_t defined = 0;
  const std::regex definition("/([^ \n/]+)\\s+1\\s+98\\s+df");
  const std::string& fonts = c.ps;
  for (std::sregex_iterator m(fonts.begin(), fonts.end(), definition), end; m != end; ++m) {
    defined++;
    keys.insert((*m)[1]);
  }
  EXPECT_EQ(defined, static_cast<size_t>(kFonts));
  EXPECT_EQ(keys.size(), static_cast<size_t>(kFonts));
  EXPECT_TRUE(keys.count("Fa") && keys.count("Z9") && keys.count("F0a") && keys.count("F0h"));

  E2E_NEED("gs");
  Render r = render(c.ps_path, 300, 300);
  ASSERT_TRUE(r.ok) << r.messages;
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(ink(r.pages[0]), 9L * kFonts);
}

}  // namespace
