// Document structure: header comments, the command-line comment, setup,
// page framing and the closing lines, as written to a real file.
#include <ctime>
#include <vector>

#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "dvi/sections.h"
#include "fonts/records.h"
#include "output/document.h"
#include "output/headers.h"
#include "output/paper.h"
#include "output/primitives.h"
#include "output_fixture.h"

namespace {

// Built from the version macro, so the expected text follows a change of version.
const std::string creator = std::string("%%Creator: kolmo ") + KOLMO_VERSION + "\n";

// Runs the document writer against a real file in the scratch directory. document_job keeps
// pointers to out_name, argv and the DVI comment, so what they point to must outlive each call;
// that is why the first two are members of the fixture.
class DocumentTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    out_name = dir + "/out.ps";
    document_job.output_name = out_name.c_str();
    document_job.dvi_name = "paper.dvi";
    document_job.argc = 2;
    document_job.argv = argv;
    // The header's page count comes from here and not from the pages written, so the one-page
    // files below still say 12.
    document_job.total_pages = 12;
    // The comment begins with a blank, which gives the two blanks after "%KOLMOSource:" in the
    // expected texts.
    snprintf(page_walk.dvi_comment, sizeof page_walk.dvi_comment, " TeX output");
    document_job.dvi_comment = page_walk.dvi_comment;
  }
  // One page document: open, setup, a page with \count0 = 7, close.
  std::string one_page_file() {
    // The order of calls is the order of the file: header comments, setup, pages, closing lines.
    // An argument of 0 leaves the page count to total_pages. The file is read only after
    // close_output, when everything has reached the disk.
    open_output(0);
    write_setup();
    page_walk.page_count0 = 7;
    begin_page(page_walk.page_count0);
    end_page();
    close_output();
    return read_file(out_name);
  }
  std::string out_name;
  // Writable arrays, since argv is an array of plain char pointers and string literals could not
  // be used. The null ends it as in a real main.
  char arg0[6] = "kolmo", arg1[6] = "paper";
  char* argv[3] = {arg0, arg1, nullptr};
};

// The date is the epoch because SetUp puts SOURCE_DATE_EPOCH at 0. The page shows up twice with
// different counting: "%%Page: 7 1" has the label and an ordinal from 1, while "7 0 bop" has the
// same label and an ordinal from 0.
TEST_F(DocumentTest, PlainDocument) {
  EXPECT_EQ(one_page_file(),
            "%!PS-Adobe-2.0\n" + creator +
                "%%Title: paper.dvi\n"
                "%%CreationDate: Thu Jan 01 00:00:00 1970\n"
                "%%Pages: 12\n"
                "%%PageOrder: Ascend\n"
                "%%BoundingBox: 0 0 612 792\n"
                "%%EndComments\n"
                "%KOLMOCommandLine: kolmo paper\n"
                "%KOLMOSource:  TeX output\n"
                "%%EndProlog\n"
                "%%BeginSetup\n"
                "%%Feature: *Resolution 300dpi\n"
                "TeXDict begin\n"
                "%%EndSetup\n"
                "%%Page: 7 1\n"
                "7 0 bop eop\n"
                "userdict /end-hook known{end-hook}if\n"
                "%%EOF\n");
}

// Only the structured comments go. The command line and source lines begin with a single percent
// sign and stay, and so does the PostScript code.
TEST_F(DocumentTest, NoStructuredComments) {
  settings.no_structured_comments = true;
  EXPECT_EQ(one_page_file(),
            "%!PS (but not EPSF; comments have been disabled)\n"
            "%KOLMOCommandLine: kolmo paper\n"
            "%KOLMOSource:  TeX output\n"
            "TeXDict begin\n"
            "7 0 bop eop\n"
            "userdict /end-hook known{end-hook}if\n");
}

// Variations of the plain document, each checked by the lines it changes.
struct Variation {
  const char* name;
  // A plain function pointer, so the lambdas cannot capture and can reach only global state. It is
  // called after SetUp, whose reset would otherwise undo it, and before the file is opened.
  void (*set)();
  std::vector<std::string> present;  // in this order
  std::vector<std::string> absent;
};

class DocumentVariation : public DocumentTest,
                          public ::testing::WithParamInterface<Variation> {};

