// Copying headers and figures: bracketing comments, comment removal,
// binary sections, control-D, line ends and MS-DOS printer font files.
#include <filesystem>

#include "config/config.h"
#include "base/settings.h"
#include "output/copy.h"
#include "output/headers.h"
#include "output/primitives.h"
#include "output_fixture.h"

namespace {

// Each test writes a real file into its scratch directory, copies it with the output stream
// captured in memory, and compares the exact text. The reset in OutputTest::SetUp puts the shared
// settings back to their defaults, so a test changes them only after it.
class CopyTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // header_path is a bare pointer, so the directory name is kept in a member that lives as long
    // as the test; a temporary's c_str() would dangle. The base SetUp has to come first because it
    // gives dir its value.
    path = dir;
    config.header_path = path.c_str();
  }
  // Copies a file holding data under the given mode; returns the output.
  std::string copy(const std::string& data, CopyMode mode = COPY_HEADER,
                   const char* name = "f.ps") {
    write_file(dir + "/" + name, data);
    Capture capture;
    // copy_file serves only headers and takes no mode; both figure modes go through copy_figure,
    // whose flag selects the backquoted form.
    if (mode == COPY_HEADER) copy_file(name);
    else copy_figure(name, mode == COPY_BACKQUOTED_FIGURE);
    return capture.text();
  }
  std::string path;
};

// The length is given because it must equal the 12 in the BeginBinary lines below. The bytes are
// ones that text copying would change: a lone carriage return, a CR LF pair, two control-Ds, and a
// percent sign that would open a line once the control-D before it was dropped.
const std::string binary_data = std::string("a\r\x04%b\n\r\n\x04z%\xff", 12);

struct TextCase {
  const char* name;
  bool remove_comments;
  std::string input;
  std::string expected;  // between the bracketing comments
};

class CopyText : public CopyTest, public ::testing::WithParamInterface<TextCase> {};

// The input's own comments may be removed, but the bracketing lines are written by the copier and
// stay in both settings.
TEST_P(CopyText, CopiesAsExpected) {
  settings.remove_comments = GetParam().remove_comments;
  EXPECT_EQ(copy(GetParam().input),
            "%%BeginProcSet: f.ps\n" + GetParam().expected + "%%EndProcSet\n");
}

