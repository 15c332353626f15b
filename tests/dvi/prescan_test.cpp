// The conserve-memory prescan: which characters of which fonts the selected
// pages mark (selected as the walk selects them), what it leaves untouched,
// and its fatal messages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/messages.h"
#include "base/settings.h"
#include "driver/run.h"
#include "dvi/prescan.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "fixture.h"
#include "fonts/records.h"

namespace {

FontRecord* record_named(const char* name) {
  for (FontRecord* f = fonts.font_list; f; f = f->next)
    if (std::string(f->name) == name) return f;
  return nullptr;
}

std::set<int> marked(const FontRecord* f) {
  std::set<int> codes;
  for (int c = 0; c < 256; ++c)
    if (f->chars[c].flags == CHAR_PRESENT) codes.insert(c);
  return codes;
}

// Pages numbered 1 to 4: page 1 sets a b with fa, page 2 sets c with fb,
// page 3 sets d with fa and e with fb, page 4 sets f with fc. Every font is
// defined in the pages where it is first used.
std::vector<uint8_t> four_pages() {
  auto w = dvitest::writer();
  w.bop({1});
  w.define_font(dvitest::font(0, "fa"), true);
  w.fnt(0);
  w.set_char('a');
  w.set_char('b');
  w.set_char('a');
  w.eop();
  w.bop({2});
  w.define_font(dvitest::font(1, "fb"), true);
  w.fnt(1);
  w.set_char('c');
  w.eop();
  w.bop({3});
  w.fnt(0);
  w.set_char('d');
  w.fnt(1);
  w.put_char('e');
  w.special("color push Red");
  w.eop();
  w.bop({4});
  w.define_font(dvitest::font(2, "fc"), true);
  w.fnt(2);
  w.set_char('f');
  w.eop();
  w.postamble();
  return w.bytes();
}

struct SelectionCase {
  const char* what;
  void (*select)();
  std::set<int> fa, fb, fc;  // marked codes; an empty set: still in state 0
};

const SelectionCase kSelections[] = {
    {"every page", [] {}, {'a', 'b', 'd'}, {'c', 'e'}, {'f'}},
    {"two pages (-n 2)", [] { settings.max_pages = 2; }, {'a', 'b'}, {'c'}, {}},
    {"from page 3 (-p 3)",
     [] {
       settings.first_page_given = true;
       settings.first_page = 3;
     },
     {'d'}, {'e'}, {'f'}},
    {"up to page 2 (-l 2)",
     [] {
       settings.last_page_given = true;
       settings.last_page = 2;
     },
     {'a', 'b'}, {'c'}, {}},
    {"odd pages", [] { settings.odd_pages_only = true; }, {'a', 'b', 'd'}, {'e'}, {}},
    {"even pages", [] { settings.even_pages_only = true; }, {}, {'c'}, {'f'}},
    {"range 2 and 4 (-pp 2,4)",
     [] {
       static PageRange four{nullptr, 4, 4}, two{&four, 2, 2};
       settings.page_ranges = &two;
       settings.page_ranges_given = true;
     },
     {}, {'c'}, {'f'}},
    {"the second page by ordinal (-p =2 -n 1)",
     [] {
       settings.first_page_given = true;
       settings.absolute_page_numbers = true;
       settings.first_page = 2;
       settings.max_pages = 1;
     },
     {}, {'c'}, {}},
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.what; }

class PrescanSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(PrescanSelection, MarksWhatTheSelectedPagesSet) {
  const SelectionCase& c = GetParam();
  dvitest::reset_run();
  settings.conserve_memory = true;
  settings.quiet = false;
  c.select();
  const int32_t max_pages = settings.max_pages;
  dvitest::open_dvi(four_pages());
  testing::internal::CaptureStderr();
  conserve_memory_prescan();
  // The preamble's comment is shown by the walk, not here.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dvi_file_position(), 0);
  EXPECT_FALSE(page_walk.prescanning);
  EXPECT_EQ(settings.max_pages, max_pages);
  const std::pair<const char*, const std::set<int>*> expected[] = {
      {"fa", &c.fa}, {"fb", &c.fb}, {"fc", &c.fc}};
  for (const auto& [name, codes] : expected) {
    SCOPED_TRACE(name);
    FontRecord* f = record_named(name);
    // A font defined only after the last page read is never met.
    if (codes->empty() && f == nullptr) continue;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->state, codes->empty() ? FONT_DEFINED : FONT_PRESCANNED);
    EXPECT_EQ(marked(f), *codes);
  }
}

