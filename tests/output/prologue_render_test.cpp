// tex.pro as a printer runs it: pages rendered by Ghostscript at the job's
// resolution, compared pixel for pixel with positions worked out here from
// the placement rules alone (DVI origin one inch from the top left corner;
// a rule's lower left pixel at the reference point's pixel).
#include <set>
#include <sstream>

#include "fonts/records.h"
#include "output/document.h"
#include "output/primitives.h"
#include "ghostscript.h"
#include "output_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

std::string tex_pro() { return read_file(std::string(KOLMO_PROLOGUE_DIR) + "/tex.pro"); }

struct Page {
  int hres = 300, vres = 300;
  double width_pt = 612, height_pt = 792;  // the device's paper
};

// Renders the PostScript with Ghostscript; returns the black pixels of the
// given page (from 1).
bool render(const std::string& ps, const Page& page, const std::string& dir, Pixels& black,
            int& width, int& height, int page_number = 1) {
  std::string in = dir + "/page.ps";
  write_file(in, ps);
  testkit::GsOptions o;
  o.xdpi = page.hres;
  o.ydpi = page.vres;
  o.width_pt = page.width_pt;
  o.height_pt = page.height_pt;
  o.fixed_media = true;
  o.pages = dir + "/page%d.pbm";
  testkit::GsRender g = testkit::ghostscript(in, o);
  if (g.run.exit_code != 0 || g.pages.size() < static_cast<size_t>(page_number)) return false;
  const Bitmap& b = g.pages[page_number - 1];
  width = b.width;
  height = b.height;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      if (b.at(x, y)) black.insert({x, y});
    }
  }
  return true;
}

struct Rule {
  int h, v, w, t;
};

struct RuleCase {
  const char* name;
  Page page;
  int32_t paper_w, paper_h;  // scaled points, as given to @start
  bool landscape;
  std::vector<Rule> rules;
  bool level1 = false;  // as on a printer without rectfill
};

// gtest shows a case by its name.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// tex.pro as a printer without rectfill sees it.
std::string level1_tex_pro() {
  std::string text = tex_pro();
  size_t at = text.find("/rectfill where");
  if (at != std::string::npos) text.replace(at, 15, "/no-rectfill where");
  return text;
}

// Where DVI pixel (h, v) lands on the device.
std::pair<int, int> device_pixel(const RuleCase& c, int h, int v) {
  if (c.landscape) {
    // The page is turned a quarter to the left: its top along the paper's left edge.
    int paper_rows = static_cast<int>(c.page.height_pt * c.page.vres / 72 + 0.5);
    return {c.page.hres + v, paper_rows - c.page.vres - 1 - h};
  }
  return {c.page.hres + h, c.page.vres + v};
}

class RuleRender : public OutputTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleRender, RulesBlackenExactlyTheirPixels) {
  if (!testkit::have_ghostscript()) GTEST_SKIP() << "Ghostscript not installed";
  const RuleCase& c = GetParam();
  std::ostringstream ps;
  ps << (c.level1 ? level1_tex_pro() : tex_pro()) << "TeXDict begin\n"
     << c.paper_w << " " << c.paper_h << " 1000 " << c.page.hres << " " << c.page.vres
     << " (t) @start\n"
     << (c.landscape ? "@landscape\n" : "") << "1 0 bop\n";
  Pixels expected;
  int last_w = -1, last_t = -1;
  for (const Rule& r : c.rules) {
    if (r.w == last_w && r.t == last_t) ps << r.h << " " << r.v << " V\n";
    else ps << r.h << " " << r.v << " " << r.w << " " << r.t << " v\n";
    last_w = r.w;
    last_t = r.t;
    for (int x = r.h; x < r.h + r.w; x++) {
      for (int y = r.v - r.t + 1; y <= r.v; y++) expected.insert(device_pixel(c, x, y));
    }
  }
  ps << "eop\nend\n";
  Pixels black;
  int width = 0, height = 0;
  ASSERT_TRUE(render(ps.str(), c.page, dir, black, width, height));
  std::vector<std::pair<int, int>> missing, extra;
  for (const auto& p : expected) {
    bool on_paper = p.first >= 0 && p.second >= 0 && p.first < width && p.second < height;
    if (on_paper && !black.count(p)) missing.push_back(p);
  }
  for (const auto& p : black) {
    if (!expected.count(p)) extra.push_back(p);
  }
  ASSERT_TRUE(missing.empty()) << missing.size() << " missing, first at " << missing[0].first
                               << "," << missing[0].second;
  ASSERT_TRUE(extra.empty()) << extra.size() << " extra, first at " << extra[0].first << ","
                             << extra[0].second;
}

