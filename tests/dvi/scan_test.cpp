// Page scans: font loading on first need, character marks, memory charges
// and the fit answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "base/budget.h"
#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "config/resident_map.h"
#include "dvi/reader.h"
#include "dvi/scan.h"
#include "dvi/sections.h"
#include "fixture.h"
#include "fonts/records.h"

namespace {

using dvitest::set_blank_raster;
using dvitest::loaded_font;

// Checks what a page scan charges against printer memory, which marks it leaves on characters and
// fonts, and how its answer divides a document into sections. The fixture provides a font with two
// equal characters, so the expected charges follow from two constants. Some tests scan a single
// page with a chosen budget; others set the printer's total memory and build all sections. Font
// records carry the marks from page to page, so their state before a scan is part of each case.
constexpr int a = 'a', b = 'b';
// The char limit plus a fixed 298 gives 300 for the font.
constexpr int32_t font_cost = 2 + 298;     // char_limit 2
// A row of 200 pixels takes 25 bytes, so 200 rows take 5000, and with the fixed 15 the character
// costs 5015.
constexpr int32_t char_200 = 15 + 200 * 25;  // a 200 x 200 raster

class ScanTest : public ::testing::Test {
 protected:
  // Also called by hand between the cases of a table, so it has to rebuild everything a case may
  // have altered. The 2 given to loaded_font is the char limit counted in font_cost.
  void SetUp() override {
    dvitest::reset_run();
    cmr = loaded_font("cmr10", 2);
    set_blank_raster(cmr->chars[a], 200, 200);
    set_blank_raster(cmr->chars[b], 200, 200);
  }
  // Opens the file, reads up to the first page's commands and scans it
  // with `budget` bytes left in a section holding `pages` pages.
  PageFit scan_first(const std::vector<uint8_t>& bytes, int32_t budget, int32_t pages = 0) {
    // The order matters: next_command binds the definitions ahead of the page and consumes the bop
    // byte, then 4 bytes of count and 40 more bring the reader to the page's first command. With
    // pages at 0 the page opens its section, and going over budget gives too_complex instead of
    // starts_next_section.
    dvitest::open_and_read_preamble(bytes);
    EXPECT_EQ(next_command(), DVI_BOP);
    page_walk.page_count0 = read_quad();
    skip_bytes(40);
    printer_memory.vm_left = budget;
    page_walk.pages_in_section = pages;
    return scan_page();
  }
  FontRecord* cmr = nullptr;
};

// One page that selects font 0 (cmr10) and sets the characters.
std::vector<uint8_t> page_setting(std::initializer_list<int> chars) {
  auto w = dvitest::writer();
  // Defined ahead of the bop, so the font is already bound when the page scan begins.
  w.define_font(dvitest::font(0, "cmr10"), true);
  w.bop({1});
  w.fnt(0);
  for (int c : chars) w.set_char(c);
  w.eop();
  return w.bytes();
}

TEST_F(ScanTest, CharacterSetTwiceIsChargedOnceAndCountedTwice) {
  EXPECT_EQ(scan_first(page_setting({a, a}), 10000), PageFit::fits);
  // 10000 - 300 - 5015 leaves 4685; the second a adds to page_chars but not to the charge.
  EXPECT_EQ(printer_memory.vm_left, 10000 - font_cost - char_200);
  EXPECT_EQ(printer_memory.page_chars, 2);
  EXPECT_TRUE(cmr->chars[a].flags & CHAR_ON_PAGE);
  EXPECT_EQ(cmr->section_font_number, 1);
}

TEST_F(ScanTest, CharacterAlreadyInSectionCostsNothing) {
  // The flag and the font number together are what an earlier page of the section would have left;
  // they make both the character and its font free.
  cmr->chars[a].flags = CHAR_IN_SECTION;
  cmr->section_font_number = 1;
  EXPECT_EQ(scan_first(page_setting({a}), 10000, 1), PageFit::fits);
  EXPECT_EQ(printer_memory.vm_left, 10000);
}

struct ChargeCase {
  const char* what;
  std::function<void(FontRecord*)> setup;
  int32_t cost;  // font and character
};

TEST_F(ScanTest, ChargesByKindOfFontAndCharacter) {
  // A map entry with no files to send: the charge reads its names.
  static ResidentFont resident_stand_in{nullptr, "cmr10", "CMR10", "cmr10", nullptr, nullptr, nullptr, nullptr};
  const ChargeCase cases[] = {
      {"bitmap", [](FontRecord*) {}, font_cost + char_200},
      {"substituted size", [](FontRecord* f) { f->loaded_dpi = static_cast<uint16_t>(f->dpi + 1); },
       font_cost + 48 + char_200},
      {"long character", [](FontRecord* f) { f->chars[uint8_t{'a'}].flags = CHAR_LONG; },
       font_cost + 58 + 200 * 25},
      {"no raster", [](FontRecord* f) { f->chars[uint8_t{'a'}].packet = nullptr; }, font_cost},
      {"resident", [](FontRecord* f) {
         f->resident = &resident_stand_in;
         f->chars[uint8_t{'a'}].packet = nullptr;
       }, 1100 + 20},
      {"compressed", [](FontRecord* f) {
         settings.compress_fonts = true;
         uint8_t* p = static_cast<uint8_t*>(allocate(9));
         const uint8_t bytes[] = {0, 200, 200, 0, 0, 0, 0, 0x01, 0x02};  // L = 258
         for (int i = 0; i < 9; i++) p[i] = bytes[i];
         f->chars[uint8_t{'a'}].packet = p;
         f->chars[uint8_t{'a'}].flags = CHAR_COMPRESSED;
       }, font_cost + 15 + 258},
  };
  for (const ChargeCase& c : cases) {
    SetUp();
    c.setup(cmr);
    scan_first(page_setting({a}), 100000);
    EXPECT_EQ(100000 - printer_memory.vm_left, c.cost) << c.what;
    bool marked = cmr->chars[a].flags & CHAR_ON_PAGE;
    EXPECT_EQ(marked, cmr->chars[a].packet != nullptr || cmr->resident != nullptr) << c.what;
  }
}

TEST_F(ScanTest, FirstPageOverBudgetIsTakenAsTooComplex) {
  ::testing::internal::CaptureStderr();
  // The font and a take 5315 of the 6000, leaving 685 where b needs 5015. As no page precedes it
  // in the section, moving it to a new one would gain nothing, so the scan goes on and warns.
  EXPECT_EQ(scan_first(page_setting({a, b}), 6000), PageFit::too_complex);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Page 1 may be too complex to print\n");
  EXPECT_TRUE(cmr->chars[b].flags & CHAR_ON_PAGE);  // every charge was accepted
}

TEST_F(ScanTest, PageThatDoesNotFitStopsAtTheCharge) {
  // After the font 4700 bytes are left, less than the 5015 for a. The scan thus ends at a, whose
  // mark is already set by then, and b is not reached.
  EXPECT_EQ(scan_first(page_setting({a, b}), 5000, 1), PageFit::starts_next_section);
  EXPECT_TRUE(cmr->chars[a].flags & CHAR_ON_PAGE);  // the marks made stay
  EXPECT_FALSE(cmr->chars[b].flags & CHAR_ON_PAGE);
}

// With 10000 bytes a section holds the font and one 200 x 200 character.
TEST_F(ScanTest, SectionsSplitWhereNewCharactersExceedTheBudget) {
  auto w = dvitest::writer();
  w.define_font(dvitest::font(0, "cmr10"), true);
  for (int c : {a, b, a, a, b}) {
    w.bop({c});
    w.fnt(0);
    w.set_char(c);
    w.eop();
  }
  dvitest::open_dvi(w.bytes());
  // 30000 bytes of swmem are held back, which leaves the 10000. After the font and one character
  // 4685 remain, too few for another 5015, so a change of character opens a section while the
  // repeated a stays in its own.
  printer_memory.swmem = 40000;
  EXPECT_EQ(dvitest::sections_progress(), "[97] |[98] |[97] [97] |[98] ");
  Section* second = dvi_job.section_list->next;
  ASSERT_NE(second->fonts[0].font, nullptr);
  EXPECT_EQ(second->fonts[0].font, cmr);
  EXPECT_EQ(second->fonts[1].font, nullptr);
  // The 256 codes lie in 16 words, the lowest code in the highest bit. For b, code 98, that is
  // word 6 and bit 0x8000 >> 2 = 0x2000.
  for (int j = 0; j < 16; j++)
    EXPECT_EQ(second->fonts[0].char_bits[j], j == b / 16 ? 0x8000 >> (b % 16) : 0) << j;
}

// A figure's need of a font on an accepted page becomes the section's.
TEST_F(ScanTest, FigureFontMarkMovesIntoTheSection) {
  dvitest::open_dvi(page_setting({a}));
  // Set before the sections are built: accepting the page turns the 4 into a figure_flag of 2 in
  // the section and clears the field on the font.
  cmr->figure_marks = 4;  // as a figure on the page would leave it
  build_sections();
  ASSERT_NE(dvi_job.section_list, nullptr);
  EXPECT_EQ(dvi_job.section_list->fonts[0].figure_flag, 2);
  EXPECT_EQ(cmr->figure_marks, 0);
}

// The font is charged once in each section that uses it, whatever the
// number of its pages there.
TEST_F(ScanTest, FontIsChargedOncePerSection) {
  auto w = dvitest::writer();
  w.define_font(dvitest::font(0, "cmr10"), true);
  for (int c : {a, a, b, b}) {
    w.bop({c});
    w.fnt(0);
    w.set_char(c);
    w.eop();
  }
  dvitest::open_dvi(w.bytes());
  printer_memory.swmem = 40000;
  settings.debug_flags = D_PAGES;
  ::testing::internal::CaptureStderr();
  build_sections();
  std::string debug = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(debug.find("Have a section: 2 pages at"), std::string::npos) << debug;
  // Both sections should report 300 + 5015 = 5315. Charging the font again for the second page
  // would show 5615, and the text would not be found.
  const std::string used = "fontmem " + std::to_string(font_cost + char_200) + "\n";
  size_t first = debug.find(used);
  ASSERT_NE(first, std::string::npos) << debug;
  // Searching on from first + 1 demands a second report, the one for the section with the b pages.
  EXPECT_NE(debug.find(used, first + 1), std::string::npos) << debug;
}

// A page far longer than a block of the DVI file: characters already
// marked, moves of every size, no-ops, rules and switches between charged
// fonts are counted as read one at a time, a font met for the first time and a new character at the
// end are charged once.
TEST_F(ScanTest, LongPageOfMarkedCharactersCountsEveryOneAndChargesOnlyNewOnes) {
  FontRecord* cmr12 = loaded_font("cmr12", 2);
  set_blank_raster(cmr12->chars[a], 200, 200);
  set_blank_raster(cmr12->chars[b], 200, 200);
  auto w = dvitest::writer();
  w.define_font(dvitest::font(0, "cmr10"), true);
  w.define_font(dvitest::font(1, "cmr12"), true);
  w.bop({1});
  w.fnt(0);
  const int repeats = 20000;
  dvitest::write_plain_run(w, repeats);
  w.set_char(b);
  w.eop();
  EXPECT_EQ(scan_first(w.bytes(), 100000), PageFit::fits);
  EXPECT_EQ(printer_memory.page_chars, 2 * repeats + 1);
  EXPECT_EQ(printer_memory.vm_left, 100000 - 2 * font_cost - 3 * char_200);
  EXPECT_TRUE(cmr->chars[b].flags & CHAR_ON_PAGE);
  EXPECT_FALSE(cmr12->chars[b].flags & CHAR_ON_PAGE);
  EXPECT_EQ(fonts.current_font, cmr);
  EXPECT_EQ(read_byte(), DVI_POST);
}

// An unwanted page far longer than a block: its characters (set1 and put1
// among them), rules, moves and font selections leave nothing behind, its
// font definition at the end is registered, and a command no page may hold
// is still fatal there.
TEST_F(ScanTest, LongSkippedPageKeepsOnlyItsDefinitions) {
  for (bool bad : {false, true}) {
    SCOPED_TRACE(bad ? "set2 at the end" : "a definition at the end");
    dvitest::reset_run();
    cmr = loaded_font("cmr10", 2);
    loaded_font("cmr12", 2);
    auto w = dvitest::writer();
    w.define_font(dvitest::font(0, "cmr10"), true);
    w.define_font(dvitest::font(1, "cmr12"), true);
    w.bop({1});
    for (int i = 0; i < 3000; i++) {
      w.fnt(i % 2, 1 + i % 4);
      w.set_char(200);
      w.put_char(201);
      w.set_rule(5, 6);
      dvitest::write_plain_run(w, 5);
    }
    w.define_font(dvitest::font(9, "cmtt10"), true);
    w.special("ps: x");
    if (bad) w.raw({129, 1, 0});
    w.eop();
    dvitest::open_and_read_preamble(w.bytes());
    next_command();
    skip_bytes(44);
    if (bad) {
      EXPECT_EXIT(skip_page(), ::testing::ExitedWithCode(1), "unexpected command \\(129\\)");
      continue;
    }
    skip_page();
    ASSERT_NE(fonts.dvi_font_table[9], nullptr);
    EXPECT_EQ(fonts.dvi_font_table[9]->state, FONT_DEFINED);
    EXPECT_EQ(cmr->chars[a].flags, 0);
    EXPECT_EQ(cmr->section_font_number, 0);
    EXPECT_EQ(next_command(), DVI_POST);
  }
}

// The first page leaves exactly its own character count free, so it is
// too complex; the blank page after it would fit but starts a new section.
TEST_F(ScanTest, TooComplexPageGetsASectionOfItsOwn) {
  auto w = dvitest::writer();
  w.define_font(dvitest::font(0, "cmr10"), true);
  w.bop({1});
  w.fnt(0);
  w.set_char(a);
  w.eop();
  w.bop({2});
  w.eop();
  dvitest::open_dvi(w.bytes());
  // After the 30000 held back and the page's 5315, one byte is left, equal to the one character
  // set. To fit, a page must leave more than its character count.
  printer_memory.swmem = 30000 + font_cost + char_200 + 1;
  ::testing::internal::CaptureStderr();
  build_sections();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Page 1 may be too complex to print\n");
  ASSERT_NE(dvi_job.section_list, nullptr);
  EXPECT_EQ(dvi_job.section_list->page_count, 1);
  ASSERT_NE(dvi_job.section_list->next, nullptr);
  EXPECT_EQ(dvi_job.section_list->next->page_count, 1);
}

// A virtual font whose character 0 sets a of cmr10 and b of a second font.
TEST_F(ScanTest, VirtualCharacterChargesItsRealFontsOnly) {
  FontRecord* other = loaded_font("cmbx10", 2);
  set_blank_raster(other->chars[b], 200, 200);
  FontRecord* vf = loaded_font("vfont", 1);
  vf->state = FONT_VIRTUAL;
  // The packet starts in the first entry of the list, cmr10. These local numbers are separate from
  // the file's, where the virtual font itself is number 4.
  auto* second = new FontRef{1, other, nullptr};
  vf->local_fonts = new FontRef{0, cmr, second};
  // The first two bytes are the length, 3; then come a in the starting font, the change to local
  // font 1, and b.
  static uint8_t packet[] = {0, 3, 'a', DVI_FNT_NUM_0 + 1, 'b'};
  vf->chars[0].packet = packet;
  vf->chars[0].flags = CHAR_PRESENT;

  auto w = dvitest::writer();
  w.define_font(dvitest::font(4, "vfont"), true);
  w.bop({1});
  w.fnt(4);
  w.set_char(0);
  w.eop();
  EXPECT_EQ(scan_first(w.bytes(), 100000), PageFit::fits);
  // Two real fonts and two characters make 10630. The virtual font adds no charge and its own
  // character is not counted in page_chars, yet it does get a section font number.
  EXPECT_EQ(100000 - printer_memory.vm_left, 2 * (font_cost + char_200));
  EXPECT_EQ(printer_memory.page_chars, 2);
  EXPECT_EQ(vf->section_font_number, 1);
  EXPECT_EQ(dvi_reader.virtual_depth, 0);
}

TEST_F(ScanTest, SkippedPageRegistersDefinitionsWithoutLoading) {
  auto w = dvitest::writer();
  w.bop({1});
  w.define_font(dvitest::font(9, "cmtt10"), true);
  w.fnt(9);
  w.set_char(a);
  w.special("ps: x");
  w.set_rule(10, 10);
  w.right(5, 3);
  w.fnt(9, 4);
  w.eop();
  dvitest::open_and_read_preamble(w.bytes());
  next_command();
  // Passes the rest of the bop: ten counts and the back pointer, 11 * 4 bytes.
  skip_bytes(44);
  skip_page();
  ASSERT_NE(fonts.dvi_font_table[9], nullptr);
  EXPECT_EQ(fonts.dvi_font_table[9]->state, FONT_DEFINED);
  // Arriving exactly at post proves that the operands of the special, the rule and the wider
  // commands were skipped at their right lengths.
  EXPECT_EQ(next_command(), DVI_POST);
}

struct FatalCase {
  const char* what;
  std::function<void(testkit::DviWriter&)> page;
  // Matched as a regular expression, hence the escaped parentheses in the table.
  const char* message;
};

TEST_F(ScanTest, BadPagesAreFatal) {
  FontRecord* vf = loaded_font("vfont", 1);
  vf->state = FONT_VIRTUAL;
  // With itself as starting font, the packet's character 0 enters the same packet again without
  // end. Character 1 gets no packet and serves the last case.
  vf->local_fonts = new FontRef{0, vf, nullptr};  // sets its own character 0
  static uint8_t packet[] = {0, 1, 0};
  vf->chars[0].packet = packet;
  const FatalCase cases[] = {
      {"character before any font", [](testkit::DviWriter& w) { w.set_char('a'); },
       "! Bad DVI file: no font selected"},
      {"undefined font number", [](testkit::DviWriter& w) { w.fnt(7); },
       "! no font selected"},
      {"set2", [](testkit::DviWriter& w) { w.raw({129, 1, 0}); },
       "! DVI file contains unexpected command \\(129\\)"},
      {"put4", [](testkit::DviWriter& w) { w.raw({136, 0, 0, 0, 1}); },
       "! DVI file contains unexpected command \\(136\\)"},
      {"bop inside a page", [](testkit::DviWriter& w) { w.raw({139}); },
       "! DVI file contains unexpected command \\(139\\)"},
      {"undefined code", [](testkit::DviWriter& w) { w.raw({250}); },
       "! DVI file contains unexpected command \\(250\\)"},
      {"endless virtual recursion", [](testkit::DviWriter& w) { w.fnt(4); w.set_char(0); },
       "! virtual recursion stack overflow"},
      {"virtual character without packet", [](testkit::DviWriter& w) { w.fnt(4); w.set_char(1); },
       "! a non-existent virtual character is being used; check vf/tfm files"},
  };
  for (const FatalCase& c : cases) {
    auto w = dvitest::writer();
    w.define_font(dvitest::font(4, "vfont"), true);
    w.bop({1});
    c.page(w);
    w.eop();
    // The scan runs in the child process of the death test, so its changes do not reach the next
    // case and the loop needs no reset.
    EXPECT_EXIT(scan_first(w.bytes(), 100000), ::testing::ExitedWithCode(1), c.message) << c.what;
  }
}

TEST_F(ScanTest, UndefinedFontNumberIsNamedOnStandardOutput) {
  auto w = dvitest::writer();
  w.bop({1});
  w.fnt(7);
  w.eop();
  // Standard output joins the error stream so the death test sees it.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        scan_first(w.bytes(), 100000);
      },
      ::testing::ExitedWithCode(1), "Font number 7 not found");
}

}  // namespace
