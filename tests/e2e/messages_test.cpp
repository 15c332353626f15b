// Messages and exit codes: fatal messages exit 1, on a fresh line of
// standard error as "kolmo: <text>", and leave a complete output file when
// the output had been opened; bad DVI input never crashes or hangs.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// What must be on disk after the fatal message. NO_OUTPUT is for errors found before the output is
// opened, so its name must not exist; COMPLETE_OUTPUT is for errors met while pages are being
// written, when the file must still end with the usual closing lines.
enum Output { NO_OUTPUT, COMPLETE_OUTPUT };

struct BadDviCase {
  // Also becomes the name of the gtest case through case_name, so it has to stay distinct within
  // the table.
  const char* name;
  std::string description;  // for kolmo-test-dvi's parser
  std::vector<std::string> args;
  std::string message;      // the fatal text, after "kolmo: "
  Output output;
};

// A page: one inch down and right, a small rule.
const char* kPage = "bop 1\ndown 4736287\nright 4736287\nput_rule 400000 400000\n";

// The pops balance the pushes, so the depth reached is n and the pops cannot fail by themselves.
// The table uses 100 for the overflow; NinetyNineNestedPushesAreAccepted uses 99 for the deepest
// nesting that works.
std::string nested_pushes(int n) {
  std::string s = "bop 1\n";
  for (int i = 0; i < n; ++i) s += "push\n";
  for (int i = 0; i < n; ++i) s += "pop\n";
  return s + "eop\n";
}

// n definitions between pages with 250-character areas and names, all
// different: the string pool block cannot hold them.
std::string long_font_definitions(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    // Starting at 1000 keeps the tail at four digits, so 246 + 4 gives 250 characters for every i
    // below 9000. Area and name together take 500 characters a font, and the 60 fonts of the table
    // come to 30000.
    std::string tail = std::to_string(1000 + i);
    s += "font " + std::to_string(i) + " " + std::string(246, 'n') + tail + " area " + std::string(246, 'a') +
         tail + "\nfnt_def " + std::to_string(i) + "\n";
  }
  return s;
}

// kPage has no eop, so a case can add commands to the open page before closing it. It is wrapped
// in std::string where a literal follows, because two C strings cannot be joined with +. The
// numbers in the "unexpected command" texts are the DVI opcodes: 129 is set2 and 139 is bop. The
// stack errors are the ones expected after the output was opened, hence COMPLETE_OUTPUT; the other
// cases must fail before that.
const BadDviCase kBadDvi[] = {
    {"empty file", "nopost\ntruncate 0\n", {}, "! unexpected eof on DVI file", NO_OUTPUT},
    {"first byte", std::string(kPage) + "eop\npoke 0 1\n", {}, "! Bad DVI file: first byte not preamble",
     NO_OUTPUT},
    {"id byte", "pre id 3\n" + std::string(kPage) + "eop\n", {}, "! Bad DVI file: id byte not 2",
     NO_OUTPUT},
    {"truncated preamble", std::string(kPage) + "eop\ntruncate 9\n", {}, "! unexpected eof on DVI file",
     NO_OUTPUT},
    {"truncated in a page", std::string(kPage) + "eop\ntruncate 60\n", {},
     "! unexpected eof on DVI file", NO_OUTPUT},
    {"ends before post", std::string(kPage) + "eop\nnopost\n", {}, "! unexpected eof on DVI file",
     NO_OUTPUT},
    {"no page before post", "post\n", {}, "! End of document before first specified page", NO_OUTPUT},
    {"first page not there", std::string(kPage) + "eop\n", {"-p", "9"},
     "! End of document before first specified page", NO_OUTPUT},
    {"push between pages", "push\n" + std::string(kPage) + "eop\n", {}, "! Bad DVI file: expected bop",
     NO_OUTPUT},
    {"rule between pages", std::string(kPage) + "eop\nset_rule 1 1\n" + kPage + "eop\n", {},
     "! Bad DVI file: expected bop", NO_OUTPUT},
    {"set2 in a page", std::string(kPage) + "set 65 2\neop\n", {},
     "! DVI file contains unexpected command (129)", NO_OUTPUT},
    {"bop in a page", std::string(kPage) + "bop\neop\neop\n", {},
     "! DVI file contains unexpected command (139)", NO_OUTPUT},
    {"undefined command in a page", std::string(kPage) + "byte 250\neop\n", {},
     "! DVI file contains unexpected command (250)", NO_OUTPUT},
    {"character without a font", std::string(kPage) + "set_char 65\neop\n", {},
     "! Bad DVI file: no font selected", NO_OUTPUT},
    {"undefined font", std::string(kPage) + "fnt 5\neop\n", {}, "! no font selected", NO_OUTPUT},
    {"font names fill the string pool", long_font_definitions(60) + kPage + "eop\n", {},
     "! out of string space", NO_OUTPUT},
    {"more pops than pushes", std::string(kPage) + "push\npop\npop\neop\n", {},
     "! More pops than pushes", COMPLETE_OUTPUT},
    {"stack overflow", nested_pushes(100), {}, "! Out of stack space", COMPLETE_OUTPUT},
    {"bad page after a good one", std::string(kPage) + "eop\n" + kPage + "pop\neop\n", {},
     "! More pops than pushes", COMPLETE_OUTPUT},
};