INSTANTIATE_TEST_SUITE_P(Prescan, PrescanSelection, testing::ValuesIn(kSelections),
                         [](const testing::TestParamInfo<SelectionCase>& i) {
                           std::string n;
                           for (const char* p = i.param.what; *p; ++p)
                             n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// Pages far longer than a block of the DVI reader: the wanted one marks
// every character it sets, to its last; the unwanted one marks none and
// meets no font.
TEST(Prescan, LongPagesAreMarkedToTheirEnd) {
  dvitest::reset_run();
  settings.conserve_memory = true;
  static PageRange one{nullptr, 1, 1};
  settings.page_ranges = &one;
  settings.page_ranges_given = true;
  auto w = dvitest::writer();
  w.define_font(dvitest::font(0, "fa"), true);
  w.define_font(dvitest::font(1, "fb"), true);
  for (int32_t page : {1, 2}) {
    w.bop({page});
    w.fnt(0);
    dvitest::write_plain_run(w, 20000);
    w.set_char(page == 1 ? 'z' : 'y');
    if (page == 2) {
      w.define_font(dvitest::font(2, "fc"), true);
      w.fnt(2);
      w.set_char('q');
    }
    w.eop();
  }
  w.postamble();
  dvitest::open_dvi(w.bytes());
  conserve_memory_prescan();
  EXPECT_EQ(marked(record_named("fa")), (std::set<int>{'a', 'z'}));
  EXPECT_EQ(marked(record_named("fb")), (std::set<int>{'a'}));
  ASSERT_NE(record_named("fc"), nullptr);
  EXPECT_EQ(record_named("fc")->state, FONT_DEFINED);
}

TEST(Prescan, LoadedFontsAreLeftAsTheyAre) {
  dvitest::reset_run();
  settings.conserve_memory = true;
  FontRecord* fa = dvitest::loaded_font("fa", 256);
  fa->chars[int{'z'}].flags = CHAR_LONG;
  dvitest::open_dvi(four_pages());
  conserve_memory_prescan();
  EXPECT_EQ(fa->state, FONT_LOADED);
  EXPECT_EQ(fa->chars[int{'a'}].flags, 0);
  EXPECT_EQ(fa->chars[int{'z'}].flags, CHAR_LONG);
}

// A virtual font's character enters its packet: the font the packet
// starts in is met there first and marked like any other font, and so are
// the fonts the packet selects.
TEST(Prescan, FontsMetInsideVirtualCharacters) {
  dvitest::reset_run();
  settings.conserve_memory = true;
  FontRecord* vf = find_or_create_font(pool_store("vf"), "", 0, 655360, 655360, nullptr);
  FontRecord* inner = find_or_create_font(pool_store("inner"), "", 0, 655360, 655360, nullptr);
  FontRecord* other = find_or_create_font(pool_store("other"), "", 0, 655360, 655360, nullptr);
  static FontRef second{1, other, nullptr}, first{0, inner, &second};
  vf->state = FONT_VIRTUAL;
  vf->local_fonts = &first;
  // 'v': set 'x' in the first local font, select font 1, set 'y'.
  static uint8_t packet[] = {0, 3, 'x', 172, 'y'};
  vf->chars[int{'v'}] = CharRecord{0, packet, 0, CHAR_PRESENT, 0};
  auto w = dvitest::writer();
  w.bop({1});
  w.define_font(dvitest::font(0, "vf"), true);
  w.fnt(0);
  w.set_char('v');
  w.set_char('v');
  w.eop();
  w.postamble();
  dvitest::open_dvi(w.bytes());
  conserve_memory_prescan();
  EXPECT_EQ(inner->state, FONT_PRESCANNED);
  EXPECT_EQ(marked(inner), std::set<int>{'x'});
  EXPECT_EQ(other->state, FONT_PRESCANNED);
  EXPECT_EQ(marked(other), std::set<int>{'y'});
  EXPECT_EQ(vf->state, FONT_VIRTUAL);
}

struct BadCase {
  const char* what;
  std::vector<uint8_t> (*bytes)();
  const char* message;
};

std::vector<uint8_t> char_without_font() {
  auto w = dvitest::writer();
  w.bop({1});
  w.set_char('a');
  w.eop();
  w.postamble();
  return w.bytes();
}

std::vector<uint8_t> undefined_font() {
  auto w = dvitest::writer();
  w.bop({1});
  w.fnt(5);
  w.eop();
  w.postamble();
  return w.bytes();
}

std::vector<uint8_t> set2_command() {
  auto w = dvitest::writer();
  w.bop({1});
  w.define_font(dvitest::font(0, "fa"), true);
  w.fnt(0);
  w.raw({129, 1, 0});
  w.eop();
  w.postamble();
  return w.bytes();
}

std::vector<uint8_t> no_bop() {
  auto w = dvitest::writer();
  w.bop({1});
  w.eop();
  w.raw({140});  // an eop where a bop belongs
  w.postamble();
  return w.bytes();
}

std::vector<uint8_t> first_page_missing() {
  settings.first_page_given = true;
  settings.first_page = 9;
  return four_pages();
}

// A virtual font "vf" whose character 'v' sets itself again.
FontRecord* self_setting_virtual_font() {
  FontRecord* vf = find_or_create_font(pool_store("vf"), "", 0, 655360, 655360, nullptr);
  static FontRef self{0, vf, nullptr};
  self.font = vf;
  vf->state = FONT_VIRTUAL;
  vf->local_fonts = &self;
  static uint8_t packet[] = {0, 1, 'v'};
  vf->chars[int{'v'}] = CharRecord{0, packet, 0, CHAR_PRESENT, 0};
  return vf;
}

std::vector<uint8_t> setting_v_in_vf() {
  auto w = dvitest::writer();
  w.bop({1});
  w.define_font(dvitest::font(0, "vf"), true);
  w.fnt(0);
  w.set_char('w');  // no packet unless the case gives one
  w.eop();
  w.postamble();
  return w.bytes();
}

std::vector<uint8_t> missing_virtual_char() {
  self_setting_virtual_font();
  return setting_v_in_vf();
}

std::vector<uint8_t> virtual_recursion() {
  FontRecord* vf = self_setting_virtual_font();
  vf->chars[int{'w'}] = vf->chars[int{'v'}];
  return setting_v_in_vf();
}

const BadCase kBad[] = {
    {"a virtual character without a packet", missing_virtual_char,
     "! a non-existent virtual character is being used; check vf/tfm files"},
    {"a virtual character that sets itself", virtual_recursion,
     "! virtual recursion stack overflow"},
    {"a character with no font", char_without_font, "! Bad DVI file: no font selected"},
    {"an undefined font", undefined_font, "! no font selected"},
    {"set2", set2_command, "! DVI file contains unexpected command (129)"},
    {"no bop between pages", no_bop, "! Bad DVI file: expected bop"},
    {"first page not there", first_page_missing, "! End of document before first specified page"},
};

// A death-test pattern matching the text as it is.
std::string literally(const std::string& text) {
  std::string r;
  for (char ch : text) {
    if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) r += '\\';
    r += ch;
  }
  return r;
}

TEST(PrescanDeathTest, BadFilesEndTheRun) {
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(c.what);
    dvitest::reset_run();
    settings.conserve_memory = true;
    dvitest::open_dvi(c.bytes());
    EXPECT_EXIT(conserve_memory_prescan(), testing::ExitedWithCode(1),
                literally(std::string("kolmo: ") + c.message));
  }
}

}  // namespace
