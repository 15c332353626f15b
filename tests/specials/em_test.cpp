// em: specials driven from special texts: the exact PostScript of each
// command, the messages, the point table across pages and its limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "output/primitives.h"
#include "output_fixture.h"
#include "specials/em.h"
#include "specials/keywords.h"
#include "specials/specials.h"

namespace {

// A special met at a device position; an empty text starts a new page.
struct Step {
  int32_t h;
  int32_t v;
  std::string text;
};

class Em : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    settings.hres = settings.vres = 300;
    settings.debug_flags = 0;
    // The limiter on error messages counts across specials; once it is used up, errors that should
    // show here would be silent.
    special_errors = SpecialErrors{};
    clear_em_points();
  }

  // The position is where the PostScript current point already is, so the
  // special's own synchronisation writes nothing.
  static void at(int32_t h, int32_t v) {
    // Current and last point are set alike. A test of the synchronisation itself must set them
    // apart, as PositionIsSynchronisedFirst does.
    output.cur_h = output.last_h = h;
    output.cur_v = output.last_v = v;
  }

  static void feed(const std::vector<Step>& steps) {
    for (Step step : steps) {
      at(step.h, step.v);
      // A new page clears the point table directly, since an empty special would do nothing. The
      // position set by the last moveto is not part of the table and survives.
      if (step.text.empty()) clear_em_points();
      else dospecial(step.text.data(), static_cast<int32_t>(step.text.size()));
    }
  }

  // What the steps wrote, on one line.
  static std::string run(const std::vector<Step>& steps) {
    Capture capture;
    feed(steps);
    return capture.one_line();
  }
};