TEST_P(DocumentVariation, Lines) {
  GetParam().set();
  std::string text = one_page_file();
  // Each search starts behind the previous match, so the listed pieces must appear in order and
  // without overlap. A miss ends the test at once, as there is no position to go on from.
  size_t at = 0;
  for (const std::string& line : GetParam().present) {
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
    at = found + line.size();
  }
  for (const std::string& line : GetParam().absent) {
    EXPECT_EQ(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// The pieces often span several lines, to pin down what stands next to what: the orientation
// before the bounding box, or the restore of SafetyEnclosure between the end hook and %%EOF.
// UnequalResolutions changes only the vertical value, so the horizontal one keeps its 300.
INSTANTIATE_TEST_SUITE_P(
    Options, DocumentVariation,
    ::testing::Values(
        Variation{"Reverse", [] { settings.reverse_order = true; },
                  {"\n%%Pages: 12 -1\n%%PageOrder: Descend\n"}, {}},
        Variation{"Landscape", [] { document_paper.landscape = true; },
                  {"\n%%Orientation: Landscape\n%%BoundingBox: 0 0 612 792\n",
                   "TeXDict begin\n@landscape\n%%EndSetup\n"},
                  {}},
        Variation{"SafetyEnclosure", [] { settings.safety_enclosure = true; },
                  {"%KOLMOSource:  TeX output\n/SafetyEnclosure save def\n",
                   "known{end-hook}if\nSafetyEnclosure restore\n%%EOF\n"},
                  {}},
        Variation{"ManualFeedAndCopies",
                  [] {
                    // Both settings act in the setup, on the one line after TeXDict is opened, but
                    // only manual feed also gets a Feature comment.
                    settings.manual_feed = true;
                    settings.uncollated_copies = 3;
                  },
                  {"%%Feature: *Resolution 300dpi\n%%Feature: *ManualFeed True\n",
                   "TeXDict begin\n@manualfeed 3 @copies\n%%EndSetup\n"},
                  {}},
        Variation{"UnequalResolutions", [] { settings.vres = 600; },
                  {"%%Feature: *Resolution 300x600dpi\n"}, {}},
        Variation{"EpsfNotPossible", [] { document_job.try_epsf = true; },
                  {"%!PS-Adobe-2.0\n", "%%Pages: 12\n", "%%Page: 7 1\n"}, {"EPSF"}},
        Variation{"NoTitleWithoutDviName", [] { document_job.dvi_name = ""; },
                  {"%%CreationDate"}, {"%%Title"}},
        Variation{"NoHeadersAndNoFonts", [] { settings.no_headers = true; },
                  {"%%EndComments\n"}, {"%%DocumentFonts", "%%BeginProcSet"}},
        Variation{"MultiSection",
                  [] {
                    // TeXDict is opened after %%EndSetup here, at the start of the section and not
                    // inside the setup, and pages are marked by a private comment in place of
                    // %%Page.
                    document_job.multi_section = true;
                  },
                  {"%!PS (but not EPSF because of memory limits)\n",
                   "%%Feature: *Resolution 300dpi\n%%EndSetup\n%KOLMOBeginSection\nTeXDict begin\n",
                   "%KOLMOSectionPage: 7\n7 0 bop eop\n"},
                  {"%%Page:"}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The variable is set anew for each case, so the date must be worked out from the environment at
// every call. In the last case the year less 1900 is 2147483647, the largest 32-bit int, reached
// in its final second.
TEST_F(DocumentTest, SourceDateEpochGivesTheCreationDate) {
  const struct {
    const char* epoch;
    const char* date;
  } cases[] = {
      {"1798761600", "Fri Jan 01 00:00:00 2027"},  // 2027-01-01 was a Friday
      {"951782405", "Tue Feb 29 00:00:05 2000"},
      // tm_year fits in an int up to INT_MAX; the year itself, 1900 more, may not.
      {"67767976233532800", "Wed Jan 01 00:00:00 2147483648"},
      {"67768036191676799", "Wed Dec 31 23:59:59 2147485547"},
  };
  for (const auto& c : cases) {
    char date[64];
    setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
    format_creation_date(date, sizeof date);
    EXPECT_STREQ(date, c.date) << c.epoch;
  }
}

TEST(UtcDate, AgreesWithTheSystemsUtcCalendar) {
  // The C library's gmtime in the zone UTC, from 1970 to far past 9999,
  // across leap days, century years and the ends of days.
  setenv("TZ", "UTC", 1);
  tzset();
  // Chosen in pairs around a boundary: the start of 29 February 2000, the step from 28 February to
  // 1 March in 2100, which is no leap year, and the end of 9999. 13574563200 is 29 February 2400,
  // a century year that has one.
  std::vector<long long> moments = {0, 59, 86399, 86400, 951782399, 951782400, 951868800,
                                    4107542399LL, 4107542400LL, 13574563200LL, 253402300799LL,
                                    253402300800LL, 67768036191676799LL};
  // A step of 367 days, 1 hour and 7 seconds moves the date, the weekday (by three) and the time
  // of day together, so the roughly 630 moments do not keep hitting the same values. They run to
  // about the year 2603.
  for (long long s = 0; s < 20000000000LL; s += 86400LL * 367 + 3607) moments.push_back(s);
  for (long long s : moments) {
    time_t t = static_cast<time_t>(s);
    struct tm expected = {}, got = {};
    ASSERT_NE(gmtime_r(&t, &expected), nullptr) << s;
    ASSERT_TRUE(utc_date(s, &got)) << s;
    // The fields are compared as vectors so that a failure prints them all side by side.
    EXPECT_EQ(std::vector<int>({got.tm_year, got.tm_mon, got.tm_mday, got.tm_wday, got.tm_hour,
                                got.tm_min, got.tm_sec}),
              std::vector<int>({expected.tm_year, expected.tm_mon, expected.tm_mday, expected.tm_wday,
                                expected.tm_hour, expected.tm_min, expected.tm_sec}))
        << s;
  }
  // A year that does not fit is no date, as with gmtime.
  struct tm got = {};
  // One second after the last moment in the list, where tm_year would have to be one more than an
  // int holds.
  EXPECT_FALSE(utc_date(67768036191676800LL, &got));
  time_t beyond = static_cast<time_t>(67768036191676800LL);
  EXPECT_EQ(gmtime_r(&beyond, &got), nullptr);
  // The zone belongs to the whole process, so it is taken out again, and tzset makes the C library
  // notice.
  unsetenv("TZ");
  tzset();
}

// With several sections the header gives the section's pages times both kinds of copies: 3 * 2 * 2
// = 12. The copy settings stay at 2 for the second half, where they no longer count and the header
// says 3.
TEST_F(DocumentTest, SectionFileCountsItsOwnPagesTimesCopies) {
  document_job.several_sections = true;
  settings.page_copies = 2;
  settings.collated_copies = 2;
  open_output(3);
  close_output();
  EXPECT_NE(read_file(out_name).find("%%Pages: 12\n"), std::string::npos);
  // A document of one section: the section's pages alone.
  document_job.several_sections = false;
  // Starts the second file with a fresh output state, so that nothing remembered from the first
  // one carries over.
  output = OutputState{};
  open_output(3);
  close_output();
  EXPECT_NE(read_file(out_name).find("%%Pages: 3\n"), std::string::npos);
}

// Closing a file does not reset the page ordinal: the first page of the second file is number 2 in
// %%Page and 1 for bop. The label is whatever \count0 holds, so it may be negative. The prolog and
// setup are written again, since each file must stand alone.
TEST_F(DocumentTest, PageOrdinalRunsOnAcrossFiles) {
  open_output(0);
  write_setup();
  begin_page(page_walk.page_count0);
  end_page();
  close_output();
  open_output(0);
  write_setup();
  page_walk.page_count0 = -3;
  begin_page(page_walk.page_count0);
  end_page();
  close_output();
  std::string second = read_file(out_name);
  EXPECT_NE(second.find("%%Page: -3 2\n-3 1 bop eop\n"), std::string::npos) << second;
  EXPECT_NE(second.find("%%EndProlog\n"), std::string::npos);
}

// Both pages set the same character at the same place. If the position or font from page one were
// still remembered, page two could leave out "100 200 a" or "Fa", but the printer's state does not
// last from page to page.
TEST_F(DocumentTest, EveryPageStartsWithAnAbsoluteMove) {
  FontRecord font{};
  font.section_font_number = 1;
  fonts.current_font = &font;
  CharRecord r{};
  r.pixel_width = 5;
  Capture capture;
  for (int page = 0; page < 2; page++) {
    begin_page(page_walk.page_count0);
    output.cur_h = 100;
    output.cur_v = 200;
    typeset_char(fonts.current_font->section_font_number, r.pixel_width, 'A');
    end_page();
  }
  std::string text = capture.text();
  EXPECT_NE(text.find("%%Page: 0 2\n0 1 bop 100 200 a Fa(A)p eop"), std::string::npos) << text;
}

TEST_F(DocumentTest, ControlDIsTheLastByte) {
  settings.send_ctrl_d = true;
  std::string text = one_page_file();
  ASSERT_FALSE(text.empty());
  // The last 7 bytes are the six of "%%EOF\n" and the control-D. The check before this keeps
  // substr from throwing on an empty file.
  EXPECT_EQ(text.substr(text.size() - 7), "%%EOF\n\x04");
}

// The pending character sits in an open string, which must be written as "(A)p" before the closing
// lines. No eop appears because the page was never ended, and the second close adds nothing.
TEST_F(DocumentTest, CloseMidPageFlushesTheStringAndClosesOnce) {
  open_output(0);
  write_setup();
  begin_page(page_walk.page_count0);
  string_add_char('A');
  close_output();
  close_output();
  std::string text = read_file(out_name);
  EXPECT_EQ(text.substr(text.find("bop")),
            "bop(A)p\nuserdict /end-hook known{end-hook}if\n%%EOF\n");
  EXPECT_FALSE(output_is_open());
}

// The page is left unfinished: its operands and dictionaries are cleared
// before the closing lines.
TEST_F(DocumentTest, FatalErrorLeavesACompleteFile) {
  settings.send_ctrl_d = true;
  // The child process writes the file and exits inside report; the parent then reads what it left
  // on disk. The expected code pops the operands above the count saved in @ops, then ends
  // dictionaries until TeXDict is no longer on the dictionary stack, so the end hook runs in a
  // clean state. Control-D is still the last byte.
  EXPECT_EXIT(
      {
        open_output(0);
        write_setup();
        begin_page(page_walk.page_count0);
        string_add_char('A');
        report("! something went wrong");
      },
      ::testing::ExitedWithCode(1), "something went wrong");
  std::string text = read_file(out_name);
  ASSERT_NE(text.find("bop"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find("bop")),
            "bop(A)p\n"
            "/TeXDict where{pop TeXDict/@ops known{count TeXDict/@ops get sub\n"
            "dup 0 gt{{pop}repeat}{pop}ifelse}if{countdictstack array dictstack\n"
            "false exch{TeXDict eq or}forall not{exit}if end}loop}if\n"
            "\nuserdict /end-hook known{end-hook}if\n%%EOF\n\x04");
}

// The first call writes the document's setup with the paper code in it, ends TeXDict and then
// opens the first section. Later calls only open a section, and there the paper code has to be
// given again. The "!" line of the code shows up in neither place.
TEST_F(DocumentTest, SecondMultiSectionSetupWritesThePaperCode) {
  PaperSize a4{nullptr, 39158276, 55380990, "a4", "\n! %%DocumentPaperSizes: a4\na4"};
  paper.chosen_paper = &a4;
  document_job.multi_section = true;
  Capture capture;
  write_setup();
  write_setup();
  EXPECT_EQ(capture.text(),
            "%%EndProlog\n%%BeginSetup\n%%Feature: *Resolution 300dpi\n"
            "TeXDict begin\na4\nend\n%%EndSetup\n"
            "%KOLMOBeginSection\nTeXDict begin\n"
            "%KOLMOBeginSection\nTeXDict begin\na4\n");
}

// Lines of the paper code that begin with "!" lose the mark and the blanks after it and move in
// front of %%EndComments; the other lines go into the setup. The bounding box comes from the
// paper's size, rounded up to whole points.
TEST_F(DocumentTest, PaperCodeCommentsGoToTheHeader) {
  PaperSize a4{nullptr, 39158276, 55380990, "a4",
               "\n!   %%DocumentPaperSizes: a4\n/a4 where{pop a4}if\n!%%Other\n"};
  paper.chosen_paper = &a4;
  std::string text = one_page_file();
  EXPECT_NE(text.find("%%BoundingBox: 0 0 596 842\n%%DocumentPaperSizes: a4\n%%Other\n"
                      "%%EndComments\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("TeXDict begin\n/a4 where{pop a4}if\n\n%%EndSetup\n"), std::string::npos)
      << text;
}

// An argument is quoted when it holds a blank or a byte outside ASCII, and those bytes pass
// through unchanged. A line may reach 72 columns; an argument that would go beyond that moves
// whole to a new line starting with "%+". Three names of 20 show it: two end at column 66, the
// third would end at 87.
TEST(CommandLineComment, QuotingAndContinuation) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  std::string a20(20, 'a'), b20(20, 'b'), c20(20, 'c');
  std::string fits(47, 'f');            // 18 + 6 + 48 = 72: still fits
  std::string quoted45 = std::string(44, 'q') + " ";  // 45 + 1 + 2 quotes: 72 fits
  std::string quoted46 = std::string(45, 'q') + " ";  // the quotes take it to 73
  const std::vector<Case> cases = {
      {{"kolmo", "my file.dvi"}, "%KOLMOCommandLine: kolmo \"my file.dvi\"\n"},
      {{"kolmo", "caf\xc3\xa9"}, "%KOLMOCommandLine: kolmo \"caf\xc3\xa9\"\n"},
      {{"kolmo", a20, b20, c20},
       "%KOLMOCommandLine: kolmo " + a20 + " " + b20 + "\n%+ " + c20 + "\n"},
      {{"kolmo", fits, "x"}, "%KOLMOCommandLine: kolmo " + fits + "\n%+ x\n"},
      {{"kolmo", quoted45}, "%KOLMOCommandLine: kolmo \"" + quoted45 + "\"\n"},
      {{"kolmo", quoted46}, "%KOLMOCommandLine: kolmo\n%+ \"" + quoted46 + "\"\n"},
      // A line end inside an argument would end the comment.
      {{"kolmo", "a\nshowpage"}, "%KOLMOCommandLine: kolmo \"a?showpage\"\n"},
  };
  for (const Case& c : cases) {
    // These tests do not use the fixture, so each case clears the column and other state itself.
    reset_output_test();
    std::vector<char*> argv;
    // The pointers refer to the strings in the case, which outlive the call; the count is passed,
    // so no closing null is needed.
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    Capture capture;
    write_command_line_comment(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(capture.text(), c.expected);
  }
}

// An empty list writes no line at all. With names of 20 letters, two end at column 58 and the
// third would reach 79, so it goes on a "%%+" line. The repeated n1 is not listed twice.
TEST(DocumentFonts, WrapsBeforeTheRoomRunsOut) {
  reset_output_test();
  std::string n1(20, 'A'), n2(20, 'B'), n3(20, 'C');
  Capture none;
  write_document_fonts();
  EXPECT_EQ(none.text(), "");
  for (const std::string& n : {n1, n2, n3, n1}) list_append_unique(&headers.document_fonts, n.c_str());
  Capture capture;
  write_document_fonts();
  EXPECT_EQ(capture.text(), "%%DocumentFonts: " + n1 + " " + n2 + "\n%%+ " + n3 + "\n");
}

// A big point is 65781.76 scaled points. 792 of them are 52099153.92, so the whole number 52099154
// lies just above and a plain rounding up would give 793. The tolerance absorbs that: 65783 is
// still 1 point, 65784 is already 2.
TEST(ScaledToBigPoints, RoundsUpPastATolerance) {
  const std::pair<int32_t, int> cases[] = {
      {40258437, 612}, {52099154, 792}, {0, 0}, {65783, 1}, {65784, 2},
      {39158276, 596}, {55380990, 842},
  };
  for (auto [s, points] : cases) EXPECT_EQ(scaled_to_big_points(s), points) << s;
}

// A name starting with a bar ends the run with an error and is not taken as a command. A file that
// cannot be opened is fatal too, with the system's reason in the message.
TEST_F(DocumentTest, RefusesPipes) {
  document_job.output_name = "|lpr";
  EXPECT_EXIT(open_output(0), ::testing::ExitedWithCode(1), "can't open output pipe");
  document_job.output_name = "/nonexistent-dir/x.ps";
  EXPECT_EXIT(open_output(0), ::testing::ExitedWithCode(1),
              "! couldn't open PostScript file /nonexistent-dir/x.ps: No such file or directory");
}

}  // namespace
