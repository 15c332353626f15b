// tpic graphics driven from special texts: the exact PostScript each
// command writes, the messages of bad arguments, and the limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "fonts/records.h"
#include "output/primitives.h"
#include "output_fixture.h"
#include "specials/drawPS.h"
#include "specials/specials.h"

namespace {

class Tpic : public OutputTest {
 protected:
  // At 300 dots per inch and magnification 1000, a tpic length of 1000 is 300 dots. Offsets count
  // from the position (100, 200), so "pa 1000 0" lands at 400 200 and "pa 1000 1000" at 400 500.
  void SetUp() override {
    OutputTest::SetUp();
    tpic = TpicState{};
    settings.hres = settings.vres = 300;
    dvi_units.magnification = 1000;
    output.cur_h = 100;
    output.cur_v = 200;
  }

  // Feeds the specials in order and returns what they wrote, on one line.
  std::string run(const std::vector<std::string>& specials) {
    Capture capture;
    // Each text is copied because dospecial takes a writable buffer and the list is const.
    for (std::string text : specials) dospecial(text.data(), static_cast<int32_t>(text.size()));
    return capture.one_line();
  }
};

struct Case {
  const char* name;
  std::vector<std::string> specials;
  const char* written;
};

TEST_F(Tpic, CommandsWriteTheirPaths) {
  // Dashes: 0.1 inch is 30 dots, so a 300-dot line takes 10, made 11, of 27.27 dots each. Dots:
  // ten periods of 2 + 27.80 cover 298 dots and leave 2 for the closing dot. Spline: it runs
  // straight to the middle of the first segment, curves to the middle of the last with control
  // points two thirds of the way to the corner, then runs straight to the end. A negative spline
  // length means dots, and the 2-dot pen comes off the gap: 30 - 2 = 28.
  const Case cases[] = {
      {"pen size truncates", {"pn 8"}, "2 setlinewidth"},
      {"closed triangle", {"pa 0 0", "pa 1000 0", "pa 0 0", "fp"}, "np 100 200 a 400 200 li closepath st"},
      {"open path ends with a line", {"pa 0 0", "pa 1000 0", "pa 1000 1000", "fp"},
       "np 100 200 a 400 200 li 400 500 li st"},
      {"shaded path fills then strokes",
       {"sh 0.25", "pa 0 0", "pa 1000 0", "pa 0 0", "fp"},
       "0.750 setgray np 100 200 a 400 200 li closepath fil 0 setgray np 100 200 a 400 200 li closepath st"},
      {"invisible shaded path only fills", {"bk", "pa 0 0", "pa 1000 0", "pa 0 0", "ip"},
       "0 setgray np 100 200 a 400 200 li closepath fil 0 setgray"},
      {"invisible path alone draws nothing", {"pa 0 0", "pa 1000 0", "ip"}, ""},
      {"dash count made odd", {"pa 0 0", "pa 1000 0", "da 0.1"},
       "np [ 27.27 ] 0 setdash 100 200 a 400 200 li st [] 0 setdash [] 0 setdash"},
      {"dots leave room for the pen", {"pa 0 0", "pa 1000 0", "dt 0.1"},
       "np [ 2 27.80 ] 0 setdash 100 200 a 400 200 li st [] 0 setdash [] 0 setdash"},
      {"spline through three points", {"pa 0 0", "pa 1000 0", "pa 1000 1000", "sp"},
       "np 100 200 a 150 0 rl 100 0 150 50 150 150 rc 400 500 li st"},
      {"dashed spline", {"pa 0 0", "pa 1000 0", "sp 0.1"},
       "[ 30 ] 0 setdash np 100 200 a 150 0 rl 400 200 li st [] 0 setdash"},
      {"dotted spline", {"pa 0 0", "pa 1000 0", "sp -0.1"},
       "[ 2 28 ] 0 setdash np 100 200 a 150 0 rl 400 200 li st [] 0 setdash"},
      {"circle", {"ar 0 0 1000 1000 0 3.14159265358"}, "np 100 200 300 0.00 180.00 arc st"},
      {"ellipse", {"ar 1000 0 1000 500 0 6.28318530716"}, "np 400 200 300 150 0.00 360.00 ellipse st"},
      {"arc of equal angles is a dot", {"ar 0 0 1000 1000 0 0"}, "np 400 200 a 401 201 li st"},
      {"shaded arc fills first", {"wh", "ar 0 0 1000 1000 0 1"},
       "1 setgray np 100 200 300 0.00 57.30 arc fil 0 setgray np 100 200 300 0.00 57.30 arc st"},
      {"invisible arc", {"ia 0 0 1000 1000 0 1"}, ""},
      {"texture sets the grey of the next shade", {"tx 5", "sh"}, "0.500 setgray"},
      {"texture of several digits", {"tx F0 00", "sh"}, "0.750 setgray"},
      {"shade level out of range keeps the grey", {"sh 0.25", "sh 1.5"}, "0.750 setgray 0.750 setgray"},
  };
  for (const Case& c : cases) {
    // Points and grey outlast a special, so a case that left either behind would change the next
    // one.
    tpic = TpicState{};
    EXPECT_EQ(run(c.specials), c.written) << c.name;
  }
}

// Magnification 2000 doubles lengths and the vertical resolution is twice the horizontal one, so
// 500 units are 300 dots across and 600 down: the line ends at 400 800, and the circle gets radii
// 300 and 600.
TEST_F(Tpic, MagnificationAndResolutionScaleEveryLength) {
  dvi_units.magnification = 2000;
  settings.vres = 600;
  EXPECT_EQ(run({"pa 0 0", "pa 500 500", "fp"}), "np 100 200 a 400 800 li st");
  // A circle on pixels taller than wide keeps its shape as an ellipse.
  EXPECT_EQ(run({"ar 0 0 500 500 0 3.14159265358"}), "np 100 200 300 600 0.00 180.00 ellipse st");
}

TEST_F(Tpic, BadArgumentsAreReportedAndSkipped) {
  struct Bad {
    std::vector<std::string> specials;
    const char* message;
  };
  // These arguments give a message and the run goes on, unlike a malformed "pa", which ends it.
  // The grey of a shade is written as one minus the level, so a level of 1.5 has no grey and is
  // refused.
  const Bad cases[] = {
      {{"pn x"}, "Illegal .ps command format"},
      {{"pa 0 0", "fp"}, "Path less than 2 points - ignored"},
      {{"pa 0 0", "pa 1 1", "da x"}, "Illegal format for dotted/dashed line"},
      {{"pa 0 0", "pa 1 1", "dt -1"}, "Length of dash/dot cannot be negative"},
      {{"sp x"}, "Illegal format for dotted/dashed spline"},
      {{"sp"}, "Spline less than two points - ignored"},
      {{"ar 1 2 3"}, "Illegal arc specification"},
      {{"sh x"}, "Illegal format for shade level"},
      {{"sh 1.5"}, "Invalid shade level"},
      {{"tx 5G"}, "Invalid character in .tx pattern"},
      {{"sh 0.5", "pa 0 0", "pa 1000 0", "pa 0 1000", "fp"}, "Attempt to fill a non-closed path"},
  };
  for (const Bad& c : cases) {
    tpic = TpicState{};
    testing::internal::CaptureStderr();
    run(c.specials);
    std::string err = testing::internal::GetCapturedStderr();
    // The message is searched for rather than compared, since other text may stand around it on
    // the error stream.
    EXPECT_NE(err.find(c.message), std::string::npos) << c.message << ": " << err;
  }
  // A path kept after a bad dash length is drawn by the next good command.
  tpic = TpicState{};
  testing::internal::CaptureStderr();
  // "da 0" is refused but does not throw the points away, so "fp" still finds the two of them.
  EXPECT_EQ(run({"pa 0 0", "pa 1000 0", "da 0", "fp"}), "np 100 200 a 400 200 li st");
  // The capture has to be ended before another can start; the text itself was checked above.
  testing::internal::GetCapturedStderr();
}

TEST_F(Tpic, TheSixHundredthPointEndsTheRun) {
  // 598 points leave room for one more: the next call brings the path to 599 and the one after it
  // exits.
  std::vector<std::string> points(598, "pa 1 1");
  Capture capture;
  for (std::string text : points) dospecial(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(tpic.path_length, 598);
  std::string last = "pa 1 1";
  dospecial(last.data(), static_cast<int32_t>(last.size()));
  EXPECT_EQ(tpic.path_length, 599);
  // The exit happens in a child process, so here path_length remains 599 and the test can go on.
  EXPECT_EXIT(dospecial(last.data(), static_cast<int32_t>(last.size())), ::testing::ExitedWithCode(1),
              "! Too many points");
  // Makes room again, so that the next exit comes from the missing second coordinate and not from
  // the limit.
  tpic.path_length = 0;
  std::string bad = "pa 1";
  EXPECT_EXIT(dospecial(bad.data(), static_cast<int32_t>(bad.size())), ::testing::ExitedWithCode(1),
              "! Malformed path expression");
}

}  // namespace