TEST_F(Em, CommandsWriteTheirText) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* written;
    // Null demands an empty error stream; otherwise the text need only occur somewhere in it.
    const char* message;  // on the error stream, or null
  };
  // At 300 dots per inch 1pt is 300 / 72.27 = 4.2 dots, 0.5mm is 0.5 / 25.4 * 300 = 5.9, and
  // 4736286sp is one inch. A line with its own width leaves the old one on the PostScript stack
  // with currentlinewidth, and the bare setlinewidth at the end takes it back. Points 5 and 1618
  // differ by 1613, the size of the table, as do -3 and -1616, so each pair starts its search at
  // the same slot and the second has to find another.
  const Case cases[] = {
      {"linewidth in points", {{0, 0, "em:linewidth 1pt"}}, "4.2 setlinewidth", nullptr},
      {"linewidth without a blank", {{0, 0, "em: linewidth0.5mm"}}, "5.9 setlinewidth", nullptr},
      {"linewidth in sp", {{0, 0, "em:linewidth 4736286sp"}}, "300.0 setlinewidth", nullptr},
      {"unknown unit", {{0, 0, "em:linewidth 2 furlongs"}}, "", "Unknown em: special width"},
      {"unit case counts", {{0, 0, "em:linewidth 1PT"}}, "", "Unknown em: special width"},
      {"no number", {{0, 0, "em:linewidth pt"}}, "", "Unknown em: special width"},
      {"no width at all", {{0, 0, "em:linewidth"}}, "", "Unknown em: special width"},
      {"infinite width", {{0, 0, "em:linewidth infpt"}}, "", "Unknown em: special width"},
      {"negative width", {{0, 0, "em:linewidth -1pt"}}, "", "Unknown em: special width"},
      {"moveto writes nothing", {{10, 20, "em:moveto"}}, "", nullptr},
      {"lineto from the moveto",
       {{10, 20, "em:moveto"}, {30, 40, "em:lineto"}, {50, 60, "em:lineto"}},
       "np 10 20 a 30 40 li st np 30 40 a 50 60 li st", nullptr},
      {"moveto carries over pages", {{10, 20, "em:moveto"}, {0, 0, ""}, {5, 5, "em:lineto"}},
       "np 10 20 a 5 5 li st", nullptr},
      {"line between points", {{10, 20, "em:point 1"}, {30, 40, "em:point 2"}, {0, 0, "em:line 1,2"}},
       "np 10 20 a 30 40 li st", nullptr},
      {"end letters change nothing",
       {{10, 20, "em:point 1"}, {30, 40, "em:point 2"}, {0, 0, "em:line 1h , 2p"}},
       "np 10 20 a 30 40 li st", nullptr},
      {"line with a width",
       {{10, 20, "em:point 1"}, {30, 40, "em:point 2"}, {0, 0, "em:line 1v,2h,0.5mm"}},
       "np currentlinewidth 5.9 setlinewidth 10 20 a 30 40 li st setlinewidth", nullptr},
      {"line with an unknown width unit draws plainly",
       {{10, 20, "em:point 1"}, {30, 40, "em:point 2"}, {0, 0, "em:line 1,2,3xx"}},
       "np 10 20 a 30 40 li st", nullptr},
      {"a point defined again moves",
       {{10, 20, "em:point 7"}, {30, 40, "em:point 8"}, {50, 60, "em:point 7"}, {0, 0, "em:line 7,8"}},
       "np 50 60 a 30 40 li st", nullptr},
      {"numbers sharing a home slot",
       {{10, 20, "em:point 5"}, {30, 40, "em:point 1618"}, {0, 0, "em:line 1618 5"}},
       "np 30 40 a 10 20 li st", nullptr},
      {"negative numbers", {{10, 20, "em:point -3"}, {30, 40, "em:point -1616"}, {0, 0, "em:line -3,-1616"}},
       "np 10 20 a 30 40 li st", nullptr},
      {"message", {{0, 0, "em:message hello there"}}, "", "em message:  hello there\n"},
      {"unknown command", {{0, 0, "em:circle 3"}}, "",
       "Unknown em: command (em:circle 3) in \\special will be ignored"},
      {"graph of a file that is not there", {{0, 0, "em:graph pic.pcx"}}, "", "em:graph: pic.pcx: File not found"},
      {"graph without a file", {{0, 0, "em:graph"}}, "", "em:graph: no file given\n"},
  };
  for (const Case& c : cases) {
    special_errors = SpecialErrors{};
    // Clears the points but not the moveto position, so a case that uses lineto starts with a
    // moveto of its own.
    clear_em_points();
    testing::internal::CaptureStderr();
    std::string written = run(c.steps);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, c.written) << c.name;
    if (c.message != nullptr) EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    else EXPECT_EQ(err, "") << c.name;
  }
}

