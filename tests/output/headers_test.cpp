// Header queue: no duplicates, costing from %%VMusage: or the file size,
// the budget it lowers, and the order headers are sent in.
#include "config/config.h"
#include "base/budget.h"
#include "driver/run.h"
#include "base/settings.h"
#include "dvi/sections.h"
#include "output/headers.h"
#include "output/primitives.h"
#include "output_fixture.h"

namespace {

// Checks how header files are costed, queued and sent, using small files written to the test's
// scratch directory. Queueing adds an item once per name and, when costing is on, takes the file's
// cost from the printer memory figures; sending then copies the queued files out in order. The
// fixture points the header search at the scratch directory. Tests set cost_counting and font_tag
// before they queue, because queue_header() reads both at that moment.
class HeadersTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    path = dir;
    config.header_path = path.c_str();
  }
  // Keeps the directory name for the whole test, since config.header_path is set from its
  // characters.
  std::string path;
};

// The text placed at a given offset in a file padded with blanks.
std::string padded(size_t offset, const std::string& text, size_t size) {
  // Blanks up to the offset, then the text, then blanks up to size. A text that already reaches
  // past size is not cut.
  std::string s(offset, ' ');
  s += text;
  if (s.size() < size) s += std::string(size - s.size(), ' ');
  return s;
}

TEST_F(HeadersTest, CostFromCommentOrSize) {
  struct Case {
    const char* name;
    std::string data;
    int32_t cost;
  };
  // The second number is the cost, and with only one number the file size counts. A negative
  // number gives 35000. The comment must start before offset 1004, which is 1024 less 20: at 1003
  // it is read, at 1004 the size of 1100 is used.
  const Case cases[] = {
      {"TwoNumbers", padded(0, "%!\n%%VMusage: 1000 2000\n", 3000), 2000},
      {"OneNumber", padded(0, "%%VMusage: 1000\n", 3000), 3000},
      {"NoComment", padded(0, "%!PS\n", 5000), 5000},
      {"Negative", padded(0, "%%VMusage: 1 -5\n", 3000), 35000},
      {"OnlyTheFirstCounts", "%%VMusage: 1 7\n%%VMusage: 1 9\n" + std::string(30, ' '), 7},
      {"StartsJustInside", padded(1003, "%%VMusage: 1 2", 1100), 2},
      {"StartsInTheLast20Bytes", padded(1004, "%%VMusage: 1 2", 1100), 1100},
      {"BeyondTheFirstKilobyte", padded(1500, "%%VMusage: 1 2", 1600), 1600},
      {"HugeNumberKeptIn32Bits", padded(0, "%%VMusage: 1 99999999999999\n", 100), INT32_MAX},
  };
  for (const Case& c : cases) {
    write_file(dir + "/h.pro", c.data);
    FILE* f = fopen((dir + "/h.pro").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(header_file_cost(f), c.cost) << c.name;
    fclose(f);
  }
}

// The result is 1 for a new item and 0 for a name already queued.
TEST_F(HeadersTest, QueueKeepsOneItemPerName) {
  write_file(dir + "/special.pro", "x\n");
  EXPECT_EQ(queue_header("special.pro"), 1);
  headers.font_tag = "Tag";
  EXPECT_EQ(queue_header("special.pro"), 0);
  ASSERT_NE(headers.header_list, nullptr);
  EXPECT_EQ(headers.header_list->next, nullptr);
  EXPECT_EQ(headers.header_list->font_name, nullptr);  // the first item's tag stands
}

TEST_F(HeadersTest, EarlyHeadersAreCostedWhenCostingStartsAndSentFirst) {
  write_file(dir + "/mine.pro", "%%VMusage: 0 500" + std::string(30, ' ') + "\nmine\n");
  write_file(dir + "/tex.pro", "%%VMusage: 0 3000" + std::string(30, ' ') + "\ntex\n");
  write_file(dir + "/late.pro", "%%VMusage: 0 40" + std::string(30, ' ') + "\nlate\n");
  printer_memory.swmem = 180000;
  queue_header("mine.pro");
  EXPECT_EQ(printer_memory.vm_left, 0);  // not costed yet
  // The next queue_header() costs what is already queued as well as its own file: 500 + 3000 =
  // 3500, taken from a vm_left of 0. It then leaves costing switched on.
  headers.cost_counting = COST_FROM_NEXT;
  queue_header("tex.pro");
  EXPECT_EQ(headers.cost_counting, COST_ON);
  EXPECT_EQ(printer_memory.vm_left, -3500);
  EXPECT_EQ(printer_memory.swmem, 180000);  // the balance is added to the budget later
  // During the prescan a header lowers both the section's room and the budget.
  printer_memory.vm_left = 10000;
  queue_header("late.pro");
  EXPECT_EQ(printer_memory.vm_left, 9960);
  EXPECT_EQ(printer_memory.swmem, 179960);

  Capture capture;
  send_headers();
  EXPECT_EQ(capture.text(),
            "%%BeginProcSet: mine.pro\nmine\n%%EndProcSet\n"
            "%%BeginProcSet: tex.pro\ntex\n%%EndProcSet\n"
            "%%BeginProcSet: late.pro\nlate\n%%EndProcSet\n");
}

// Each cost is first held to INT32_MAX. Two of them taken from 0 would pass the lower end of 32
// bits, so the balance stays at INT32_MIN instead of wrapping to a positive value.
TEST_F(HeadersTest, AbsurdCostsStopAtTheLimit) {
  write_file(dir + "/a.pro", "%%VMusage: 1 99999999999" + std::string(30, ' ') + "\n");
  write_file(dir + "/b.pro", "%%VMusage: 1 99999999999" + std::string(30, ' ') + "\n");
  headers.cost_counting = COST_ON;
  queue_header("a.pro");
  queue_header("b.pro");
  EXPECT_EQ(printer_memory.vm_left, INT32_MIN);
  EXPECT_EQ(printer_memory.swmem, 180000);
}

// The tag is read when the item is queued, so clearing it afterwards affects only later items. An
// item with a tag is bracketed as a font, one without as a procset.
TEST_F(HeadersTest, FontTagTravelsWithItsItem) {
  write_file(dir + "/font.pfa", "font\n");
  write_file(dir + "/other.pro", "other\n");
  headers.font_tag = "Utopia-Regular";
  queue_header("font.pfa");
  headers.font_tag = nullptr;
  queue_header("other.pro");
  Capture capture;
  send_headers();
  EXPECT_EQ(capture.text(),
            "%%BeginFont: Utopia-Regular\nfont\n%%EndFont\n"
            "%%BeginProcSet: other.pro\nother\n%%EndProcSet\n");
}

// Costing needs the file's contents, so a missing file already ends the run while it is being
// queued.
TEST_F(HeadersTest, MissingHeaderIsFatalWhenCosted) {
  headers.cost_counting = COST_ON;
  EXPECT_EXIT(queue_header("nowhere.pro"), ::testing::ExitedWithCode(1),
              "Couldn't find header file nowhere.pro");
}

}  // namespace
