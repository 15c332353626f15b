// The paper choice: by name, by size (straight or turned), a paper that
// accepts any size, crop marks, EPSF, and the warnings on the way.
#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "config/dimensions.h"
#include "base/messages.h"
#include "base/settings.h"
#include "output/document.h"
#include "output/headers.h"
#include "output/paper.h"
#include "driver/run.h"

namespace {

// parse_dimension gets the address of a local pointer, so the caller's literal stays as it is. The
// result is in scaled points, the unit of the paper fields.
int32_t sp(const char* dimension) {
  const char* p = dimension;
  return parse_dimension(&p);
}

// Each test fills the global settings and paper list, runs choose_paper() once or more, then reads
// the globals back.
class ChoosePaper : public testing::Test {
 protected:
  // Tests also call this by hand between cases to get a fresh run. It leaves store alone, so a
  // case that needs papers must call papers() afterwards.
  void SetUp() override {
    reset_run_state();
    pool_new_block();
  }
  // Papers in list order (as the run leaves them after reversing).
  void papers(std::initializer_list<PaperSize> list) {
    store.assign(list);
    // The links and the list head point into store itself, so they are set only once the vector
    // has its final elements.
    for (size_t i = 0; i < store.size(); i++) store[i].next = i + 1 < store.size() ? &store[i + 1] : nullptr;
    config.paper_list = store.empty() ? nullptr : &store[0];
  }
  void size(const char* w, const char* h) {
    document_paper.paper_width = sp(w);
    document_paper.paper_height = sp(h);
  }
  // Runs the choice; returns what it said.
  std::string choose() {
    testing::internal::CaptureStderr();
    choose_paper();
    return testing::internal::GetCapturedStderr();
  }
  // A null dimension becomes 0; a paper with both at 0 accepts any size.
  static PaperSize make(const char* name, const char* w, const char* h) {
    return PaperSize{nullptr, w ? sp(w) : 0, h ? sp(h) : 0, name, ""};
  }
  // Owns the list entries. choose_paper() may write a size into one, which tests read back here.
  std::vector<PaperSize> store;
};

// With an empty list the built-in paper is taken: 8.5in by 11in, which is 40258437 by 52099154
// scaled points.
TEST_F(ChoosePaper, NothingConfiguredNothingAsked) {
  EXPECT_EQ(choose(), "");
  EXPECT_EQ(paper.chosen_paper, &paper.default_paper);
  EXPECT_EQ(document_paper.paper_width, 40258437);
  EXPECT_EQ(document_paper.paper_height, 52099154);
}

// Both A4 entries match "a4" and the later one wins, hence 200mm. The second half shows that a
// difference in case alone still matches.
TEST_F(ChoosePaper, ByNameIgnoringCaseTheLastOfEqualNames) {
  papers({make("letter", "8.5in", "11in"), make("A4", "210mm", "297mm"), make("a4", "200mm", "290mm")});
  settings.paper_format = "a4";
  EXPECT_EQ(choose(), "");
  EXPECT_EQ(paper.chosen_paper, &store[2]);
  EXPECT_EQ(document_paper.paper_width, sp("200mm"));
  SetUp();
  papers({make("letter", "8.5in", "11in"), make("A4", "210mm", "297mm")});
  settings.paper_format = "a4";
  choose();
  EXPECT_EQ(paper.chosen_paper, &store[1]);
}

TEST_F(ChoosePaper, BySize) {
  struct Case {
    const char* w;
    const char* h;
    int chosen;  // index into the papers
    bool landscape;
    // The page keeps the size asked for, even when a slightly different paper is chosen: 8.6in
    // stays 8.6in on letter.
    int32_t page_w, page_h;
  };
  const Case cases[] = {
      // Within a quarter inch of letter.
      {"8.5in", "11in", 1, false, sp("8.5in"), sp("11in")},
      {"8.6in", "10.8in", 1, false, sp("8.6in"), sp("10.8in")},
      // Letter turned.
      {"11in", "8.5in", 1, true, sp("11in"), sp("8.5in")},
      // Off by more than a quarter inch: the zero-size paper takes the size.
      {"8.5in", "11.3in", 2, false, sp("8.5in"), sp("11.3in")},
  };
  for (const Case& c : cases) {
    SetUp();
    papers({make("a4", "210mm", "297mm"), make("letter", "8.5in", "11in"), make("any", nullptr, nullptr)});
    size(c.w, c.h);
    EXPECT_EQ(choose(), "") << c.w << "," << c.h;
    EXPECT_EQ(paper.chosen_paper, &store[size_t(c.chosen)]) << c.w << "," << c.h;
    EXPECT_EQ(document_paper.landscape, c.landscape) << c.w << "," << c.h;
    EXPECT_EQ(document_paper.paper_width, c.page_w) << c.w << "," << c.h;
    EXPECT_EQ(document_paper.paper_height, c.page_h) << c.w << "," << c.h;
  }
  // These read the list left by the last case, 8.5in by 11.3in. Its height is 0.3in from letter's
  // and about 0.39in from a4's, so the any-size entry took it.
  EXPECT_EQ(store[2].width, sp("8.5in"));
  EXPECT_EQ(store[2].height, sp("11.3in"));
}

TEST_F(ChoosePaper, UnmatchedSizeOverwritesTheFirstPaper) {
  papers({make("a4", "210mm", "297mm"), make("letter", "8.5in", "11in")});
  size("5in", "7in");
  // Set beforehand to show that an upright size clears the flag.
  document_paper.landscape = true;
  EXPECT_NE(choose().find("no match for special paper size found; using default"), std::string::npos);
  EXPECT_EQ(paper.chosen_paper, &store[0]);
  EXPECT_FALSE(document_paper.landscape);
  EXPECT_EQ(store[0].width, sp("5in"));
  EXPECT_EQ(store[0].height, sp("7in"));
  SetUp();
  papers({make("a4", "210mm", "297mm")});
  size("7in", "5in");
  choose();
  EXPECT_TRUE(document_paper.landscape);
  EXPECT_EQ(store[0].width, sp("5in"));  // the paper itself stays upright
  EXPECT_EQ(document_paper.paper_width, sp("7in"));
}

// 2368143 scaled points is half an inch, a quarter inch for the mark margin on each side.
TEST_F(ChoosePaper, CropMarksAlone) {
  settings.crop_marks = true;
  std::string said = choose();
  EXPECT_NE(said.find("warning: -k crop marks wanted, but no paper size specified; using default"),
            std::string::npos);
  EXPECT_NE(said.find("no match for special paper size found; using default"), std::string::npos);
  EXPECT_EQ(document_paper.paper_width, 40258437 + 2368143);
  EXPECT_EQ(document_paper.paper_height, 52099154 + 2368143);
  ASSERT_NE(headers.header_list, nullptr);
  EXPECT_STREQ(headers.header_list->file_name, "crop.pro");
}

TEST_F(ChoosePaper, CropMarksOnAGivenSize) {
  papers({make("any", nullptr, nullptr)});
  settings.crop_marks = true;
  size("5in", "7in");
  EXPECT_EQ(choose(), "");
  EXPECT_EQ(document_paper.paper_width, sp("5in") + 2368143);
  // The any-size entry records the enlarged size, 7.5in high, not the 7in asked for.
  EXPECT_EQ(store[0].height, sp("7in") + 2368143);
}

// Neither the requested name nor the listed a4 counts once try_epsf is set.
TEST_F(ChoosePaper, EpsfAlwaysTakesTheBuiltInPaper) {
  papers({make("a4", "210mm", "297mm")});
  document_job.try_epsf = true;
  settings.paper_format = "a4";
  EXPECT_EQ(choose(), "");
  EXPECT_EQ(paper.chosen_paper, &paper.default_paper);
  EXPECT_EQ(document_paper.paper_width, 40258437);
}

TEST_F(ChoosePaper, NamedPaperComparedWithTheSizeAsked) {
  struct Case {
    const char* name;
    const char* w;
    const char* h;
    bool landscape;
    const char* said;
  };
  // a4 is about 8.27in by 11.69in: larger both ways than 8in by 11in, smaller both ways than 8.5in
  // by 12in. With landscape set, 297mm by 210mm agrees with it.
  const Case cases[] = {
      {"a4", "8in", "11in", false, "note: -t selected paper may be too large"},
      {"a4", "8.5in", "12in", false, "warning: -t selected paper may be too small"},
      {"a4", "210mm", "297mm", false, ""},
      {"a4", "297mm", "210mm", true, ""},
      {"nosuch", "8.5in", "11in", false, "no match for papersize"},
  };
  for (const Case& c : cases) {
    SetUp();
    papers({make("letter", "8.5in", "11in"), make("a4", "210mm", "297mm")});
    settings.paper_format = c.name;
    // Must follow SetUp(), which would reset it.
    document_paper.landscape = c.landscape;
    size(c.w, c.h);
    std::string said = choose();
    // An empty text demands complete silence; otherwise a part is enough, since a list of known
    // papers can follow the message.
    if (c.said[0] == '\0')
      EXPECT_EQ(said, "") << c.name << " " << c.w;
    else
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << " " << c.w << ": " << said;
  }
}

// There is no SetUp() between the two calls, so the first choice, the head of the list, stands
// although a name is given later.
TEST_F(ChoosePaper, ChosenOncePerRun) {
  papers({make("letter", "8.5in", "11in"), make("a4", "210mm", "297mm")});
  choose();
  settings.paper_format = "a4";
  choose();
  EXPECT_EQ(paper.chosen_paper, &store[0]);
}

}  // namespace
