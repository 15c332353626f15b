// The keyword parser of figure specials, the special error limiter and the
// line breaking of literal PostScript.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "output/primitives.h"
#include "output_fixture.h"
#include "ps_tokens.h"
#include "specials/keywords.h"

namespace {

struct Parsed {
  int index;
  std::string keyword;
  std::string value;
  float real;
};

std::vector<Parsed> parse_all(std::string text) {
  std::vector<Parsed> out;
  int index = 0;
  char* cursor = text.data();
  // next_keyword returns where to go on, or null at the end, and leaves its result in the global
  // keyword_parse. The next call overwrites that, so each result is copied at once.
  while ((cursor = next_keyword(cursor, &index)) != nullptr) {
    out.push_back({index, keyword_parse.keyword_text, keyword_parse.value_text, keyword_parse.value_real});
  }
  return out;
}

class Keywords : public ::testing::Test {
 protected:
  void SetUp() override { special_errors = SpecialErrors{}; }
};

TEST_F(Keywords, ValueForms) {
  struct Case {
    const char* text;
    std::vector<Parsed> expected;
  };
  // Keywords match in either case but are returned as spelled, blanks may surround the equals
  // sign, and a single-quoted value may hold a double quote. An unclosed quote runs to the end of
  // the text.
  const Case cases[] = {
      {"psfile=a.eps", {{KEYWORD_PSFILE, "psfile", "a.eps", 0}}},
      {"PSfile=\"a b.eps\" HSize = 72.5",
       {{KEYWORD_PSFILE, "PSfile", "a b.eps", 0}, {KEYWORD_HSIZE, "HSize", "72.5", 72.5f}}},
      {"psfile='x\"y' clip angle=-30",
       {{KEYWORD_PSFILE, "psfile", "x\"y", 0}, {KEYWORD_CLIP, "clip", "", 0}, {KEYWORD_ANGLE, "angle", "-30", -30}}},
      // A value after an unknown keyword is read as the next keyword.
      {"width=3 llx=1", {{KEYWORD_UNKNOWN, "width", "", 0}, {KEYWORD_UNKNOWN, "3", "", 0}, {KEYWORD_LLX, "llx", "1", 1}}},
      // A keyword without "=" has no value; the word after it is a keyword.
      {"tekfile plot", {{KEYWORD_TEKFILE, "tekfile", "", 0}, {KEYWORD_UNKNOWN, "plot", "", 0}}},
      {"rwi=\"100", {{KEYWORD_RWI, "rwi", "100", 100}}},
      {"psfilex=1 psfil=2", {{KEYWORD_UNKNOWN, "psfilex", "", 0}, {KEYWORD_UNKNOWN, "1", "", 0},
                             {KEYWORD_UNKNOWN, "psfil", "", 0}, {KEYWORD_UNKNOWN, "2", "", 0}}},
      {"  \t ", {}},
      {"psfile=", {{KEYWORD_PSFILE, "psfile", "", 0}}},
  };
  for (const Case& c : cases) {
    // Unknown keywords cause messages, which are not the subject here; they are caught and
    // dropped.
    testing::internal::CaptureStderr();
    std::vector<Parsed> got = parse_all(c.text);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(got.size(), c.expected.size()) << c.text;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].index, c.expected[i].index) << c.text << " #" << i;
      EXPECT_EQ(got[i].keyword, c.expected[i].keyword) << c.text << " #" << i;
      EXPECT_EQ(got[i].value, c.expected[i].value) << c.text << " #" << i;
      // Relies on the numeric keywords lying together in the enumeration, from KEYWORD_HSIZE to
      // KEYWORD_RHI. For the others the number is not compared.
      if (c.expected[i].index >= KEYWORD_HSIZE && c.expected[i].index <= KEYWORD_RHI) {
        EXPECT_FLOAT_EQ(got[i].real, c.expected[i].real) << c.text << " #" << i;
      }
    }
  }
}

TEST_F(Keywords, NonNumericValuesCountAsZero) {
  // The C number functions can read inf and nan, and 1e99 as a double, but none of them is a
  // finite float, so they have to count as zero like plain words.
  for (const char* text : {"hscale=big", "hscale=", "hscale", "hscale=inf", "hscale=1e99", "hscale=nan"}) {
    testing::internal::CaptureStderr();
    std::vector<Parsed> got = parse_all(text);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(got.size(), 1u) << text;
    EXPECT_EQ(got[0].real, 0.0f) << text;
    EXPECT_EQ(err, "kolmo: Non-numeric value (" + got[0].value + ") given for keyword hscale\n") << text;
  }
}