// gtest shows a case by its name.
void PrintTo(const BadDviCase& c, std::ostream* os) { *os << c.name; }

class BadDvi : public testing::TestWithParam<BadDviCase> {};

TEST_P(BadDvi, FatalMessageExitOneAndCompleteOutput) {
  const BadDviCase& bc = GetParam();
  std::vector<uint8_t> bytes;
  std::string error;
  // A description the parser rejects would leave no meaningful input, so the test stops here
  // instead of judging kolmo by it.
  ASSERT_TRUE(testkit::parse_dvi_description(bc.description, bytes, error)) << error;
  Converted c = convert_bytes(bytes, bc.args);
  EXPECT_EQ(c.run.exit_code, 1) << c.run.err;
  EXPECT_TRUE(has_line(c.run.err, "kolmo: " + bc.message)) << c.run.err;
  if (bc.output == NO_OUTPUT) {
    EXPECT_FALSE(file_exists(c.ps_path));
  } else {
    // Fatal for the test, since without the file there is no content for the next check to look
    // at.
    ASSERT_TRUE(file_exists(c.ps_path));
    // On failure only the last 200 bytes are shown. The size test matters: for an output of 50
    // bytes, 50 - 200 would wrap around in size_t and substr would throw std::out_of_range.
    EXPECT_TRUE(ends_with(c.ps, kClosingLines)) << c.ps.substr(c.ps.size() > 200 ? c.ps.size() - 200 : 0);
  }
}

// gtest allows no blanks in the names of parameterized tests and wants them unique, so the
// readable names of the table go through case_name.
INSTANTIATE_TEST_SUITE_P(E2E, BadDvi, testing::ValuesIn(kBadDvi),
                         [](const testing::TestParamInfo<BadDviCase>& i) { return case_name(i.param.name); });

// The accepted side of the stack limit; the "stack overflow" case of kBadDvi is the refused side,
// one level deeper. A change of the limit has to move both.
TEST(Messages, NinetyNineNestedPushesAreAccepted) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(testkit::parse_dvi_description(nested_pushes(99), bytes, error)) << error;
  Converted c = convert_bytes(bytes, {});
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
}

// The fonts of an unknown number are reported on standard output first.
TEST(Messages, UndefinedFontIsNamedOnStandardOutput) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(testkit::parse_dvi_description(std::string(kPage) + "fnt 5\neop\n", bytes, error));
  Converted c = convert_bytes(bytes, {});
  EXPECT_EQ(c.run.exit_code, 1);
  // This looks at standard output only. The fatal line on standard error for the same input is the
  // "undefined font" case of kBadDvi.
  EXPECT_TRUE(has_line(c.run.out, "Font number 5 not found")) << c.run.out;
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;  // the DVI name doc.dvi is added at the end
  std::string message;
};