// Only a percent sign in the first column makes a comment line, so an indented one is kept.
// "a\x04" "b" is split since \x04b would be read as one longer escape. A binary count may follow
// several blanks and be followed by other words; its line stays even when comments are removed,
// and the data may run straight into %%EndBinary. In AlmostBinaryKey the key appears only after
// the control-D is dropped: the match is made on the bytes read, so no section starts and the
// missing data is no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyText,
    ::testing::Values(
        TextCase{"CommentLinesRemoved", true,
                 "%!PS-Adobe-2.0\n%%BoundingBox: 0 0 1 1\n/x 1 def % kept\n  %indented\n%%EOF\n",
                 "/x 1 def % kept\n  %indented\n"},
        TextCase{"CommentsKept", false, "%!PS\n%%Title: t\nx\n", "%!PS\n%%Title: t\nx\n"},
        TextCase{"ControlDDropped", false, "a\x04" "b\n\x04", "ab\n"},
        TextCase{"NewlineAddedAtEnd", true, "abc", "abc\n"},
        TextCase{"NoSecondNewline", true, "abc\n", "abc\n"},
        TextCase{"EmptyFile", true, "", ""},
        TextCase{"CommentAtEndWithoutNewline", true, "abc\n%x", "abc\n"},
        TextCase{"LineEndsBecomeNewlines", false, "a\r\nb\rc\n", "a\nb\nc\n"},
        TextCase{"BinarySectionCopiedUnchanged", false,
                 "%!PS\nx\n%%BeginBinary: 12\n" + binary_data + "\n%%EndBinary\ny\n",
                 "%!PS\nx\n%%BeginBinary: 12\n" + binary_data + "\n%%EndBinary\ny\n"},
        TextCase{"BinarySectionKeptWhenCommentsRemoved", true,
                 "%!PS\nx\n%%BeginBinary:  12 more\r\n" + binary_data + "%%EndBinary\ny\n%z\n",
                 "x\n%%BeginBinary:  12 more\n" + binary_data + "%%EndBinary\ny\n"},
        TextCase{"BinaryAfterEmptyLine", false,
                 "x\n\n%%BeginBinary: 2\n\x04\r\n%%EndBinary\n",
                 "x\n\n%%BeginBinary: 2\n\x04\r\n%%EndBinary\n"},
        // Not after a newline: the first line is ordinary text.
        TextCase{"BinaryNotSeenOnFirstLine", false, "%%BeginBinary: 2\n\x04\r\n",
                 "%%BeginBinary: 2\n\n"},
        TextCase{"AlmostBinaryKey", false, "x\n%%BeginBinar\x04y: 1\n",
                 "x\n%%BeginBinary: 1\n"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Comments are removed by default after the reset, which is why the "%!PS" line of the figure is
// gone from the expected text.
TEST_F(CopyTest, FigureAndFontBrackets) {
  EXPECT_EQ(copy("%!PS\nfig\n", COPY_FIGURE, "a.eps"),
            "%%BeginDocument: a.eps\nfig\n%%EndDocument\n");
  // The tag turns the ProcSet brackets into Font brackets and replaces the file name in them. It
  // stays set for the figure copies that follow.
  headers.font_tag = "Times-Roman";
  EXPECT_EQ(copy("font\n"), "%%BeginFont: Times-Roman\nfont\n%%EndFont\n");
  // A figure is never a font, whatever the tag says.
  EXPECT_EQ(copy("fig\n", COPY_BACKQUOTED_FIGURE, "b.eps"),
            "%%BeginDocument: b.eps\nfig\n%%EndDocument\n");
  // The mode is shared state, so a figure copy must put it back; otherwise the next copy_file
  // would start with the figure's mode.
  EXPECT_EQ(copying.copy_mode, COPY_HEADER);
  // A name from a special cannot end the comment line.
  EXPECT_EQ(copy("fig\n", COPY_FIGURE, "c\nd.eps"),
            "%%BeginDocument: c?d.eps\nfig\n%%EndDocument\n");
  // The font tag is still set here, yet no bracket of either kind is written.
  settings.no_structured_comments = true;
  EXPECT_EQ(copy("font\n"), "font\n");
}

// A structured comment counts only at the start of a line. emit_word leaves "end" on an open line,
// so the copier has to end that line first and leave the column at 0 for whatever is written next.
TEST_F(CopyTest, NewlineBeforeTheCopyWhenALineIsOpen) {
  write_file(dir + "/f.ps", "x\n");
  Capture capture;
  emit_word("end");
  copy_file("f.ps");
  EXPECT_EQ(output.column, 0);
  EXPECT_EQ(capture.text(), "end\n%%BeginProcSet: f.ps\nx\n%%EndProcSet\n");
}

// Both directories hold an a.eps with different text, which shows the one chosen; b.eps shows the
// fall back to the header path.
TEST_F(CopyTest, FiguresAreLookedForAlongTheFigurePathFirst) {
  std::string figs = dir + "/figs";
  std::filesystem::create_directories(figs);
  write_file(figs + "/a.eps", "from figs\n");
  write_file(dir + "/a.eps", "from headers\n");
  write_file(dir + "/b.eps", "only in headers\n");
  config.fig_path = figs.c_str();
  Capture capture;
  copy_figure("a.eps", false);
  copy_figure("b.eps", false);
  copy_figure("missing.eps", false);  // a warning, nothing written
  EXPECT_EQ(capture.text(),
            "%%BeginDocument: a.eps\nfrom figs\n%%EndDocument\n"
            "%%BeginDocument: b.eps\nonly in headers\n%%EndDocument\n");
}

// Builds one PFB segment: the marker byte 0x80, the type (1 text, 2 binary), a four-byte length
// with the low byte first, then the data. For type 1 and "abcdef" the head is 80 01 06 00 00 00.
std::string pfb_segment(int type, const std::string& data) {
  std::string s = "\x80";
  s += static_cast<char>(type);
  uint32_t n = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; i++) s += static_cast<char>((n >> (8 * i)) & 255);
  return s + data;
}

// The 40 bytes give 80 hexadecimal digits, broken after 76, so the last line holds the four digits
// 2627. The text segment ends without a newline and gets one before the digits start. Its first
// line is kept although it begins with a percent sign. The closing 0x80 0x03 is the end marker,
// which has no length.
TEST_F(CopyTest, PfbSegments) {
  std::string binary;
  for (int i = 0; i < 40; i++) binary += static_cast<char>(i);
  std::string hex;
  for (int i = 0; i < 40; i++) {
    char pair[3];
    snprintf(pair, sizeof pair, "%02X", i);
    hex += pair;
  }
  std::string font = pfb_segment(1, "%!FontType1\rabc") + pfb_segment(2, binary) + "\x80\x03";
  EXPECT_EQ(copy(font, COPY_HEADER, "f.pfb"),
            "%%BeginProcSet: f.pfb\n%!FontType1\nabc\n" + hex.substr(0, 76) + "\n" +
                hex.substr(76) + "\n%%EndProcSet\n");
}

// A Type 1 font in the printable form whose encrypted part is binary (as
// Debian's .t1 fonts are): the clear text as any header's, the encrypted bytes as
// hexadecimal lines (none dropped or changed), the trailer of zeros as text.
// A hexadecimal encrypted part is copied as text.
TEST_F(CopyTest, Type1FontWithABinaryEncryptedPart) {
  std::string zeros = std::string(64, '0') + "\r" + std::string(64, '0') + "\n";
  // The encrypted part is 10 + 40 = 50 bytes, so 100 digits on lines of 76 and 24. It opens with
  // bytes that text copying would change or drop, and its short run of zeros must not be taken for
  // the trailer.
  std::string encrypted = std::string("\x80%\r\n\x04" "0000z", 10) + std::string(40, '\xa5');
  std::string hex;
  for (unsigned char c : encrypted) {
    const char* digits = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  std::string font = "%!PS-AdobeFont-1.0: Test 1\n% comment\n/F currentfile eexec\r" + encrypted + zeros + "cleartomark\n";
  EXPECT_EQ(copy(font, COPY_HEADER, "f.t1"),
            "%%BeginProcSet: f.t1\n/F currentfile eexec\n\n" +
                hex.substr(0, 76) + "\n" + hex.substr(76) + "\n" + std::string(64, '0') + "\n" +
                std::string(64, '0') + "\ncleartomark\n%%EndProcSet\n");
  // Here the eexec data is already in digits, so the only change is the loss of the first line, a
  // comment.
  std::string printable = "%!FontType1-1.0: T\ncurrentfile eexec\nA1B2C3D4\n" + std::string(64, '0') + "\ncleartomark\n";
  EXPECT_EQ(copy(printable, COPY_HEADER, "g.pfa"),
            "%%BeginProcSet: g.pfa\n" + printable.substr(printable.find('\n') + 1) + "%%EndProcSet\n");
}

// Damage in a PFB does not stop the run: what was read is kept and the closing bracket is still
// written. Cutting the first case to 9 bytes leaves the 6-byte head and "abc" of the six bytes
// promised. An unknown type is passed over without reading a length, so the end marker right
// behind it is still seen.
TEST_F(CopyTest, DamagedPfbEndsWithWarnings) {
  struct Case {
    const char* name;
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      {"TruncatedText", pfb_segment(1, "abcdef").substr(0, 9), "abc\n"},
      {"TruncatedLength", std::string("\x80\x01\x05", 3), "\n"},
      {"UnknownTypeGoesOn", std::string("\x80\x07\x80\x03", 4), "\n"},
      {"NoMarkerAfterSegment", pfb_segment(1, "ab") + "zz", "ab\n"},
      {"EndOfFileAfterSegment", pfb_segment(1, "ab"), "ab\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(copy(c.data, COPY_HEADER, "f.pfb"),
              "%%BeginProcSet: f.pfb\n" + c.expected + "%%EndProcSet\n")
        << c.name;
  }
}

// A damaged binary section is fatal, with exit status 1. HugeCount is larger than 64 bits can hold
// and must still count as more data than the file has.
TEST_F(CopyTest, FatalErrors) {
  struct Case {
    const char* name;
    std::string data;
    const char* message;
  };
  const Case cases[] = {
      {"HeaderLineUnended", "x\n%%BeginBinary: 5", "bad BeginBinary line in epsf"},
      {"DataShort", "x\n%%BeginBinary: 5\nabc", "premature end of file in binary section"},
      {"NoEndBinary", "x\n%%BeginBinary: 1\na\nfoo\n", "expected to see %%EndBinary"},
      {"EndBinaryUnended", "x\n%%BeginBinary: 1\na\n%%EndBin",
       "premature end of file in binary section"},
      {"HugeCount", "x\n%%BeginBinary: 99999999999999999999\nab\n",
       "premature end of file in binary section"},
  };
  for (const Case& c : cases) {
    write_file(dir + "/bad.ps", c.data);
    Capture capture;
    // The copy runs in a child process, so its exit does not end the loop; the message is matched
    // against the child's stderr.
    EXPECT_EXIT(copy_file("bad.ps"), ::testing::ExitedWithCode(1), c.message) << c.name;
  }
  Capture capture;
  EXPECT_EXIT(copy_file("missing.pro"), ::testing::ExitedWithCode(1),
              "Couldn't find header file missing.pro");
}

// A figure named with a backquote is looked for among the headers, but
// missing it is a warning like any missing figure.
TEST_F(CopyTest, AMissingBackquotedFigureIsAWarning) {
  Capture capture;
  testing::internal::CaptureStderr();
  // The call returns, and not even the bracketing comments are written for a file that was not
  // found.
  copy_figure("missing.eps", true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kolmo: Couldn't find figure file missing.eps; continuing\n");
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
