// Special dispatch driven from strings: which handler of each prefix table
// receives which text, and the exact PostScript of the literal forms, the
// document-wide requests and the "!" definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "config/config.h"
#include "output/headers.h"
#include "output/paper.h"
#include "output/primitives.h"
#include "output_fixture.h"
#include "specials/dispatch.h"
#include "specials/keywords.h"
#include "specials/requests.h"
#include "specials/specials.h"

namespace {

// What the recorders saw: the row's prefix and the argument it was given.
std::vector<std::pair<std::string, std::string>> received;
// Recorders find their row's prefix through this pointer. Each Recorded points it at its own
// table, so with two alive the later one wins, and the prefixes in received are meaningful only
// while a single Recorded exists.
const SpecialTable* recorded_table = nullptr;

// Handlers are plain function pointers that get only the argument, so the row number is baked in
// as N and each row gets its own function.
template <int N>
void record(char* argument) {
  received.emplace_back(recorded_table->rows[N].prefix, argument);
}

// Returns void because ASSERT_LE leaves the function with a bare return.
template <int... N>
void put_recorders(SpecialTable& table, std::integer_sequence<int, N...>) {
  // The pack expands to record<0>, record<1> and so on, so recorders[i] reports row i.
  void (*recorders[])(char*) = {record<N>...};
  // A table with more rows than recorders stops here, before any handler is replaced, instead of
  // reading past the array.
  ASSERT_LE(table.count, static_cast<int>(sizeof recorders / sizeof recorders[0]));
  for (int i = 0; i < table.count; i++) table.rows[i].handler = recorders[i];
}

// Replaces every handler of a table by a recorder for the test's lifetime.
class Recorded {
 public:
  explicit Recorded(SpecialTable& table) : table_(table) {
    // The real handlers must be saved before put_recorders overwrites them.
    for (int i = 0; i < table.count; i++) saved_.push_back(table.rows[i].handler);
    recorded_table = &table;
    received.clear();
    // 40 is the largest row count supported; a longer table needs a larger number here.
    put_recorders(table, std::make_integer_sequence<int, 40>{});
  }
  // The tables are global, so without this a later test in the same process would still reach the
  // recorders.
  ~Recorded() {
    for (int i = 0; i < table_.count; i++) table_.rows[i].handler = saved_[static_cast<size_t>(i)];
  }