// Numeric limits are tested just outside the range: 0 and 1001 for -b, 9 and 10001 for
// resolutions, 9 and 100001 for magnifications, -1 for -e. AcceptedBoundaryValues holds the
// matching values just inside. Related options share a text, so -X and -Y are reported as -D and
// -y as -x. Because doc.dvi is added after the arguments, "other.dvi" alone is enough to make two
// input names.
const OptionCase kOptionCases[] = {
    {"page copies zero", {"-b", "0"}, "! can only print one to a thousand page copies"},
    {"page copies 1001", {"-b", "1001"}, "! can only print one to a thousand page copies"},
    {"page copies not a number", {"-bx"}, "! Bad number of page copies option (-b)."},
    {"copies", {"-cx"}, "! Bad number of copies option (-c)."},
    {"collated copies", {"-Cx"}, "! Bad number of collated copies option (-C)."},
    {"debug takes the next argument", {"-d", "-f"}, "! Bad debug option (-d)."},
    {"dpi too low", {"-D", "9"}, "! Bad dpi parameter (-D)."},
    {"X dpi too high", {"-X", "10001"}, "! Bad dpi parameter (-D)."},
    {"Y dpi not a number", {"-Yq"}, "! Bad dpi parameter (-D)."},
    {"maxdrift negative", {"-e", "-1"}, "! Bad maxdrift option (-e)."},
    {"magnification too small", {"-x", "9"}, "! Bad magnification parameter (-x)."},
    {"multiplied magnification too large", {"-y", "100001"}, "! Bad magnification parameter (-x)."},
    {"max pages", {"-nx"}, "! Bad number of pages option (-n)."},
    {"first page", {"-px"}, "! Bad first page option (-p)."},
    {"last page", {"-l="}, "! Bad last page option (-p)."},
    {"page list", {"-pp", "1-2-3"}, "! Bad page list specifier (-pp)."},
    {"page list character", {"-pp", "1x"}, "! Bad page list specifier (-pp)."},
    {"section size", {"-Sx"}, "! Bad section size arg (-S)."},
    {"unknown letter", {"-z"}, "! Bad option, not one of abcdefhijklmnopqrstxyABCDEFHKMNOPQRSTUXYZ?"},
    {"lone minus", {"-"}, "! Bad option, not one of abcdefhijklmnopqrstxyABCDEFHKMNOPQRSTUXYZ?"},
    {"-o does not take a minus", {"-o", "-"}, "! Bad option, not one of abcdefhijklmnopqrstxyABCDEFHKMNOPQRSTUXYZ?"},
    {"two input files", {"other.dvi"}, "! Two input file names specified."},
    {"separate files need a name", {"-f", "-i"}, "! need an output file name to specify separate files"},
    {"output pipe", {"-o", "|lpr"}, "! can't open output pipe"},
    {"output command", {"-o!lpr"}, "! can't open output pipe"},
    {"output in a missing directory", {"-o", "no/such/dir/out.ps"},
     "! couldn't open PostScript file no/such/dir/out.ps: No such file or directory"},
};

// gtest shows a case by its name.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class BadOption : public testing::TestWithParam<OptionCase> {};

// The document itself is a good one-page file, so a failure can only come from the options.
TEST_P(BadOption, FatalMessageAndExitOne) {
  const OptionCase& oc = GetParam();
  DviWriter d = marked_pages({1});
  Converted c = convert(d, oc.args);
  EXPECT_EQ(c.run.exit_code, 1) << c.run.err;
  EXPECT_TRUE(has_line(c.run.err, "kolmo: " + oc.message)) << c.run.err;
}

