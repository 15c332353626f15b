// Pieces of the run sequence: the early debug flags, Maxdrift defaults,
// derived output names, section file names, copies, the EPSF test and the
// list reversal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/helpers.h"
#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "dvi/sections.h"
#include "output/paper.h"

namespace {

using testing::ExitedWithCode;

// settings, run and dvi_job are globals that the tests below fill directly before calling one step
// of the run sequence. Each case resets them first, which also starts the numbering of section
// files over.
void reset() {
  reset_run_state();
  pool_new_block();
}

TEST(Run, EarlyDebugFlags) {
  struct Case {
    std::vector<const char*> args;
    int32_t flags;
  };
  // This early look takes the flag only from the first word after the program name: behind
  // "x.dvi", -d4 is passed over. A missing or unreadable number gives 0 without a message, where
  // the full option parsing would stop the program.
  const Case cases[] = {
      {{"kolmo", "-d64"}, 64},
      {{"kolmo", "-d", "2"}, 2},
      {{"kolmo", "-d"}, 0},
      {{"kolmo", "-d", "x"}, 0},
      {{"kolmo", "x.dvi", "-d4"}, 0},
  };
  for (const Case& c : cases) {
    reset();
    // No null is added at the end here, unlike a real argv, so the reader has to stay within the
    // count it is given.
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    read_debug_flags_early(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(settings.debug_flags, c.flags) << c.args.size();
  }
}

TEST(Run, MaxdriftDefaults) {
  // The drift grows more slowly than the resolution: 300 gives 3 and 600 gives 6, but 2400 only
  // 12. The pairs 599/600 and 1198/1199 check neighbouring values.
  const std::pair<int16_t, int16_t> cases[] = {{300, 3},  {599, 5},  {600, 6},  {1198, 8},
                                               {1199, 8}, {2400, 12}, {72, 0}};
  for (auto [dpi, drift] : cases) EXPECT_EQ(maxdrift_default(dpi), drift) << dpi;
}

TEST(Run, DerivedOutputNames) {
  // Slash, backslash and colon each end the directory part, which is dropped. Only the last suffix
  // is replaced ("a.b.dvi" gives "a.b.ps"), and a dot in a directory name is not taken for one.
  const std::pair<const char*, const char*> cases[] = {
      {"paper.dvi", "paper.ps"},       {"c:\\tex\\paper.dvi", "paper.ps"}, {"sub/paper.dvi", "paper.ps"},
      {"paper", "paper.ps"},           {"a.b.dvi", "a.b.ps"},              {"c:paper.dvi", "paper.ps"},
      {"../paper", "paper.ps"},        {"dir.d/paper", "paper.ps"},
      {"/abs/dir/paper.dvi", "paper.ps"}, {"../elsewhere/paper.dvi", "paper.ps"},
  };
  reset();
  for (auto [in, out] : cases) EXPECT_STREQ(derive_output_name(in), out) << in;
}

TEST(Run, FullDviName) {
  reset();
  EXPECT_STREQ(full_dvi_name("/abs/x.dvi"), "/abs/x.dvi");
  // A relative name gets the working directory in front. That differs between machines, so only
  // the first and last characters are checked.
  std::string name = full_dvi_name("x.dvi");
  EXPECT_EQ(name.substr(name.size() - 6), "/x.dvi");
  EXPECT_EQ(name[0], '/');
}

TEST(Run, SectionFileNames) {
  struct Case {
    const char* output;
    std::vector<std::string> names;
  };
  // The number replaces a suffix and is appended when there is none. A name starting with "!" is
  // returned unchanged on each call.
  const Case cases[] = {
      {"book.ps", {"book.001", "book.002", "book.003"}},
      {"out", {"out001", "out002"}},
      {"!lpr", {"!lpr", "!lpr"}},
  };
  for (const Case& c : cases) {
    reset();
    run.output_name = c.output;
    for (const std::string& n : c.names) EXPECT_EQ(next_section_file(), n) << c.output;
  }
  reset();
  run.output_name = "";
  EXPECT_EXIT(next_section_file(), ExitedWithCode(1), "! need an output file name to specify separate files");
}

TEST(Run, SectionFileNumberKeepsItsRoom) {
  reset();
  run.output_name = "o.ps";
  for (int i = 0; i < 100001; i++) next_section_file();
  // This is call 100002, yet the number stays at 99999 and so never grows past five digits.
  EXPECT_STREQ(next_section_file(), "o.99999");
}

TEST(Run, Copies) {
  Section second{0, nullptr, 2, nullptr};
  Section first{0, nullptr, 3, nullptr};
  struct Case {
    Section* list;
    bool separate;
    int32_t pages;
    int16_t collated;
    int32_t page_copies;
    int64_t total;
    int16_t repeats, collated_after;
    bool multi;
  };
  // The total is pages * collated * page copies, so 5 * 3 * 2 = 30. With at most one section, the
  // collated copies become repeats of that section and collated_copies drops to 1. With two they
  // stay, and multi is set unless each section gets its own file.
  const Case cases[] = {
      {&second, false, 2, 3, 1, 6, 3, 1, false},
      {nullptr, false, 0, 3, 1, 0, 3, 1, false},
      {&first, false, 5, 3, 2, 30, 1, 3, true},
      {&first, true, 5, 3, 1, 15, 1, 3, false},
      // Totals past 16 and 32 bits.
      {&second, false, 400, 100, 1, 40000, 100, 1, false},
      {&first, false, 70000, 32767, 1000, 2293690000000, 1, 32767, true},
  };
  // The rows hold only the address of first, so linking the sections after the table was built
  // still reaches them.
  first.next = &second;
  for (const Case& c : cases) {
    reset();
    dvi_job.section_list = c.list;
    settings.separate_sections = c.separate;
    dvi_job.total_pages = c.pages;
    settings.collated_copies = c.collated;
    settings.page_copies = c.page_copies;
    work_out_copies();
    EXPECT_EQ(run.total_pages, c.total);
    EXPECT_EQ(run.section_repeats, c.repeats);
    EXPECT_EQ(run.collated_copies, c.collated_after);
    EXPECT_EQ(run.multi_section, c.multi);
  }
}

TEST(Run, EpsfTest) {
  struct Case {
    void (*change)();
    bool stays;
  };
  // The first row changes nothing and shows that the starting state qualifies; each other row then
  // spoils exactly one condition.
  const Case cases[] = {
      {[] {}, true},
      {[] { settings.uncollated_copies = 2; }, false},
      {[] { settings.crop_marks = true; }, false},
      {[] { settings.manual_feed = true; }, false},
      {[] { settings.paper_format = "a4"; }, false},
      {[] { document_paper.landscape = true; }, false},
      {[] { run.collated_copies = 2; }, false},
      {[] { run.total_pages = 2; }, false},
      {[] { run.dvi_name = ""; }, false},
  };
  for (const Case& c : cases) {
    reset();
    settings.try_epsf = true;
    run.total_pages = 1;
    run.dvi_name = "a.dvi";
    // Runs after the starting values are set, because some rows overwrite them.
    c.change();
    testing::internal::CaptureStderr();
    check_epsf();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.try_epsf, c.stays);
    EXPECT_EQ(err, c.stays ? "" : "kolmo: Can't make it EPSF, sorry\n");
  }
}

TEST(Run, ReverseList) {
  // reverse_list works on untyped pointers and knows nothing of Node, so the link is kept as the
  // first member.
  struct Node {
    Node* next;
    int value;
  };
  // Declared from last to first so that each node can take the address of the one after it.
  Node c{nullptr, 3}, b{&c, 2}, a{&b, 1};
  Node* head = static_cast<Node*>(reverse_list(&a));
  std::vector<int> order;
  for (Node* n = head; n != nullptr; n = n->next) order.push_back(n->value);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(reverse_list(nullptr), nullptr);
}

}  // namespace