const std::vector<Rule> sample_rules = {
    {0, 0, 1, 1},       {10, 5, 3, 2},     {20, 20, 3, 2},   {40, 600, 1, 500},
    {50, 700, 500, 1},  {-100, -50, 7, 3}, {2000, 2500, 13, 17}, {777, 333, 2, 2},
    {778, 336, 2, 2},   {1, 2, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(
    Pages, RuleRender,
    ::testing::Values(
        RuleCase{"Letter300", {300, 300, 612, 792}, 40258437, 52099154, false, sample_rules},
        RuleCase{"Letter600", {600, 600, 612, 792}, 40258437, 52099154, false, sample_rules},
        RuleCase{"A4", {300, 300, 595.276, 841.89}, 39158276, 55380990, false, sample_rules},
        RuleCase{"UnequalResolutions", {300, 600, 612, 792}, 40258437, 52099154, false,
                 sample_rules},
        RuleCase{"Landscape", {300, 300, 612, 792}, 52099154, 40258437, true, sample_rules},
        RuleCase{"WithoutRectfill", {300, 300, 612, 792}, 40258437, 52099154, false,
                 sample_rules, true}),
    [](const auto& tp) { return std::string(tp.param.name); });

// A test font for the motion check: code 'a' + k has an escapement of k
// pixels and blackens the one pixel at its reference point's pixel.
const char* dot_font = R"(
/KDotFont 8 dict dup begin
/FontType 3 def /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 1 1] def
/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for
/BuildChar { exch pop 97 sub 0 0 0 1 1 setcachedevice 0.25 0.25 0.5 0.5 rectfill } def
end definefont pop
TeXDict begin /Fa { /KDotFont findfont setfont } def end
)";