INSTANTIATE_TEST_SUITE_P(E2E, BadOption, testing::ValuesIn(kOptionCases),
                         [](const testing::TestParamInfo<OptionCase>& i) { return case_name(i.param.name); });

TEST(Messages, AcceptedBoundaryValues) {
  // The last values inside the limits that kOptionCases oversteps. "-n 1" accompanies the thousand
  // copies to hold the run to one page. In the last entry -o is followed by another option instead
  // of a name, which must not be an error.
  const std::vector<std::vector<std::string>> accepted = {
      {"-b", "1000", "-n", "1"}, {"-x", "10"}, {"-y", "100000"}, {"-D", "10"}, {"-X", "10000"},
      {"-e", "0"}, {"-o-"}, {"-o", "-q"},
  };
  for (const std::vector<std::string>& args : accepted) {
    DviWriter d = marked_pages({1});
    Converted c = convert(d, args);
    // Some entries have a single argument, so args[1] is read only after the size check.
    EXPECT_EQ(c.run.exit_code, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "") << "\n" << c.run.err;
    EXPECT_TRUE(ends_with(c.ps, kClosingLines)) << args[0];
  }
}

TEST(Messages, MissingDviFile) {
  // Started directly, since convert would supply a document of its own. The message has to quote
  // the name as typed, without an added ".dvi".
  RunResult r = run_kolmo({"nosuch"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(has_line(r.err, "kolmo: ! DVI file <nosuch> can't be opened.")) << r.err;
}

TEST(Messages, FilterModeReadsStandardInput) {
  DviWriter d = marked_pages({1});
  const std::vector<uint8_t>& b = d.bytes();
  RunOptions o;
  // The document goes in on standard input and the PostScript comes back on standard output, so
  // the checks below look at r.out and not at a file.
  o.input.assign(b.begin(), b.end());
  RunResult r = run_kolmo({"-f"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(ends_with(r.out, kClosingLines));
  // The very first line must be the PostScript header: anything else written to standard output
  // before it would spoil the stream for the next program.
  EXPECT_EQ(lines_of(r.out).at(0), "%!PS-Adobe-2.0");
}

TEST(Messages, FilterModeRefusesAPipe) {
  DviWriter d = marked_pages({1});
  const std::vector<uint8_t>& b = d.bytes();
  RunOptions o;
  o.input.assign(b.begin(), b.end());
  // The only difference from the test above, which shows that the input is not handed over as a
  // pipe unless this is set.
  o.stdin_pipe = true;
  RunResult r = run_kolmo({"-f"}, o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(has_line(r.err, "kolmo: ! DVI file must not be a pipe.")) << r.err;
}

TEST(Messages, WarningStartsOnAFreshLineAndTheRunGoesOn) {
  DviWriter d = marked_pages({1});
  // Asking for EPSF together with two copies brings on the warning. It has no "!" as fatal
  // messages do, and the exit code stays 0.
  Converted c = convert(d, {"-E", "-c", "2"});
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_TRUE(has_line(c.run.err, "kolmo: Can't make it EPSF, sorry")) << c.run.err;
  // The conversion falls back to ordinary PostScript, so the header line must not carry an EPSF
  // mark.
  EXPECT_EQ(lines_of(c.ps).at(0), "%!PS-Adobe-2.0");
}

// A fatal message while page progress is on the console line starts a new
// line.
TEST(Messages, FatalMessageAfterProgressStartsANewLine) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(testkit::parse_dvi_description(std::string(kPage) + "eop\n" + kPage + "pop\neop\n",
                                             bytes, error));
  Converted c = convert_bytes(bytes, {});
  EXPECT_EQ(c.run.exit_code, 1);
  // Both pages are numbered 1 because both come from kPage. The first mark is closed, "[1] ", but
  // the second is still open, "[1", when the surplus pop is met, so the message has to break the
  // line itself.
  EXPECT_NE(c.run.err.find("[1] [1\nkolmo: ! More pops than pushes\n"), std::string::npos) << c.run.err;
}

// Progress: header files as "<name>", sections as ". ", pages as "[n] ",
// a new line before a page mark that would pass column 75.
TEST(Messages, ProgressWraps) {
  std::vector<int32_t> counts;
  // Three-digit numbers from 100 to 129 give every mark the same size: "[100] " takes six columns.
  for (int i = 100; i < 130; ++i) counts.push_back(i);
  DviWriter d = marked_pages(counts);
  Converted c = convert(d, {});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  // The header file shows as <tex.pro> (9 columns), the section as ". ";
  // a page mark of width w follows on the line while w + column <= 75.
  std::string line1 = "<tex.pro>. ", line2, line3;
  // The line starts with 9 + 2 = 11 columns. Mark 110 begins at column 71, and with its three
  // digits as w that is 74, so it fits; 111 would begin at 77 and moves to the next line.
  for (int i = 100; i < 111; ++i) line1 += "[" + std::to_string(i) + "] ";
  // Starting from column 0, mark 123 begins at 72 and 72 + 3 = 75 just fits. Mark 124 would begin
  // at 78, so 13 marks stand here and the last 6 go to line3.
  for (int i = 111; i < 124; ++i) line2 += "[" + std::to_string(i) + "] ";
  for (int i = 124; i < 130; ++i) line3 += "[" + std::to_string(i) + "] ";
  // The whole of standard error is compared, so the banner, the line with the DVI comment and the
  // blank after the last mark of each line count too.
  EXPECT_EQ(c.run.err,
            "This is kolmo " KOLMO_EXPECTED_VERSION "\n' kolmo test fixture' -> doc.ps\n" + line1 + "\n" +
                line2 + "\n" + line3 + "\n")
      << c.run.err;
}

TEST(Messages, QuietShowsNothing) {
  DviWriter d = marked_pages({1, 2});
  // The three copies are there so that the copy marks, too, are shown to be silenced by -q.
  Converted c = convert(d, {"-q", "-b", "3"});
  ASSERT_EQ(c.run.exit_code, 0);
  EXPECT_EQ(c.run.err, "");
}

TEST(Messages, PageCopiesShowCopyMarks) {
  DviWriter d = marked_pages({1, 2});
  Converted c = convert(d, {"-b", "3"});
  ASSERT_EQ(c.run.exit_code, 0);
  // The page number stands for the first copy and each further copy adds a dot, so three copies
  // give "[1..]".
  EXPECT_NE(c.run.err.find(". [1..] [2..] \n"), std::string::npos) << c.run.err;
}

// Kept without the leading blank and the line end, which usage_text adds to each line.
const char* const kUsage[] = {
    "    Usage: kolmo [options] filename[.dvi]",
    "a*  Conserve memory, not time      y # Multiply by dvi magnification",
    "b # Page copies, for posters e.g.  A   Print only odd (TeX) pages",
    "c # Uncollated copies              B   Print only even (TeX) pages",
    "d # Debugging                      C # Collated copies",
    "e # Maxdrift value                 D # Resolution",
    "f*  Run as filter                  E*  Try to create EPSF",
    "h f Add header file                F*  Send control-D at end",
    "i*  Separate file per section      K*  Pull comments from inclusions",
    "k*  Print crop marks               M*  Don't make fonts",
    "l # Last page                      N*  No structured comments",
    "m*  Manual feed                    O c Set/change paper offset",
    "n # Maximum number of pages        P s Load config.$s",
    "o f Output file                    R   Run securely",
    "p # First page                     S # Max section size in pages",
    "q*  Run quietly                    T c Specify desired page size",
    "r*  Reverse order of pages         U*  Disable string param trick",
    "s*  Enclose output in save/restore X # Horizontal resolution",
    "t s Paper format                   Y # Vertical resolution",
    "x # Override dvi magnification     Z*  Compress bitmap fonts",
    "    # = number   f = file   s = string  * = suffix, `0' to turn off",
    "    c = comma-separated dimension pair (e.g., 3.2in,-32.1cm)",
};

std::string usage_text() {
  std::string s;
  for (const char* l : kUsage) s += std::string(" ") + l + "\n";
  return s;
}

TEST(Messages, NoArgumentsPromptsAndAnEmptyAnswerEnds) {
  RunOptions o;
  o.input = "\n";
  RunResult r = run_kolmo({}, o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Options: ");
  // The usage comes once before the prompt and again after the empty answer, with the banner
  // between them. Standard error is captured apart from the prompt, so its place among these lines
  // does not show here.
  EXPECT_EQ(r.err, usage_text() + "This is kolmo " KOLMO_EXPECTED_VERSION "\n" + usage_text());
}

TEST(Messages, OptionsTypedAtThePromptAreUsed) {
  DviWriter d = marked_pages({1});
  // Only "typed" is given at the prompt, so this also covers adding ".dvi" to find the input and
  // ".ps" to name the output.
  ASSERT_TRUE(d.save(in_scratch("typed.dvi")));
  RunOptions o;
  o.input = "-q typed\n";
  RunResult r = run_kolmo({}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The usage is printed before the answer is read, so -q cannot suppress it. The banner is
  // missing, which shows that it is held back until the typed options are known.
  EXPECT_EQ(r.err, usage_text());
  EXPECT_TRUE(ends_with(read_file(in_scratch("typed.ps")), kClosingLines));
}

}  // namespace

namespace {

// Damaged files that have no particular message of their own: the run
// must end with a fatal message (or succeed), never crash or hang, and an
// output it opened must be complete.
struct DamagedCase {
  const char* name;
  // A function and not the bytes themselves, so that a document is built when its test runs and
  // not while the table is initialized.
  std::function<std::vector<uint8_t>()> bytes;
  std::vector<std::string> args;
  bool with_font = false;  // the fixture font kt is on the PK path
};

// Without this gtest would print the raw bytes of the struct, which say nothing to a reader.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// Overwrites the link from the last page to the one before it. The cases using this pass -r, since
// output in reverse order is what follows these links.
std::vector<uint8_t> three_pages_with_back_pointer(int32_t pointer) {
  DviWriter d = marked_pages({1, 2, 3});
  d.postamble();
  std::vector<uint8_t> b = d.bytes();
  // A bop command is one opcode byte and ten four-byte counts, 1 + 10 * 4 = 41 bytes, and the back
  // pointer comes right after them.
  size_t at = static_cast<size_t>(d.last_bop()) + 41;
  // DVI numbers have the high byte first, so the shifts run 24, 16, 8, 0. The cast to unsigned
  // makes the bytes of a negative pointer well defined: -100 is stored as ff ff ff 9c.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(pointer) >> (24 - 8 * i));
  return b;
}

// Repeats the largest and smallest 32-bit distances, so that adding up positions leaves the 32-bit
// range as early as the second move in one direction.
std::vector<uint8_t> extreme_moves() {
  DviWriter d;
  d.bop({1});
  for (int i = 0; i < 4; ++i) {
    d.right(2147483647);
    d.down(2147483647);
    d.put_rule(2147483647, 2147483647);
    // The smallest int32_t is written as a subtraction because 2147483648 does not fit in an int,
    // so -2147483648 would be an expression of a wider type.
    d.w(-2147483647 - 1);
    d.z(-2147483647 - 1);
    d.set_rule(1, 2147483647);
  }
  d.eop();
  return d.bytes();
}

// Characters far apart: the motions between them do not fit in 32 bits.
std::vector<uint8_t> extreme_moves_between_characters() {
  DviWriter d;
  d.define_font({0, "kt", "", 0, 655360, 655360}, true);
  d.bop({1});
  d.fnt(0);
  for (int i = 0; i < 6; ++i) {
    d.set_char('a');
    // The signs follow i % 2 here and i % 3 for the vertical move, so the six rounds meet all four
    // combinations: right and up at i = 0, left and down at 1, right and down at 2, left and up at
    // 3.
    d.right(i % 2 ? -2147483647 - 1 : 2147483647);
    d.set_char('a');
    d.down(i % 3 ? 2147483647 : -2147483647 - 1);
    d.put_rule(65536, 65536);
  }
  d.eop();
  return d.bytes();
}

std::vector<uint8_t> huge_special() {
  DviWriter d;
  d.bop({1});
  // Only one byte of the promised text is there; the eop and whatever follows are swallowed by the
  // claimed length, and the file ends long before it is reached.
  d.raw({242, 0x7f, 0xff, 0xff, 0xff, 'x'});  // xxx4 claiming 2 GB
  d.eop();
  return d.bytes();
}

std::vector<uint8_t> font_def_in_page_truncated() {
  DviWriter d;
  d.bop({1});
  // A fnt_def4 with the largest positive font number, checksum 0, and scale and design size both
  // 00 0a 00 00, which is 655360. The last two bytes announce an area of 255 and a name of 200
  // characters, but none of these 455 bytes follow.
  d.raw({246, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 255, 200});
  d.no_postamble();
  return d.bytes();
}

const DamagedCase kDamaged[] = {
    {"back pointer before the file", [] { return three_pages_with_back_pointer(-100); }, {"-r"}},
    {"back pointer past the end", [] { return three_pages_with_back_pointer(0x7ffffff0); }, {"-r"}},
    {"back pointer into the preamble", [] { return three_pages_with_back_pointer(3); }, {"-r"}},
    {"back pointer to itself", [] {
       // Built only to learn where the last bop lies. The helper makes the same document again, so
       // the offset holds there too and the page ends up naming itself as its predecessor, an
       // endless chain for a reader that just follows links.
       DviWriter d = marked_pages({1, 2, 3});
       d.postamble();
       return three_pages_with_back_pointer(d.last_bop());
     }, {"-r"}},
    {"extreme moves and rules", extreme_moves, {}},
    {"extreme moves magnified", extreme_moves, {"-y", "100000", "-D", "10000"}},
    {"extreme moves between characters", extreme_moves_between_characters, {}, true},
    {"extreme moves between characters magnified", extreme_moves_between_characters,
     {"-y", "100000", "-X", "10000"}, true},
    {"special longer than the file", huge_special, {}},
    {"font definition cut short", font_def_in_page_truncated, {}},
    {"only the preamble", [] {
       DviWriter d;
       d.preamble();
       d.no_postamble();
       return d.bytes();
     }, {}},
};

class DamagedDvi : public testing::TestWithParam<DamagedCase> {};

// Accepts either exit code because these inputs have no prescribed outcome. What is fixed is that
// exit 1 comes with a fatal line and that an output, if there is one, is complete.
TEST_P(DamagedDvi, EndsCleanly) {
  const DamagedCase& dc = GetParam();
  RunOptions o;
  if (dc.with_font) {
    testkit::PkFont f;
    f.chars.push_back(testkit::box_char('a', 6, 8, 10));
    ASSERT_TRUE(testkit::save_pk(in_scratch("kt.300pk"), f));
    // The pattern takes the font name for %f and the resolution for %d, which leads to the
    // kt.300pk saved above.
    o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  }
  Converted c = convert_bytes(dc.bytes(), dc.args, o);
  ASSERT_TRUE(c.run.exit_code == 0 || c.run.exit_code == 1) << "exit " << c.run.exit_code << "\n" << c.run.err;
  if (c.run.exit_code == 1) {
    bool fatal_line = false;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test; the
    // text after "!" is left open.
    for (const std::string& l : lines_of(c.run.err)) fatal_line = fatal_line || l.rfind("kolmo: !", 0) == 0;
    EXPECT_TRUE(fatal_line) << c.run.err;
  }
  if (file_exists(c.ps_path)) {
    EXPECT_TRUE(ends_with(c.ps, kClosingLines));
  }
}

INSTANTIATE_TEST_SUITE_P(E2E, DamagedDvi, testing::ValuesIn(kDamaged),
                         [](const testing::TestParamInfo<DamagedCase>& i) { return case_name(i.param.name); });

// A document cut short after every one of its bytes: a cut before the post
// command ends the run with the fatal message before any output is opened;
// a cut in the postamble, which is never read, leaves a complete document. The document has a bitmap font, characters, rules, moves,
// specials and a font definition inside a page, so that the cut falls inside
// every kind of command and of parameter.
TEST(Messages, EveryTruncationEndsCleanly) {
  testkit::PkFont f;
  f.chars.push_back(testkit::box_char('a', 6, 8, 10));
  ASSERT_TRUE(testkit::save_pk(in_scratch("kt.300pk"), f));
  RunOptions o;
  o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  DviWriter d;
  d.define_font({0, "kt", "", 0, 655360, 655360}, true);
  for (int32_t page = 1; page <= 2; ++page) {
    d.bop({page});
    d.down(inches(1), 3);
    d.fnt(0);
    d.set_char('a');
    d.push();
    d.right(inches(0.5), 4);
    d.special("color push Black", 2);
    d.put_rule(inches(0.1), inches(0.2));
    d.pop();
    d.fnt_def(0, 2);
    d.w(inches(0.01), 2);
    d.set_char('a', 1);
    d.eop();
  }
  // Must come before the bytes are taken: the search below starts from the end of the finished
  // postamble.
  d.postamble();
  const std::vector<uint8_t> whole = d.bytes();
  // The pages are read from the start up to the post command, whose place
  // the four bytes before the trailing identification byte give.
  size_t id = whole.size() - 1;
  while (whole[id] == 223) --id;
  size_t post = 0;
  // Reads the pointer high byte first; the shift binds tighter than the |, so each round makes
  // room for one byte and puts it in.
  for (size_t i = id - 4; i < id; ++i) post = post << 8 | whole[i];
  // Lengths rise, so the cuts that must leave no output are run before those that write one. The
  // uncut document is not among them.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE("cut after " + std::to_string(length) + " of " + std::to_string(whole.size()) + " bytes");
    Converted c = convert_bytes(testkit::truncated(whole, length), {"-q"}, o);
    // A cut to length bytes keeps offsets 0 to length - 1. With post at offset 200, a cut to 200
    // bytes just loses the command and must fail, while 201 bytes include it and must succeed.
    if (length <= post) {
      EXPECT_EQ(c.run.exit_code, 1);
      // With -q nothing else may appear, so the whole of standard error is compared and not just
      // searched for the line.
      EXPECT_EQ(c.run.err, "kolmo: ! unexpected eof on DVI file\n");
      EXPECT_FALSE(file_exists(c.ps_path));
    } else {
      EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
      EXPECT_TRUE(ends_with(c.ps, kClosingLines));
    }
  }
}

}  // namespace

namespace {

// Write errors are seen at the close: a fatal message on a fresh line after
// the page progress, naming the file and the system's reason; the file is
// cut short, so the run must not end as a success.
TEST(Messages, WriteErrorIsFatalOnAFreshLine) {
  // A Linux device that refuses writes as if the disk were full; other systems may not have it.
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  DviWriter d = marked_pages({1});
  Converted c = convert(d, {"-o", "/dev/full"});
  EXPECT_EQ(c.run.exit_code, 1) << c.run.err;
  // Here the page was finished, so its mark is closed and followed by a blank before the line
  // break, unlike the open "[1" in FatalMessageAfterProgressStartsANewLine.
  EXPECT_NE(c.run.err.find("[1] \nkolmo: ! Problems with file writing; probably disk full. "
                           "(/dev/full: No space left on device)\n"),
            std::string::npos)
      << c.run.err;
}

}  // namespace