TEST_F(Keywords, LimiterShowsTwentyThenOneNotice) {
  testing::internal::CaptureStderr();
  // Errors 0 to 19 are shown, the twenty-first gives way to the notice, and the last four leave no
  // trace.
  for (int i = 0; i < 25; i++) report_special_error(("error " + std::to_string(i)).c_str());
  std::string err = testing::internal::GetCapturedStderr();
  std::string expected;
  for (int i = 0; i < 20; i++) expected += "kolmo: error " + std::to_string(i) + "\n";
  expected += "kolmo: more errors in special, being ignored . . .\n";
  EXPECT_EQ(err, expected);
}

TEST_F(Keywords, LongMessagesAreCut) {
  testing::internal::CaptureStderr();
  report_special_errorf("Unknown keyword (%s) in \\special will be ignored", std::string(5000, 'k').c_str());
  std::string err = testing::internal::GetCapturedStderr();
  // The text is cut at 199 characters. The opening up to the parenthesis takes 17 of them, which
  // leaves 182 letters; the kolmo prefix and the line end are not counted.
  EXPECT_EQ(err, "kolmo: Unknown keyword (" + std::string(199 - 17, 'k') + "\n");
}

class Literal : public OutputTest {};

TEST_F(Literal, StandsOnLinesOfItsOwn) {
  Capture capture;
  // The word leaves its line open, so the literal has to start a new one.
  emit_word("a");
  emit_literal("1 0 0 setrgbcolor");
  EXPECT_EQ(capture.text(), "a\n1 0 0 setrgbcolor\n");
  EXPECT_EQ(output.column, 1);
}

TEST_F(Literal, PendingCharactersAreShownFirst) {
  Capture capture;
  // The character waits in a buffer. If the literal went out first, the character would be shown
  // after PostScript that was meant to follow it.
  string_add_char('A');
  emit_literal("x");
  EXPECT_EQ(capture.text(), "(A)p\nx\n");
}

TEST_F(Literal, BreaksAtSpacesPastColumn66OutsideStrings) {
  std::string words;
  for (int i = 0; i < 40; i++) words += "ab ";  // 120 characters
  // The backslash keeps the parenthesis from closing the string, so the blank before z is still
  // inside it.
  std::string in_string = "(" + std::string(70, 'x') + " y \\) z) w v";
  Capture capture;
  emit_literal((words + in_string).c_str());
  std::string expected = "\n";
  // The 22nd space is the 66th character; the first space met after 66
  // characters follows the 23rd word and becomes the break.
  for (int i = 0; i < 23; i++) expected += i == 22 ? "ab" : "ab ";
  expected += "\n";
  // The 17 words left take 51 columns, so the string starts on this line before a break is due.
  for (int i = 23; i < 40; i++) expected += "ab ";
  // The string carries the line past 66, and its spaces (even after an
  // escaped parenthesis) stay.
  expected += "(" + std::string(70, 'x') + " y \\) z)\nw v\n";
  EXPECT_EQ(capture.text(), expected);
}

// The breaking changes only white space between tokens: a comment is never
// cut (its tail would run as code), a string keeps its spaces to its own
// closing parenthesis however they nest, and an escaped backslash does not
// escape the parenthesis after it.
TEST_F(Literal, BreaksOnlyBetweenTokens) {
  const std::string words(70, 'w');
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {words + " 1 % a comment with spaces\n2 3",
       "\n" + words + "\n1 % a comment with spaces\n2 3\n"},
      {words + " % to the end of the text", "\n" + words + "\n% to the end of the text\n"},
      {"(" + words + " (nested) y z) w v", "\n(" + words + " (nested) y z)\nw v\n"},
      {"(\\\\)" + words + " a b", "\n(\\\\)" + words + "\na b\n"},
      {"(\\\\()" + words + " a b)) c", "\n(\\\\()" + words + " a b))\nc\n"},
      {"(\\()" + words + " a b", "\n(\\()" + words + "\na b\n"},
  };
  for (const Case& c : cases) {
    Capture capture;
    emit_literal(c.text.c_str());
    EXPECT_EQ(capture.text(), c.expected) << c.text;
  }
}

TEST_F(Literal, RandomTextsKeepTheirTokens) {
  std::mt19937 random(25);
  for (int n = 0; n < 2000; n++) {
    std::vector<uint8_t> choices(40 + random() % 200);
    for (uint8_t& b : choices) b = static_cast<uint8_t>(random());
    std::string text = testkit::ps_text_from_choices(choices.data(), choices.size());
    Capture capture;
    emit_literal(text.c_str());
    // Without the line ends the literal is written between (an unclosed
    // string would take in the last).
    const std::string out = capture.text();
    ASSERT_GE(out.size(), 2u);
    std::vector<std::string> got = testkit::ps_tokens(out.substr(1, out.size() - 2));
    std::vector<std::string> want = testkit::ps_tokens(text);
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
    ASSERT_EQ(got, want) << "token " << i << ": " << (i < got.size() ? got[i] : "(none)") << " for "
                         << (i < want.size() ? want[i] : "(none)") << "\n" << text;
  }
}

}  // namespace
