// Figure specials as text: the environment around a figure, the keyword
// values and their procedures, the file copied into it, and the messages
// of bad figure specials.
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "config/config.h"
#include "output/document.h"
#include "output/primitives.h"
#include "output_fixture.h"
#include "specials/figures.h"
#include "specials/keywords.h"

namespace {

// Each test starts from fresh special and figure state, with the three search paths set to the
// scratch directory and the page position at 100, 200. That position is why the expected texts
// open with "100 200 a".
class Figures : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    special_errors = SpecialErrors{};
    figure = FigureState{};
    path = dir;
    // The three paths point into the member path, so path has to stay alive and unchanged while a
    // special looks up its file.
    config.fig_path = path.c_str();
    config.header_path = path.c_str();
    config.pict_path = path.c_str();
    // With comments removed, the two lines of fig.eps that begin with % are dropped on copying,
    // and only "fig body" is left for copied_fig.
    settings.remove_comments = true;
    write_file(dir + "/fig.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nfig body\n");
    output.cur_h = 100;
    output.cur_v = 200;
  }
  // Output and messages of one keyword special.
  std::string special(std::string text, std::string* err = nullptr) {
    // text is taken by value because figure_special gets a writable pointer to it. Both captures
    // have to be open before the call; err holds the messages of this call alone, replacing what
    // an earlier call left there.
    Capture capture;
    testing::internal::CaptureStderr();
    figure_special(text.data());
    std::string messages = testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = messages;
    return capture.text();
  }
  std::string path;
};

const std::string copied_fig = "%%BeginDocument: fig.eps\nfig body\n%%EndDocument\n";

TEST_F(Figures, KeywordValuesAndTheCopiedFile) {
  std::string err;
  EXPECT_EQ(special("psfile=fig.eps hsize=72 vsize=72.5", &err),
            "100 200 a @beginspecial 72 @hsize 72.500000 @vsize @setspecial\n" + copied_fig +
                " @endspecial");
  EXPECT_EQ(err, "");
}

