// Colour specials from strings: what each writes in both passes, the page
// records that give every page the colour of document order, and the
// limits.
#include <gtest/gtest.h>

#include <string>

#include "output/headers.h"
#include "output/primitives.h"
#include "output_fixture.h"
#include "specials/colour.h"
#include "specials/specials.h"

namespace {

void scan(std::string text) { predospecial(text.data(), static_cast<int32_t>(text.size()), true); }
void put(std::string text) { dospecial(text.data(), static_cast<int32_t>(text.size())); }

class Colour : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    init_colors();
    header_requests = HeaderRequests{};
  }
  void TearDown() override { init_colors(); }
  // What the output pass writes for these specials.
  std::string written(std::initializer_list<const char*> specials) {
    output = OutputState{};
    Capture capture;
    for (const char* s : specials) put(s);
    return capture.text();
  }
  // The scan of a page at `position`, with its specials.
  void scan_page(int32_t position, std::initializer_list<const char*> specials, int32_t number = 1) {
    restore_page_colors(position, number, 0);
    for (const char* s : specials) scan(s);
  }
  // The start of the page at `position` in the output pass.
  std::string page_start(int32_t position) {
    output = OutputState{};
    Capture capture;
    restore_page_colors(position, 0, 1);
    return capture.text();
  }
  std::string stack() const { return color_state.color_stack; }
};

TEST_F(Colour, WhatEachFormWrites) {
  const std::pair<const char*, const char*> cases[] = {
      {"color push rgb 1 0 0", "1 0 0 TeXcolorrgb"},
      {"color push  cmyk 0 0 1 0", "0 0 1 0 TeXcolorcmyk"},
      {"color push gray 0.5", "0.5 TeXcolorgray"},
      {"color push hsb 0.3 1 1", "0.3 1 1 TeXcolorhsb"},
      {"color push ForestGreen", "ForestGreen"},
      {"color push \"1 0 0 setrgbcolor", "1 0 0 setrgbcolor"},
      {"color rgb 0 0 1", "0 0 1 TeXcolorrgb"},
      {"color Blue", "Blue"},
      // Unknown models and names pass as they are: the document's own
      // PostScript error, as with any literal PostScript.
      {"color push foo 1 2", "1 2 TeXcolorfoo"},
      {"color push rgb", "rgb"},
  };
  for (const auto& [special, expected] : cases) {
    init_colors();
    EXPECT_EQ(written({special}), expected) << special;
  }
  init_colors();
  EXPECT_EQ(written({"color push Red", "color push Blue", "color pop", "color pop", "color pop"}),
            "Red Blue Red Black");
}

TEST_F(Colour, APushWithABlankReachesTheStackAsTheNameInBothPasses) {
  scan("color push Red");
  EXPECT_EQ(stack(), "\nBlack\nRed");
  init_colors();
  output = OutputState{};
  Capture capture;
  put("color push Red");
  EXPECT_EQ(stack(), "\nBlack\nRed");
  EXPECT_EQ(capture.text(), "Red");
}

TEST_F(Colour, TheScanWritesNothingAndAsksForTheHeader) {
  Capture capture;
  scan("color push rgb 1 0 0");
  scan("color pop");
  scan("background gray 0.9");
  EXPECT_EQ(capture.text(), "");
  EXPECT_TRUE(header_requests.color_pro_needed);
}

TEST_F(Colour, ADocumentWithoutColourWritesNoColour) {
  scan_page(100, {});
  scan_page(200, {});
  EXPECT_EQ(page_start(200), "");
  EXPECT_EQ(page_start(100), "");
}

TEST_F(Colour, PushedOnPageOnePoppedOnPageThree) {
  scan_page(100, {"color push rgb 1 0 0"});
  scan_page(200, {});
  scan_page(300, {"color pop"});
  scan_page(400, {});
  // Any order of output: each page starts in the colour of document order.
  for (int32_t page : {400, 300, 200, 100, 200}) {
    std::string expected = page == 200 || page == 300 ? "1 0 0 TeXcolorrgb" : "";
    EXPECT_EQ(page_start(page), expected) << page;
  }
  // A pop on page 3 printed after page 1 acts on page 3's own copy.
  page_start(300);
  EXPECT_EQ(written({"color pop"}), "Black");
}