// Characters and rules placed by the primitives along a long random walk:
// every motion letter, the last delta of b and c..k, strings cut at their
// length limit and rules in between must all agree with where the printer's
// current point really is.
TEST_F(OutputTest, MotionsPutEveryCharacterOnItsPixel) {
  if (!testkit::have_ghostscript()) GTEST_SKIP() << "Ghostscript not installed";
  FontRecord font{};
  font.section_font_number = 1;
  fonts.current_font = &font;
  Pixels expected;
  std::string body;
  {
    Capture capture;
    emit_word("TeXDict");
    emit_word("begin");
    emit_line("40258437 52099154 1000 300 300 (t) @start");
    emit_word("1");
    emit_word("0");
    emit_word("bop");
    output.last_delta = 0;
    reset_positions();
    uint32_t seed = 2026;
    auto next = [&seed](int n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    int h = 0, v = 0, delta = 30, width = 0;
    for (int i = 0; i < 3000; i++) {
      int kind = next(20);
      if (kind < 8) {
        h += width + next(13) - 6;  // near the end of the previous character
      } else if (kind < 14) {
        delta += next(9) - 4;  // near the last delta
        if (delta < 5 || delta > 90) delta = 30;
        h += width + delta;
      } else if (kind < 16) {
        h += width + next(400) - 200;
      } else if (kind < 18) {
        v = next(2800);
        h = next(2000);
      } else if (kind < 19) {
        v += next(9) - 4;
      } else {
        reset_positions();  // as after literal PostScript
      }
      if (h < 0 || h > 2200) h = next(2000);
      if (v < 0 || v > 2900) v = next(2800);
      output.cur_h = h;
      output.cur_v = v;
      if (next(15) == 0) {
        int w = 1 + next(3), t = 1 + next(3);
        emit_rule(w, t);
        for (int x = h; x < h + w; x++) {
          for (int y = v - t + 1; y <= v; y++) expected.insert({300 + x, 300 + y});
        }
        width = 0;
        continue;
      }
      width = next(10);
      CharRecord r{};
      r.pixel_width = static_cast<int16_t>(width);
      typeset_char(fonts.current_font->section_font_number, r.pixel_width, 'a' + width);
      expected.insert({300 + h, 300 + v});
    }
    end_page();
    emit_word("end");
    end_line();
    body = capture.text();
  }
  Pixels black;
  int width = 0, height = 0;
  ASSERT_TRUE(render(tex_pro() + dot_font + body, Page{}, dir, black, width, height));
  int missing = 0, extra = 0;
  for (const auto& p : expected) missing += black.count(p) ? 0 : 1;
  for (const auto& p : black) extra += expected.count(p) ? 0 : 1;
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(extra, 0);
}

// What a page or a section leaves behind, and what the procedures keep,
// asked of Ghostscript directly: each snippet prints ok when all is well.
// Without a display the device is at 72 dpi, so positions are compared
// after rounding.
struct StateCase {
  const char* name;
  const char* snippet;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class PrologueState : public OutputTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(PrologueState, PrintsOk) {
  if (!testkit::have_ghostscript()) GTEST_SKIP() << "Ghostscript not installed";
  std::string ps = tex_pro() + dot_font +
                   "/KDotFont findfont setfont\n"
                   "TeXDict begin 40258437 52099154 1000 300 300 (t) @start\n" +
                   GetParam().snippet + "\nend\n";
  write_file(dir + "/state.ps", ps);
  testkit::RunResult g =
      testkit::run_program("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNODISPLAY", dir + "/state.ps"});
  ASSERT_EQ(g.exit_code, 0) << g.err;
  EXPECT_EQ(g.out, "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Procedures, PrologueState,
    ::testing::Values(
        StateCase{"SectionForgetsItsFonts",
                  "bos /Fz 1 def eos /Fz where {pop (kept)} {(ok)} ifelse print"},
        StateCase{"PageForgetsItsDefinitions",
                  "1 0 bop /zz 1 def 5 setlinewidth eop\n"
                  "/zz where {pop (kept)} {currentlinewidth 1 eq {(ok)} {(width)} ifelse} ifelse "
                  "print"},
        StateCase{"PageLeavesTheStackClean",
                  "count 1 0 bop 1 2 a () p 3 x 4 w 1 1 2 2 v 5 5 V () 9 b () s () e eop\n"
                  "count 1 sub eq {(ok)} {(stack)} ifelse print"},
        StateCase{"PageLeavesNoStrayOperandsOrDictionaries",
                  "count countdictstack 1 0 bop (s) [1] 5 dict begin 3 dict begin eop\n"
                  "countdictstack eq exch count 2 sub eq and {(ok)} {(left)} ifelse print"},
        StateCase{"BopSetsTheDeltaToZero",
                  "1 0 bop () 40 b eop 2 1 bop () g currentpoint pop round 0 eq {(ok)} {(delta)} ifelse "
                  "print eop"},
        StateCase{"DeltaLettersFollowTheLastDelta",
                  "1 0 bop () 40 b () c () k () k () l () t () g currentpoint pop round\n"
                  "204 eq {(ok)} {(moved)} ifelse print eop"},
        StateCase{"StringAndNewPosition",
                  "1 0 bop () 7 9 y currentpoint round 9 eq exch round 7 eq and {(ok)} {(bad)} "
                  "ifelse print eop"},
        StateCase{"RulesKeepTheCurrentPoint",
                  "1 0 bop 10 20 a 5 5 3 3 v 6 6 V currentpoint round 20 eq exch round 10 eq and\n"
                  "{(ok)} {(moved)} ifelse print eop"},
        StateCase{"CopiesGoToUserdict",
                  "3 @copies userdict /#copies get 3 eq {(ok)} {(bad)} ifelse print "
                  "1 @copies"},
        StateCase{"ManualFeedIsHarmless", "count @manualfeed count 1 sub eq {(ok)} {(stack)} ifelse print"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Whatever a page does to the graphics state (here literal PostScript that
// scales and translates), the next page starts on the exact pixel grid.
TEST_F(OutputTest, NextPageStartsOnTheGridAgain) {
  if (!testkit::have_ghostscript()) GTEST_SKIP() << "Ghostscript not installed";
  std::string ps = tex_pro() +
                   "TeXDict begin 40258437 52099154 1000 300 300 (t) @start\n"
                   "1 0 bop 3 3 scale 7.3 2.1 translate 10 10 4 4 v eop\n"
                   "2 1 bop 0 0 1 1 v 5 8 V eop\nend\n";
  Pixels black;
  int width = 0, height = 0;
  ASSERT_TRUE(render(ps, Page{}, dir, black, width, height, 2));
  EXPECT_EQ(black, (Pixels{{300, 300}, {305, 308}}));
}

}  // namespace