TEST_F(Figures, RealValuesAreWholeWithinAThousandth) {
  struct Case {
    const char* value;
    const char* written;
  };
  // A value within 0.001 of a whole number is written without decimals: 72.0009 gives 72 and
  // -72.9995 gives -73, while 0.5 keeps six places. 1e12 comes out as the nearest single-precision
  // number, and a word that is no number counts as 0.
  const Case cases[] = {
      {"-0.0004", "0"}, {"0.5", "0.500000"}, {"-3.2", "-3.200000"}, {"72.0009", "72"},
      {"-72.9995", "-73"}, {"1e12", "999999995904.000000"}, {"junk", "0"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("angle=") + c.value;
    std::string got = special(text);
    // A line break may stand where the search expects a space, so breaks are turned into spaces
    // first.
    for (char& ch : got) ch = ch == '\n' ? ' ' : ch;
    EXPECT_NE(got.find(std::string("@beginspecial ") + c.written + " @angle @setspecial"),
              std::string::npos)
        << c.value << " gave " << got;
  }
}

TEST_F(Figures, ProceduresAreNamedFromTheTableWhateverTheCase) {
  // Keywords match whatever their case, but the procedures come out in lower case. Clip takes no
  // value and so writes @clip with no number before it.
  EXPECT_EQ(special("PSfile=fig.eps HSize=10 LLX=1 Clip"),
            "100 200 a @beginspecial 10 @hsize 1 @llx @clip @setspecial\n" + copied_fig +
                " @endspecial");
}

TEST_F(Figures, UnknownWordsAndNoFile) {
  std::string err;
  // The value of an unknown keyword is reported as a word of its own, so width=3 gives two
  // messages.
  EXPECT_EQ(special("width=3 nofile", &err), "100 200 a @beginspecial @setspecial @endspecial");
  EXPECT_EQ(err,
            "kolmo: Unknown keyword (width) in \\special will be ignored\n"
            "kolmo: Unknown keyword (3) in \\special will be ignored\n"
            "kolmo: Unknown keyword (nofile) in \\special will be ignored\n"
            "kolmo: No \\special psfile was given; figure will be blank\n");
}

TEST_F(Figures, ABareFileNameIsTheFigure) {
  std::string err;
  EXPECT_EQ(special("fig.eps hscale=50", &err),
            "100 200 a @beginspecial 50 @hscale @setspecial\n" + copied_fig + " @endspecial");
  EXPECT_EQ(err, "");
}

TEST_F(Figures, TheFirstOfTwoFilesIsIncluded) {
  write_file(dir + "/other.eps", "other\n");
  std::string err;
  EXPECT_EQ(special("psfile=fig.eps psfile=other.eps", &err),
            "100 200 a @beginspecial @setspecial\n" + copied_fig + " @endspecial");
  EXPECT_EQ(err, "kolmo: More than one \\special psfile given; other.eps ignored\n");
}

TEST_F(Figures, AMissingFigureLeavesTheEnvironmentBalanced) {
  std::string err;
  EXPECT_EQ(special("psfile=gone.eps", &err), "100 200 a @beginspecial @setspecial @endspecial");
  EXPECT_EQ(err, "kolmo: Couldn't find figure file gone.eps; continuing\n");
}

TEST_F(Figures, ANameOver99CharactersIsRefused) {
  std::string name(100, 'n');
  std::string err;
  // The refused name still counts as the one psfile, so fig.eps after it is ignored instead of
  // taking its place.
  EXPECT_EQ(special("psfile=" + name + " psfile=fig.eps", &err),
            "100 200 a @beginspecial @setspecial @endspecial");
  EXPECT_EQ(err, "kolmo: Figure file name " + name +
                     " is longer than 99 characters; figure will be blank\n"
                     "kolmo: More than one \\special psfile given; fig.eps ignored\n");
  // 99 characters are a name like any other.
  std::string longest(99, 'm');
  write_file(dir + "/" + longest, "m\n");
  EXPECT_NE(special("psfile=" + longest).find("%%BeginDocument: " + longest + "\nm\n"),
            std::string::npos);
}

TEST_F(Figures, ABackquotedNameIsAHeaderFile) {
  EXPECT_EQ(special("psfile=`fig.eps"),
            "100 200 a @beginspecial @setspecial\n" + copied_fig + " @endspecial");
}

// The literal is read through @literal up to the marker, which runs it in
// a stopped context; its start names it in the message of an error.
TEST_F(Figures, TheLiteralFormIsInFigureCoordinates) {
  Capture capture;
  std::string text = "0 0 moveto 10 10 lineto stroke";
  literal_figure_special(text.data());
  // The name in the message is the first 24 characters of the literal and three dots. Its leading
  // double quote is part of the PostScript string.
  EXPECT_EQ(capture.text(),
            "100 200 a @beginspecial @setspecial\n(\"0 0 moveto 10 10 lineto ...) @literal\n"
            "0 0 moveto 10 10 lineto stroke\n%@endliteral\n@endspecial");
}

TEST_F(Figures, LiteralsAreNamedShortAndClosedWhenLeftOpen) {
  // A long literal's message must still say what happened to it.
  static const std::string long_open = "{ " + std::string(300, 'x');
  // Parentheses in the name are escaped to keep the PostScript string balanced, and the bytes 01
  // and E9 show as question marks. Closers come innermost first, so "{ (abc" gets ")}". A
  // parenthesis after % belongs to a comment and opens nothing.
  struct Case {
    const char* text;
    const char* name;     // the string before @literal; null: no protection
    const char* closers;  // written after the literal; empty: balanced
  } cases[] = {
      {"(a) show", "(\"\\(a\\) show)", ""},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", "(\"1 2 3 4 5 6 7 8 9 10 11 ...)", ""},
      {"(\x01\xe9)", "(\"\\(??\\))", ""},
      {"{ (abc", "(\"{ \\(abc)", ")}\n"},
      {"<41 42", "(\"<41 42)", ">\n"},
      {long_open.c_str(), "(\"{ xxxxxxxxxxxxxxxxxxxxxx...)", "}\n"},
      {"% (not a string", "(\"% \\(not a string)", ""},
      // A literal holding the marker runs unprotected.
      {"1 %@endliteral", nullptr, ""},
  };
  for (const Case& c : cases) {
    Capture capture;
    // Each case must look like the first output: positions are forgotten, so that "100 200 a" is
    // written again, and the column is at a break, so that no space or line break comes before it.
    reset_positions();
    output.column = 0;
    output.at_break = true;
    std::string text = c.text;
    testing::internal::CaptureStderr();
    literal_figure_special(text.data());
    std::string err = testing::internal::GetCapturedStderr();
    std::string got = capture.text();
    std::string head = "100 200 a @beginspecial @setspecial";
    std::string written = c.name != nullptr ? head + "\n" + c.name + " @literal\n" : head + "\n";
    written += std::string(c.text) + "\n" + c.closers;
    if (c.name != nullptr) written += "%@endliteral\n";
    EXPECT_EQ(got, written + "@endspecial") << c.text;
    // A message is expected exactly when closers were written.
    EXPECT_EQ(err.empty(), std::string(c.closers).empty()) << c.text << err;
    if (!err.empty()) {
      EXPECT_NE(err.find("ends inside a string or procedure; closing it"), std::string::npos);
    }
  }
}

TEST_F(Figures, FiltersAreReportedNotRun) {
  write_file(dir + "/plot.tek", "tek data\n");
  std::string out_name = dir + "/out.ps";
  // The reported command names the output file, so the job needs a real name and stream here in
  // place of Capture.
  document_job.output_name = out_name.c_str();
  output.stream = fopen(out_name.c_str(), "w");
  ASSERT_NE(output.stream, nullptr);
  output.cur_h = 5;
  output.cur_v = 6;
  testing::internal::CaptureStderr();
  std::string text = "tekfile=plot.tek";
  figure_special(text.data());
  std::string err = testing::internal::GetCapturedStderr();
  emit_word("after");
  fclose(output.stream);
  // The stream is closed by now; clearing the pointer keeps later output from writing to it.
  output.stream = nullptr;
  EXPECT_EQ(read_file(out_name), "5 6 a @beginspecial @setspecial\n @endspecial after");
  EXPECT_EQ(err, "kolmo: Windows can't do system(\"tek2ps -f " + dir + "/plot.tek " + out_name +
                     "\");\n");
  testing::internal::CaptureStderr();
  text = "ifffile=none.iff";
  Capture capture;
  figure_special(text.data());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " couldn't open none.iff\n");
}

}  // namespace