TEST_F(Em, PositionIsSynchronisedFirst) {
  // With the last point unknown, the move must be written out in full. The moveto command adds
  // nothing of its own, so what appears is the synchronisation alone.
  output.last_h = output.last_v = UNKNOWN_POSITION;
  Capture capture;
  output.cur_h = 10;
  output.cur_v = 20;
  std::string text = "em:moveto";
  dospecial(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(capture.text(), "10 20 a");
}

// A line to an undefined point is fatal, not skipped. Point 0 can be given without complaint, but
// a line cannot find it again.
TEST_F(Em, UnknownPointsEndTheRun) {
  const std::vector<std::vector<Step>> cases = {
      {{0, 0, "em:line 1,2"}},                                                // no point on the page
      {{10, 20, "em:point 1"}, {0, 0, "em:line 1,2"}},                       // the second is missing
      {{10, 20, "em:point 1"}, {30, 40, "em:point 2"}, {0, 0, ""}, {0, 0, "em:line 1,2"}},  // page before
      {{10, 20, "em:point 0"}, {0, 0, "em:line 0,0"}},                       // 0 marks a free slot
  };
  for (const auto& steps : cases) {
    // The leading steps run in this process and only the last one inside EXPECT_EXIT, so an exit
    // during the preparation cannot be taken for the expected one.
    std::vector<Step> setup(steps.begin(), steps.end() - 1);
    Capture capture;
    feed(setup);
    Step last = steps.back();
    EXPECT_EXIT(feed({last}), ::testing::ExitedWithCode(1), "!em: point [0-9] not defined");
  }
}

TEST_F(Em, TheTableHoldsSixteenHundredThirteenPoints) {
  Capture capture;
  // Numbers 1 to 1613 fill the table to the last slot, point i lying at (i, i).
  for (int i = 1; i <= em_table_size; i++) feed({{i, i, "em:point " + std::to_string(i)}});
  // Every slot is taken: a number already there still moves.
  feed({{5, 6, "em:point 1613"}});
  // One number more than there are slots. The exit is in a child process, so the table here stays
  // full until the page change below clears it.
  EXPECT_EXIT(feed({{0, 0, "em:point 1614"}}), ::testing::ExitedWithCode(1), "!Too many em: special points");
  // A new page has room again.
  feed({{0, 0, ""}, {1, 2, "em:point 1614"}, {3, 4, "em:point 1"}});
  // 1614 and 1 share a home slot, being 1613 apart, and both are still found after the page
  // change.
  EXPECT_EQ(run({{0, 0, "em:line 1614,1"}}), "np 1 2 a 3 4 li st");
}

TEST_F(Em, SkippedOnceTheLimiterIsSilent) {
  // Below zero the limiter has given up, and the errors that end the run in the two tests above
  // become silent skips.
  special_errors.special_errors_left = -1;
  Capture capture;
  for (int i = 1; i <= em_table_size; i++) feed({{i, i, "em:point " + std::to_string(i)}});
  // The table is full, so this point is dropped, and the line that names it next writes nothing.
  feed({{0, 0, "em:point 1614"}});
  EXPECT_EQ(run({{0, 0, "em:line 1614,1"}}), "");
  // Points stored before the table filled up still draw, with their width: point 1 is at 1 1 and
  // point 2 at 2 2.
  EXPECT_EQ(run({{0, 0, "em:line 1,2,1pt"}}), "np currentlinewidth 4.2 setlinewidth 1 1 a 2 2 li st setlinewidth");
}

TEST_F(Em, WidthsInDots) {
  EXPECT_DOUBLE_EQ(em_width_to_dots(1.5, "in"), 450.0);
  // The expected values are built from scaled points per inch, 4736286, and per unit: a dd of
  // 70124 comes to about 4.44 dots and a cc, twelve times as much, to about 53.3.
  EXPECT_NEAR(em_width_to_dots(1, "dd"), 300 * 70124.0 / 4736286.0, 1e-3);
  EXPECT_NEAR(em_width_to_dots(1, "cc"), 300 * 841489.0 / 4736286.0, 1e-3);
  // -1 tells the caller that the unit is unknown. Units match by case, so "Pt" is not "pt".
  EXPECT_EQ(em_width_to_dots(1, ""), -1.0);
  EXPECT_EQ(em_width_to_dots(1, "Pt"), -1.0);
}

TEST_F(Em, DebugLines) {
  // The same flag makes the dispatcher print its own line for each special, which is why the
  // messages below are searched for and not compared as a whole.
  settings.debug_flags = D_SPECIALS;
  testing::internal::CaptureStderr();
  run({{10, 20, "em:point 3"}, {30, 40, "em:point 4"}, {0, 0, "em:line 3,4,1pt"}, {1, 2, "em:moveto"},
       {3, 4, "em:lineto"}, {0, 0, "em:linewidth 1pt"}});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("em special: Point 3 is 10,20\n"), std::string::npos) << err;
  EXPECT_NE(err.find("em special: Line from point 3 to point 4\n"), std::string::npos) << err;
  EXPECT_NE(err.find("em special: Linewidth temporarily set to 4.2 dots\n"), std::string::npos) << err;
  EXPECT_NE(err.find("em special: moveto 1,2\n"), std::string::npos) << err;
  EXPECT_NE(err.find("em special: lineto 3,4\n"), std::string::npos) << err;
  EXPECT_NE(err.find("em special: Linewidth set to 4.2 dots\n"), std::string::npos) << err;
}

}  // namespace