 private:
  SpecialTable& table_;
  std::vector<void (*)(char*)> saved_;
};

struct Routed {
  std::string text;
  const char* row;       // prefix of the row expected to take it
  std::string argument;  // what that row's handler is given
};

// Taking the text by value gives the dispatcher a writable buffer of its own. The length is passed
// separately, so NUL bytes inside the text count as part of it.
void feed_output(std::string text) { dospecial(text.data(), static_cast<int32_t>(text.size())); }
void feed_prescan(std::string text, bool printed = true) {
  predospecial(text.data(), static_cast<int32_t>(text.size()), printed);
}

class Dispatch : public OutputTest {
 protected:
  // These globals would otherwise carry requests, collected definitions and error state from one
  // test into the next.
  void SetUp() override {
    OutputTest::SetUp();
    header_requests = HeaderRequests{};
    defspecials = DefSpecials{};
    special_errors = SpecialErrors{};
  }
};

TEST_F(Dispatch, OutputTableSendsEachFormToItsHandler) {
  // Rows differ in what they hand over: some pass the whole text ("landscape"), others what
  // follows the prefix. The blank is not treated alike either: "pn 8" arrives as " 8" but "sp 0.1"
  // as "0.1", and a handler's parsing depends on which it gets.
  const Routed cases[] = {
      {"em:line 1,2", "em:", "em:line 1,2"},
      {"xtex:anything", "xtex:", "xtex:anything"},
      {"ps: 1 0 0 setrgbcolor", "ps:", " 1 0 0 setrgbcolor"},
      {"ps::[begin] gsave", "ps:", ":[begin] gsave"},
      {"ps: plotfile a.ps", "ps:", " plotfile a.ps"},
      {"landscape", "landscape", "landscape"},
      {"header=a.pro", "header", "header=a.pro"},
      {"papersize=210mm,297mm", "papersize", "papersize=210mm,297mm"},
      {"background gray 0.9", "background", "background gray 0.9"},
      {"!/x 1 def", "!", "!/x 1 def"},
      {"color push rgb 1 0 0", "color", "push rgb 1 0 0"},
      {"color", "color", ""},
      {"pn 8", "pn ", " 8"},
      {"pa 100 -200", "pa ", " 100 -200"},
      {"fp", "fp", ""},
      {"ip", "ip", ""},
      {"da 0.05", "da ", " 0.05"},
      {"dt 0.05 3", "dt ", " 0.05 3"},
      {"sp", "sp", ""},
      {"sp 0.1", "sp ", "0.1"},
      {"ar 0 0 500 500 0 6.28", "ar ", " 0 0 500 500 0 6.28"},
      {"ia 0 0 500 500 0 6.28", "ia ", " 0 0 500 500 0 6.28"},
      {"sh", "sh", ""},
      {"sh 0.25", "sh ", "0.25"},
      {"wh", "wh", ""},
      {"bk", "bk", ""},
      {"tx 0F0F", "tx ", "0F0F"},
      {"\"newpath 0 0 moveto", "\"", "newpath 0 0 moveto"},
      {"psfile=a.eps hsize=72", "", "psfile=a.eps hsize=72"},
      // Controls and spaces are trimmed at both ends; bytes from 128 up are
      // letters, not blanks.
      {" \t\x01ps: x \x01\n", "ps:", " x"},
      {"\xa0ps: x \xff", "", "\xa0ps: x \xff"},
      // Tests compare case and whole words where the form says so.
      {"fpx", "", "fpx"},
      {"pn", "", "pn"},
      {"PS: x", "", "PS: x"},
      {"Color red", "", "Color red"},
  };
  Recorded recorded(output_specials);
  for (const Routed& c : cases) {
    received.clear();
    feed_output(c.text);
    // Exactly one row may take a special. The assertion also guards the received[0] reads below.
    ASSERT_EQ(received.size(), 1u) << c.text;
    EXPECT_EQ(received[0].first, c.row) << c.text;
    EXPECT_EQ(received[0].second, c.argument) << c.text;
  }
}

TEST_F(Dispatch, PrescanTableSendsEachFormToItsHandler) {
  struct Case {
    Routed routed;
    // Whether the scan should set special_pro_needed. The recorders only record, so the flag can
    // come only from the dispatcher itself, not from a handler.
    bool special_pro;
  };
  // Arguments are cut differently from the output pass: "!/x 1 def" loses its "!" here but keeps
  // it there, and "papersize=a" arrives as "=a" rather than whole.
  const Case cases[] = {
      {{"landscape", "landscape", ""}, false},
      {{"papersize=a", "papersize", "=a"}, false},
      {{"xtex:x", "xtex:", "xtex:x"}, false},
      {{"header=(a.pro)", "header", "=(a.pro)"}, true},
      {{"background rgb 1 0 0", "background", "rgb 1 0 0"}, true},
      {{"background", "background", ""}, true},
      {{"color push Red", "color", "push Red"}, true},
      {{"!/x 1 def", "!", "/x 1 def"}, true},
      {{"em:point 1", "", "em:point 1"}, true},
      {{"ps: x", "", "ps: x"}, true},
      {{"psfile=a.eps", "", "psfile=a.eps"}, true},
  };
  Recorded recorded(prescan_specials);
  for (const Case& c : cases) {
    received.clear();
    // The flag would stay set from an earlier case and spoil the ones that expect false.
    header_requests = HeaderRequests{};
    feed_prescan(c.routed.text);
    ASSERT_EQ(received.size(), 1u) << c.routed.text;
    EXPECT_EQ(received[0].first, c.routed.row) << c.routed.text;
    EXPECT_EQ(received[0].second, c.routed.argument) << c.routed.text;
    EXPECT_EQ(header_requests.special_pro_needed, c.special_pro) << c.routed.text;
  }
}

TEST_F(Dispatch, BlankSpecialsDoNothingInEitherPass) {
  // With debugging on, a blank special that got as far as the debug line would show up on stderr.
  settings.debug_flags = D_SPECIALS;
  Recorded out(output_specials);
  Recorded pre(prescan_specials);
  testing::internal::CaptureStderr();
  // The last text needs its explicit length of 3; built from the literal alone it would end at the
  // first NUL and merely repeat the empty case.
  for (std::string text : {std::string(), std::string(" \t\n\x01\x1f"), std::string("\0\0 ", 3)}) {
    feed_output(text);
    feed_prescan(text);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(received.empty());
  EXPECT_FALSE(header_requests.special_pro_needed);
}

TEST_F(Dispatch, DebugLinesShowTheTrimmedText) {
  settings.debug_flags = D_SPECIALS;
  Recorded out(output_specials);
  Recorded pre(prescan_specials);
  testing::internal::CaptureStderr();
  feed_prescan("  xtex:a  ");
  feed_output("  xtex:b  ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Preprocessing special: xtex:a\nProcessing special: xtex:b\n");
}

// Exact text at the position (100, 200), the PostScript point elsewhere.
class PsSpecial : public Dispatch {
 protected:
  // last_h differs from cur_h, so a move is pending when the special arrives. A form that
  // positions itself writes "100 200 a"; one that does not leaves the move out of the result.
  std::string out(const std::string& text) {
    output = OutputState{};
    Capture capture;
    output.cur_h = 100;
    output.cur_v = 200;
    output.last_h = 7;
    output.last_v = 200;
    feed_output(text);
    return capture.text();
  }
};

TEST_F(PsSpecial, Forms) {
  // A plain "ps:" writes the move both before and after its text, "[begin]" and "[nobreak]" only
  // before it, and "[end]" or a bare "::" not at all. The bracketed word itself is never written.
  const std::pair<const char*, const char*> cases[] = {
      // Placed at the position; the next output moves absolutely again.
      {"ps: 1 0 0 setrgbcolor", "100 200 a\n 1 0 0 setrgbcolor\n 100 200 a"},
      {"ps::[begin] gsave", "100 200 a\n gsave\n"},
      {"ps::[nobreak] gsave", "100 200 a\n gsave\n"},
      {"ps::[end] grestore", "\n grestore\n"},
      {"ps::0 setgray", "\n0 setgray\n"},
      // A blank after the colons does not hide the bracket.
      {"ps:: [begin] gsave", "100 200 a\n gsave\n"},
      {"ps::\t[end] grestore", "\n grestore\n"},
      {"ps:: 0 setgray", "\n0 setgray\n"},
      {"xtex:x", ""},
      {"landscape", ""},
      {"!/x 1 def", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(out(text), expected) << text;
  }
}

TEST_F(PsSpecial, ASpecialAsLongAsThePoolAllows) {
  std::string words;
  while (words.size() < 24000) words += "1 pop ";
  std::string text = out("ps:" + words);
  size_t longest = 0;
  for (size_t at = 0, next; at < text.size(); at = next + 1) {
    next = text.find('\n', at);
    // The last piece has no newline after it. Left as npos, next + 1 would wrap to 0 and the loop
    // would start over without end.
    if (next == std::string::npos) next = text.size();
    longest = std::max(longest, next - at);
  }
  EXPECT_LE(longest, 72u);
  // The words must survive with their blanks, so the line limit cannot be met by dropping text.
  EXPECT_NE(text.find("1 pop 1 pop"), std::string::npos);
}

TEST_F(PsSpecial, AfterTheColonFormsTheNextMoveIsAbsolute) {
  Capture capture;
  output.cur_h = output.last_h = 100;
  output.cur_v = output.last_v = 200;
  feed_output("ps::[end] x");
  // The move is only 10 to the right, yet it is expected as the absolute "110 200 a". After
  // "[begin] y" the same point is written once more although nothing has moved.
  output.cur_h = 110;
  sync_position();
  feed_output("ps::[begin] y");
  sync_position();
  EXPECT_EQ(capture.text(), "\n x\n110 200 a 110 200 a\n y\n 110 200 a");
}

// Literal code may roll the prologue's running delta back (a restore), so
// the first delta after any ps: form is sent whole with b, even one within
// four pixels of the last; the one after that may use c..k again.
TEST_F(PsSpecial, AfterLiteralCodeTheNextDeltaIsSentWhole) {
  for (const char* literal : {"ps:: restore", "ps::[begin] restore", "ps:restore"}) {
    Capture capture;
    // output is not rebuilt between the literals, so the line and position state left by the
    // previous round is set back by hand.
    output.column = 0;
    output.at_break = true;
    output.cur_h = output.last_h = 100;
    output.cur_v = output.last_v = 200;
    // The first gap, 42, is within four of this 40 and would normally qualify for a one-letter
    // move. After the literal it must appear as "42 b"; the next gap, 44, is 2 more than 42 and
    // becomes "i", as c..k stand for -4..4.
    output.last_delta = 40;
    feed_output(literal);
    typeset_char(0, 10, 'a');
    output.cur_h += 10 + 42;
    typeset_char(0, 10, 'b');
    output.cur_h += 10 + 44;
    typeset_char(0, 10, 'c');
    // Characters are gathered into a string, which has to be written out before the capture is
    // read.
    string_flush();
    std::string text = capture.text();
    // A line break may fall at any blank, so newlines are turned into blanks before searching.
    for (char& c : text) c = c == '\n' ? ' ' : c;
    EXPECT_NE(text.find("(a)42 b(b)i(c)"), std::string::npos) << literal << "\n" << text;
  }
}

TEST_F(PsSpecial, PlotFiles) {
  write_file(dir + "/a b.ps", "plot one\n");
  write_file(dir + "/c.ps", "plot two\n");
  // The paths point into dir's own buffer, so dir must not change while they are in use.
  config.fig_path = dir.c_str();
  config.header_path = dir.c_str();
  // The position is written again after the file, as after any ps: literal.
  EXPECT_EQ(out("ps: plotfile \"a b.ps\" ignored"),
            "100 200 a\n%%BeginDocument: a b.ps\nplot one\n%%EndDocument\n 100 200 a");
  EXPECT_EQ(out("ps: plotfile   c.ps more"), "100 200 a\n%%BeginDocument: c.ps\nplot two\n%%EndDocument\n 100 200 a");
  // The backquote is dropped and the rest is taken as an ordinary file name.
  EXPECT_EQ(out("ps: plotfile `c.ps"), "100 200 a\n%%BeginDocument: c.ps\nplot two\n%%EndDocument\n 100 200 a");
}

// Each definition comes out after a newline, trimmed and without its "!". The xtex: special
// between the two leaves no trace.
TEST_F(Dispatch, DefinitionsAreWrittenInDocumentOrder) {
  feed_prescan("!/first 1 def");
  feed_prescan("xtex:not a definition");
  feed_prescan("  !/second (a b) def  ");
  EXPECT_TRUE(header_requests.special_pro_needed);
  Capture capture;
  emit_defspecials();
  EXPECT_EQ(capture.text(), "TeXDict begin @defspecial\n\n/first 1 def\n\n/second (a b) def\n \n@fedspecial end");
}

// Without definitions even the surrounding "TeXDict begin ... end" is left out.
TEST_F(Dispatch, NoDefinitionsWriteNothing) {
  Capture capture;
  emit_defspecials();
  EXPECT_EQ(capture.text(), "");
}

// The "=", the parentheses and the blanks around the name are optional. An empty name adds
// nothing, and one.pro, asked for twice, is listed once at its first place.
TEST_F(Dispatch, HeaderNames) {
  feed_prescan("header=(one.pro)");
  feed_prescan("header = ( two.pro ) ");
  feed_prescan("header three.pro");
  feed_prescan("header=()");
  feed_prescan("header");
  feed_prescan("header=one.pro");
  std::vector<std::string> names;
  for (HeaderItem* h = headers.header_list; h != nullptr; h = h->next) names.push_back(h->file_name);
  // SDict comes first: header files written for these specials use it.
  EXPECT_EQ(names, (std::vector<std::string>{"special.pro", "one.pro", "two.pro", "three.pro"}));
}

TEST_F(Dispatch, LandscapeAndPaperSize) {
  testing::internal::CaptureStderr();
  feed_prescan("landscape");
  EXPECT_TRUE(document_paper.landscape);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A later paper size clears landscape with the warning; the first size wins.
  testing::internal::CaptureStderr();
  // Of these three only the first and the last warn: the first size clears landscape, the second
  // size finds it already cleared, and the late landscape is refused because a size is set.
  feed_prescan("papersize=210mm,297mm");
  feed_prescan("papersize=148mm,210mm");
  feed_prescan("landscape");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kolmo: both landscape and papersize specified:  ignoring landscape\n"
            "kolmo: both landscape and papersize specified:  ignoring landscape\n");
  EXPECT_FALSE(document_paper.landscape);
  // Each millimetre counts 186468, so 210mm gives 39158280. The later 148mm would have given
  // 27597264.
  EXPECT_EQ(document_paper.paper_width, 39158280);
  EXPECT_EQ(document_paper.paper_height, 55380996);
}

TEST_F(Dispatch, PaperSizeForms) {
  // Comma or blank may separate the sizes, and "=" may be missing or doubled. An inch counts
  // 4736286, which is 72.27 * 65536 without its fraction, so 5in gives 23681430.
  const struct {
    const char* text;
    int32_t width, height;
  } cases[] = {
      {"papersize=8.5in,11in", 40258431, 52099146},
      {"papersize 8.5in 11in", 40258431, 52099146},
      {"papersize==  5in,2in", 23681430, 9472572},
  };
  for (const auto& c : cases) {
    // The first size given wins, so without a fresh record the later cases would still see 8.5in
    // by 11in.
    document_paper = DocumentPaper{};
    feed_prescan(c.text);
    EXPECT_EQ(document_paper.paper_width, c.width) << c.text;
    EXPECT_EQ(document_paper.paper_height, c.height) << c.text;
  }
}

}  // namespace
