// Exact text written by the output primitives: motion letters and the last
// delta, token separation and line breaks, strings and their escapes, hex.
#include <sstream>

#include "fonts/records.h"
#include "output/document.h"
#include "output/primitives.h"
#include "output_fixture.h"

namespace {

// One step of a page body.
struct Step {
  char kind;  // 'c' character at (a, b) with code c and width d; 's' sync to (a, b);
              // 'r' rule of c x d at (a, b); 'z' reset_positions
  int32_t a, b, c, d;
};

// Has static storage because fonts.current_font still points to it after page_body() returns.
FontRecord test_font;

// Plays the steps through the real primitives and returns the text of one page. The positions are
// reset first, so the first step moves absolutely and selects the font; end_page() closes a string
// still open and adds eop.
std::string page_body(const std::vector<Step>& steps) {
  Capture capture;
  test_font.section_font_number = 1;
  fonts.current_font = &test_font;
  reset_positions();
  for (const Step& s : steps) {
    // The target is set for each step, even one that writes nothing; the primitives compare it
    // with the position they last wrote.
    output.cur_h = s.a;
    output.cur_v = s.b;
    if (s.kind == 'c') {
      CharRecord r{};
      r.pixel_width = static_cast<int16_t>(s.d);
      typeset_char(fonts.current_font->section_font_number, r.pixel_width, s.c);
    } else if (s.kind == 's') {
      sync_position();
    } else if (s.kind == 'r') {
      emit_rule(s.c, s.d);
    } else if (s.kind == 'z') {
      // Also forgets the font and the last rule size, so the next character writes Fa again and
      // the next rule its full size.
      reset_positions();
    }
  }
  end_page();
  return capture.text();
}

struct BodyCase {
  const char* name;
  std::vector<Step> steps;
  const char* expected;
};

class PrimitivesTest : public OutputTest,
                       public ::testing::WithParamInterface<BodyCase> {};

TEST_P(PrimitivesTest, WritesExpectedText) {
  EXPECT_EQ(page_body(GetParam().steps), GetParam().expected);
}

// Characters of width 0 at the given horizontal positions on one line.
std::vector<Step> line_of(std::initializer_list<int32_t> hs) {
  // With width 0 the end of a character is its start, so each motion is simply the difference
  // between two neighbouring positions.
  std::vector<Step> steps;
  for (int32_t h : hs) steps.push_back({'c', h, 500, 'A', 0});
  return steps;
}

// A horizontal gap of -4 to 4 has its own letter, such as l for -4, m for -3, r for 2, s for 3 and
// t for 4. Otherwise c to k stand for the last delta less 4 up to plus 4, and any other gap is
// written as a number and b. Small gaps leave the last delta alone: after 10 and 2, a gap of 6 is
// 10 - 4 and gives c.
INSTANTIATE_TEST_SUITE_P(
    Motions, PrimitivesTest,
    ::testing::Values(
        // 3 after the end gives s; 40 gives the number and b; 42 then gives i.
        BodyCase{"SmallDeltaThenNewDeltaThenNearDelta",
                 {{'c', 100, 200, 'A', 10}, {'c', 113, 200, 'B', 10},
                  {'c', 163, 200, 'C', 10}, {'c', 215, 200, 'D', 10}},
                 "100 200 a Fa(A)s(B)40 b(C)i(D)p eop"},
        BodyCase{"AdjacentCharactersGrowOneString",
                 {{'c', 100, 200, 'A', 10}, {'c', 110, 200, 'B', 7}, {'c', 117, 200, 'C', 1}},
                 "100 200 a Fa(ABC)p eop"},
        BodyCase{"MovesWithoutString",
                 {{'s', 100, 200, 0, 0}, {'s', 100, 230, 0, 0}, {'s', 120, 240, 0, 0},
                  {'s', 125, 240, 0, 0}, {'s', 125, 240, 0, 0}, {'s', 119, 240, 0, 0}},
                 "100 200 a 30 x 120 240 a 5 w -6 w eop"},
        BodyCase{"NewLineWithStringPending",
                 {{'c', 100, 200, 'A', 10}, {'c', 50, 230, 'B', 10}},
                 "100 200 a Fa(A)50 230 y(B)p eop"},
        // Deltas 40 b, 36 c, 40 k, 44 k, 4 t, -4 l, 48 k, 100 b, -5 b, -3 m.
        BodyCase{"SmallDeltasWinOverTheLastDelta",
                 line_of({0, 40, 76, 116, 160, 164, 160, 208, 308, 303, 300, 300}),
                 "0 500 a Fa(A)40 b(A)c(A)k(A)k(A)t(A)l(A)k(A)100 b(A)-5\n"
                 "b(A)m(AA)p eop"},
        BodyCase{"DeltaWithinFourOfLastAfterSmallOnes",
                 line_of({0, 10, 12, 18}),
                 "0 500 a Fa(A)10 b(A)r(A)c(A)p eop"},
        BodyCase{"SameRuleSizeUsesV",
                 {{'r', 100, 200, 5, 3}, {'r', 120, 200, 5, 3}, {'r', 130, 210, 5, 4},
                  {'z', 0, 0, 0, 0}, {'r', 140, 210, 5, 4}},
                 "100 200 5 3 v 120 200 V 130 210 5 4 v 140 210 5 4 v eop"},
        BodyCase{"RuleEndsStringAndKeepsPosition",
                 {{'c', 100, 200, 'A', 10}, {'r', 110, 200, 2, 2}, {'c', 110, 200, 'B', 10}},
                 "100 200 a Fa(A)p 110 200 2 2 v(B)p eop"},
        BodyCase{"FontChangeEndsString",
                 {{'c', 100, 200, 'A', 10}, {'z', 0, 0, 0, 0}, {'c', 110, 200, 'B', 10}},
                 "100 200 a Fa(A)110 200 y Fa(B)p eop"},
        BodyCase{"DifferenceBeyond32BitsMovesAbsolutely",
                 {{'s', -2000000000, 0, 0, 0}, {'s', 2000000000, 0, 0, 0},
                  {'s', 2000000000, -2000000000, 0, 0}, {'s', 2000000000, 2000000000, 0, 0},
                  {'c', 2000000000, 2000000000, 'A', 0}, {'c', -2000000000, 2000000000, 'A', 0}},
                 "-2000000000 0 a 2000000000 0 a -2000000000 x 2000000000\n"
                 "2000000000 a Fa(A)-2000000000 2000000000 y(A)p eop"},
        BodyCase{"Escapes",
                 {{'c', 0, 0, 255, 0}, {'c', 0, 0, 37, 0}, {'c', 0, 0, '(', 0},
                  {'c', 0, 0, ')', 0}, {'c', 0, 0, '\\', 0}, {'c', 0, 0, 0, 0},
                  {'c', 0, 0, 127, 0}, {'c', 0, 0, 31, 0}, {'c', 0, 0, 'a', 0},
                  {'c', 0, 0, '~', 0}},
                 "0 0 a Fa(\\377\\045\\(\\)\\\\\\000\\177\\037a~)p eop"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// A move after a string that takes a number writes the string, the number
// and b as the general primitives would, token by token: at every column,
// for numbers of every length on both sides of the short moves' table.
TEST_F(OutputTest, MoveNumbersAfterAStringAreWrittenAsTokens) {
  std::vector<int32_t> deltas = {-123456, 123456, INT32_MIN, INT32_MAX};
  for (int32_t d = -1010; d <= 1010; d++)
    if (d < -4 || d > 4) deltas.push_back(d);
  // Each move from each column, in one stream; the column after each.
  auto moves = [&](bool general, std::vector<int>& columns) {
    Capture capture;
    for (int column = 0; column < 72; column++) {
      for (int32_t d : deltas) {
        output.column = static_cast<int16_t>(column);
        output.at_break = true;
        string_add_char('A');
        output.delta_known = false;
        if (general) {
          string_flush();
          emit_number(d);
          emit_command_char('b');
        } else {
          move_after_string(d);
          EXPECT_EQ(output.last_delta, d);
          EXPECT_TRUE(output.delta_known);
        }
        columns.push_back(output.column);
        EXPECT_FALSE(output.at_break);
      }
    }
    return capture.text();
  };
  std::vector<int> columns, general_columns;
  const std::string text = moves(false, columns);
  EXPECT_EQ(text, moves(true, general_columns));
  EXPECT_EQ(columns, general_columns);
  EXPECT_NE(text.find("(A)-999\nb"), std::string::npos);
  EXPECT_NE(text.find("(A)\n-999 b"), std::string::npos);
}

// The line already holds 8 characters, so the string moves to a new one, where parenthesis, 67
// letters and ")p" take 70.
TEST_F(OutputTest, StringOf67CharactersIsCutBeforeThe68th) {
  std::vector<Step> steps(68, Step{'c', 0, 0, 'a', 0});
  EXPECT_EQ(page_body(steps), "0 0 a Fa\n(" + std::string(67, 'a') + ")p\n(a)p eop");
}

TEST_F(OutputTest, EscapedStringNeverPassesSeventyCharacters) {
  // 17 escapes of four characters fill 68; the 18th starts a new string.
  std::vector<Step> steps(18, Step{'c', 0, 0, 200, 0});
  // Code 200 is 310 in octal, four characters with its backslash. Seventeen of them with the
  // parentheses and p make 71, which still fits in a line of 72.
  std::string body = page_body(steps);
  std::string escapes;
  for (int i = 0; i < 17; i++) escapes += "\\310";
  EXPECT_EQ(body, "0 0 a Fa\n(" + escapes + ")p\n(\\310)p eop");
}

// Seven words and six blanks reach column 55. The eighth would end at 63, yet it starts a new
// line: a word that needs a blank before it breaks early when the line is already this long. At
// column 38 the letter still follows after a blank.
TEST_F(OutputTest, WordsBreakBeforeColumn72) {
  Capture capture;
  for (int i = 0; i < 8; i++) emit_word("1234567");
  emit_word(std::string(30, 'x').c_str());
  emit_command_char('a');
  EXPECT_EQ(capture.text(),
            "1234567 1234567 1234567 1234567 1234567 1234567 1234567\n"
            "1234567 " + std::string(30, 'x') + " a");
}

TEST_F(OutputTest, LongWordAtMidLineGoesToNextLine) {
  Capture capture;
  emit_word(std::string(45, 'y').c_str());
  emit_word(std::string(27, 'z').c_str());  // 45 + 27 reaches 72 even without the space
  EXPECT_EQ(capture.text(), std::string(45, 'y') + "\n" + std::string(27, 'z'));
}

// A font's name is written as font_identifier makes it, after a space or
// on a new line as any word, and after the string pending.
TEST_F(OutputTest, SelectedFontsAreNamedAsTheirIdentifiers) {
  for (int16_t n : {1, 62, 1302, 1303, 6763, 32767}) {
    const std::string name = font_identifier(n);
    Capture capture;
    emit_word("x");
    select_font(n);
    string_add_char('a');
    select_font(n);
    emit_word(std::string(70, 'y').c_str());
    select_font(n);
    EXPECT_EQ(capture.text(),
              "x " + name + "(a)p " + name + "\n" + std::string(70, 'y') + "\n" + name)
        << n;
    output.column = 0;
    output.at_break = true;
  }
}

// The first p goes to column 70 and stays. With the "<" the line is full at 72, so the second p
// has to start a new one.
TEST_F(OutputTest, CommandCharAfterStringAtColumn71StartsNewLine) {
  Capture capture;
  emit_word(std::string(69, 'q').c_str());
  emit_byte('>');  // column 70, at a break
  emit_command_char('p');
  emit_byte('<');
  emit_command_char('p');
  EXPECT_EQ(capture.text(), std::string(69, 'q') + ">p<\np");
}

// At a break the limit is column 71 exactly: a letter at column 70 stays on
// the line, one at column 71 starts the next.
TEST_F(OutputTest, CommandCharAtABreakWrapsFromColumn71) {
  for (int column : {70, 71}) {
    Capture capture;
    emit_word(std::string(68, 'q').c_str());
    // Adds two or three bytes to the 68 letters. emit_byte() leaves the output at a break, so no
    // blank is needed before the command letter.
    for (int c = 68; c < column; c++) emit_byte('>');
    emit_command_char('p');
    std::string line = std::string(68, 'q') + std::string(column - 68, '>');
    EXPECT_EQ(capture.text(), line + (column < 71 ? "p" : "\np")) << column;
    // The column lives in the global output state, not in the Capture, so it must be set back
    // before the next round starts an empty buffer.
    output.column = 0;
    output.at_break = true;
  }
}

TEST_F(OutputTest, HexFillsLinesAndKeepsTheBreakState) {
  std::vector<uint8_t> bytes(40);
  // The products pass 255 near the end, and the cast keeps their low byte.
  for (int i = 0; i < 40; i++) bytes[i] = static_cast<uint8_t>(i * 7);
  std::string digits;
  for (uint8_t b : bytes) {
    char pair[3];
    snprintf(pair, sizeof pair, "%02X", b);
    digits += pair;
  }
  {
    Capture capture;
    emit_word("x");
    emit_byte('<');
    // "x<" takes two columns, which leaves room for 70 digits, or 35 bytes. The other five bytes
    // go to the next line.
    emit_hex(bytes.data(), 40);
    emit_byte('>');
    emit_word("D");
    EXPECT_EQ(capture.text(), "x<" + digits.substr(0, 70) + "\n" + digits.substr(70) + ">D");
  }
  {
    output.column = 0;
    output.at_break = true;
    Capture capture;
    emit_word("x");
    emit_hex(bytes.data(), 2);
    emit_word("y");  // the digits followed a word, so a space still separates
    EXPECT_EQ(capture.text(), std::string("x").append(digits, 0, 4).append(" y"));
  }
}

// Single bytes need no blanks between them, so the line fills up completely and only the 73rd byte
// breaks it.
TEST_F(OutputTest, ByteBreaksOnlyAtColumn72) {
  Capture capture;
  for (int i = 0; i < 73; i++) emit_byte('[');
  EXPECT_EQ(capture.text(), std::string(72, '[') + "\n[");
}

// Rounded directly from double precision, the last value would print as 0.13. In single precision
// it is exactly 0.125, a tie that goes to the even digit.
TEST_F(OutputTest, RealsAreRoundedToSinglePrecisionFirst) {
  Capture capture;
  emit_real(2.5);
  emit_real(-1.234);
  emit_real(0.125000001);  // 0.125 in single precision, then rounded to even
  EXPECT_EQ(capture.text(), "2.50 -1.23 0.12");
}

// emit_line() first ends the line that holds "a", then writes its own text and a line end. At
// column 0 end_line() adds nothing, so no empty line appears before "c".
TEST_F(OutputTest, LineAndEndLine) {
  Capture capture;
  emit_word("a");
  emit_line("b");
  end_line();
  emit_word("c");
  EXPECT_EQ(capture.text(), "a\nb\nc");
}

// A long mixed page body never writes a line longer than 72 characters.
TEST_F(OutputTest, MixedBodyKeepsLinesWithin72) {
  std::vector<Step> steps;
  // A fixed seed gives the same body in each run, so a failure can be repeated. The arithmetic is
  // unsigned because it is meant to wrap.
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 16) % static_cast<uint32_t>(n));
  };
  int32_t h = 0, v = 0;
  for (int i = 0; i < 3000; i++) {
    // Six in ten steps move by -2 to 9, two in ten by up to 1000 either way, and the rest move
    // down and jump to a large negative position, whose long numbers strain the line breaks.
    int kind = next(10);
    if (kind < 6) {
      h += next(12) - 2;
    } else if (kind < 8) {
      h += next(2000) - 1000;
    } else {
      v += next(50);
      h = next(3000) - 1000000;
    }
    if (next(20) == 0) {
      steps.push_back({'r', h, v, next(100000), next(5) + 1});
    } else {
      // Codes from the whole byte range mix plain letters with four-character escapes, so strings
      // reach their limit at varying lengths.
      steps.push_back({'c', h, v, next(256), next(8)});
    }
  }
  std::string body = page_body(steps);
  std::istringstream lines(body);
  std::string line;
  while (std::getline(lines, line)) ASSERT_LE(line.size(), 72u) << line;
}

}  // namespace