TEST_F(Colour, BackgroundFromAMiddlePageOn) {
  scan_page(100, {});
  scan_page(200, {"color push Red", "background rgb 1 1 0.8"});
  scan_page(300, {});
  scan_page(400, {"background White"});
  EXPECT_EQ(page_start(100), "");
  EXPECT_EQ(page_start(200), "gsave 1 1 0.8 TeXcolorrgb clippath fill grestore");
  EXPECT_EQ(page_start(300), "gsave 1 1 0.8 TeXcolorrgb clippath fill grestore Red");
  EXPECT_EQ(page_start(400), "Red");
}

// Pages that start as a document starts ("Black" alone, no background)
// keep no record: a document without colour holds none, however long.
TEST_F(Colour, OnlyPagesStartingInColourKeepARecord) {
  auto records = [] {
    int count = 0;
    for (PageColorState* bucket : color_state.page_color_table)
      for (PageColorState* r = bucket; r != nullptr; r = r->next) count++;
    return count;
  };
  for (int32_t page = 100; page <= 5000; page += 100) scan_page(page, {});
  EXPECT_EQ(records(), 0);
  // A page that starts without a record, scanned again after its specials
  // (a page that did not fit its section), starts from the first state again.
  scan_page(5100, {"color push Red"});
  scan_page(5100, {});
  EXPECT_EQ(stack(), "\nBlack");
  EXPECT_EQ(records(), 0);
  scan_page(5100, {"color push Red"});
  scan_page(5200, {"background Yellow"});  // its record is made when needed
  scan_page(5300, {"color pop"});
  scan_page(5400, {});
  EXPECT_EQ(records(), 3);
  const std::pair<int32_t, const char*> starts[] = {
      {5400, "gsave Yellow clippath fill grestore"},
      {5300, "gsave Yellow clippath fill grestore Red"},
      {5200, "gsave Yellow clippath fill grestore Red"},
      {5100, ""},
      {100, ""},
  };
  for (const auto& [page, expected] : starts) EXPECT_EQ(page_start(page), expected) << page;
  // A page printed after a coloured one starts in black again.
  page_start(5300);
  EXPECT_EQ(page_start(5100), "");
  EXPECT_EQ(stack(), "\nBlack");
}

TEST_F(Colour, AGlobalChangeInsidePushedColours) {
  testing::internal::CaptureStderr();
  scan_page(100, {"color push Red", "color push Blue", "color Green"}, 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "You've mistakenly made a global color change to Green within nested colors\n"
            "on page 7. Will try to recover.\n");
  EXPECT_EQ(stack(), "\nGreen");
  // The output pass says nothing and leaves one entry as well.
  page_start(100);
  testing::internal::CaptureStderr();
  EXPECT_EQ(written({"color push Red", "color push Blue", "color Green"}), "Red Blue Green");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(stack(), "\nGreen");
}

TEST_F(Colour, Limits) {
  // 1500 pushes of one character need 3000 characters and more.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 1500; i++) scan("color push x");
      },
      testing::ExitedWithCode(1), "kolmo: ! out of color stack space\n");
  // A background of more than 120 characters is refused; the old one stays.
  scan_page(100, {"background Red"});
  testing::internal::CaptureStderr();
  scan(("background " + std::string(121, 'x')).c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kolmo:  color name too long; ignored\n");
  scan(("background " + std::string(120, 'y')).c_str());
  EXPECT_EQ(std::string(color_state.background_color), std::string(120, 'y'));
  // A model name of 200 characters is cut to 100 in the procedure's name.
  init_colors();
  std::string model(200, 'm');
  EXPECT_EQ(written({("color push " + model + " 1").c_str()}), "1\nTeXcolor" + std::string(100, 'm'));
  // A pop with nothing pushed does nothing.
  init_colors();
  EXPECT_EQ(written({"color pop", "color"}), "");
}

}  // namespace
