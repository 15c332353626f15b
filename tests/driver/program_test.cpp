// The kolmo program as a whole: prompts, usage, exit codes and messages,
// run in a scratch directory with the answers fed on standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dvi_writer.h"
#include "files.h"
#include "process.h"
#include "scratch.h"

namespace {

using Outcome = testkit::RunResult;
using testkit::read_file;

class Program : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }

  void write(const std::string& name, const std::string& bytes) const {
    testkit::write_file(path(name), bytes);
  }

  // Runs kolmo with the arguments in the scratch directory; `input` is fed
  // through a pipe on standard input. HOME points at the scratch directory.
  Outcome run(std::vector<std::string> args, const std::string& input = "") const {
    testkit::RunOptions how;
    how.cwd = dir_.path();
    how.input = input;
    how.stdin_pipe = true;
    how.argv0 = "kolmo";
    how.env = testkit::environment_with({"HOME=" + dir_.path()}, {"PRINTER", "TEXCONFIG"});
    // An empty font map of its own: none of the machine's maps are read.
    if (!std::filesystem::exists(dir_.file("psfonts.map"))) dir_.write("psfonts.map", "");
    return testkit::run_program(KOLMO_BINARY, args, how);
  }

  // googletest builds a new fixture for each test, so tests share no files. Several runs within
  // one test do share the directory, and what an earlier run wrote is still there for the next.
  testkit::ScratchDir dir_;
};

// A full second copy of the text that the program prints, so a change to the options' help has to
// be made here as well. The options test checks only its start, one middle line, its end and the
// number of lines.
std::string usage_text() {
  return
      "     Usage: kolmo [options] filename[.dvi]\n"
      " a*  Conserve memory, not time      y # Multiply by dvi magnification\n"
      " b # Page copies, for posters e.g.  A   Print only odd (TeX) pages\n"
      " c # Uncollated copies              B   Print only even (TeX) pages\n"
      " d # Debugging                      C # Collated copies\n"
      " e # Maxdrift value                 D # Resolution\n"
      " f*  Run as filter                  E*  Try to create EPSF\n"
      " h f Add header file                F*  Send control-D at end\n"
      " i*  Separate file per section      K*  Pull comments from inclusions\n"
      " k*  Print crop marks               M*  Don't make fonts\n"
      " l # Last page                      N*  No structured comments\n"
      " m*  Manual feed                    O c Set/change paper offset\n"
      " n # Maximum number of pages        P s Load config.$s\n"
      " o f Output file                    R   Run securely\n"
      " p # First page                     S # Max section size in pages\n"
      " q*  Run quietly                    T c Specify desired page size\n"
      " r*  Reverse order of pages         U*  Disable string param trick\n"
      " s*  Enclose output in save/restore X # Horizontal resolution\n"
      " t s Paper format                   Y # Vertical resolution\n"
      " x # Override dvi magnification     Z*  Compress bitmap fonts\n"
      "     # = number   f = file   s = string  * = suffix, `0' to turn off\n"
      "     c = comma-separated dimension pair (e.g., 3.2in,-32.1cm)\n";
}

// KOLMO_VERSION is a string literal from the build, joined to its neighbours at compile time.
const std::string banner = "This is kolmo " KOLMO_VERSION "\n";

TEST_F(Program, NoArgumentsPromptsThenShowsUsage) {
  Outcome o = run({}, "\n");
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, "Options: ");
  // The usage comes first, ahead of the prompt. The empty answer names no file, so the run then
  // prints its banner and the usage once more, and still ends with code 0.
  EXPECT_EQ(o.err, usage_text() + banner + usage_text());
}

// With standard input already at its end the program must prompt once and go on, not keep asking.
TEST_F(Program, EndOfInputAtPromptIsAnEmptyAnswer) {
  Outcome o = run({}, "");
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, "Options: ");
}

TEST_F(Program, DoubleDashAsksUntilEmptyLine) {
  Outcome o = run({"--"}, "-q\n-r\n\n");
  EXPECT_EQ(o.exit_code, 0);
  // One prompt each for "-q", "-r" and the empty line that ends the asking.
  EXPECT_EQ(o.out, "Options: Options: Options: ");
  std::string asked = banner + usage_text();
  // Quiet by then: no banner before the final usage text.
  EXPECT_EQ(o.err, asked + asked + asked + usage_text());
}

TEST_F(Program, TypedOptionsOverrideCommandLine) {
  Outcome o = run({"--", "-q"}, "-q0\n\n");
  EXPECT_EQ(o.exit_code, 0);
  // -q0 typed at the prompt undoes -q: the run's own banner comes back.
  std::string asked = banner + usage_text();
  // Two of these belong to the prompts answered by "-q0" and by the empty line, the third to the
  // run itself. The first prompt shows its banner although -q was already given.
  EXPECT_EQ(o.err, asked + asked + asked);
}

// A typed line yields at most 30 words. The bad option -w shows whether a word was read: as word
// 31 it is dropped and the run ends with 0.
TEST_F(Program, ThirtyFirstWordIsDropped) {
  std::string line;
  for (int i = 0; i < 30; i++) line += "-q ";
  Outcome o = run({}, line + "-w\n");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  line.clear();
  // With one -q fewer, -w is word 30, is parsed, and stops the program.
  for (int i = 0; i < 29; i++) line += "-q ";
  o = run({}, line + "-w\n");
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.err.find("kolmo: ! Bad option"), std::string::npos);
}

TEST_F(Program, MissingDviFile) {
  Outcome o = run({"-q", "nofile"});
  EXPECT_EQ(o.exit_code, 1);
  // The message shows the name as typed, without the ".dvi" that parsing appends.
  EXPECT_EQ(o.err, "kolmo: ! DVI file <nofile> can't be opened.\n");
}

// Opening a directory for reading can succeed on Unix, so the program has to tell it from a real
// file and give the same message as for a missing one.
TEST_F(Program, DirectoryIsNoDviFile) {
  ASSERT_EQ(mkdir(path("d.dvi").c_str(), 0755), 0);
  Outcome o = run({"-q", "d"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "kolmo: ! DVI file <d> can't be opened.\n");
}

// Without a file name, -f takes the DVI data from standard input, and run supplies that as a pipe.
// A pipe cannot be repositioned, so it is refused whatever it contains.
TEST_F(Program, FilterFromPipeIsRefused) {
  Outcome o = run({"-q", "-f"}, "not seekable");
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "kolmo: ! DVI file must not be a pipe.\n");
}

TEST_F(Program, TwoInputNames) {
  Outcome o = run({"a", "b"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "kolmo: ! Two input file names specified.\n");
}

// -? prints banner and usage in spite of -q and does not end the run: the name after it is still
// opened, and its failure decides the exit code.
TEST_F(Program, QuestionMarkShowsUsageAndGoesOn) {
  Outcome o = run({"-q", "-?", "nofile"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, banner + usage_text() + "kolmo: ! DVI file <nofile> can't be opened.\n");
}

// A run without a file normally ends with the usage; having shown it for -?, the program must not
// print it a second time.
TEST_F(Program, QuestionMarkWithoutAFileShowsTheUsageOnce) {
  Outcome o = run({"-q", "-?"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, banner + usage_text());
}

// --help lists the options the usage text leaves out after it (the manual
// page test checks that it lists every option of the page).
std::string help_text() {
  return usage_text() +
         " pp l Pages to print (e.g. 3-5,9)   pj=f Font generation job file\n"
         " ?    Banner and this text          --   Ask for more options\n"
         " j*   Only the Type 1 glyphs used   --help This text\n"
         " --version The version\n";
}

TEST_F(Program, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--help"}, help_text()},
      {{"-q", "paper", "--help"}, help_text()},  // anywhere, and nothing converted
      {{"--version"}, "kolmo " KOLMO_VERSION "\n"},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.exit_code, 0) << c.args[0];
    EXPECT_EQ(o.out, c.out) << c.args[0];
    EXPECT_EQ(o.err, "") << c.args[0];
  }
  // Not even a broken configuration stops them.
  write("kolmo.ini", "z bad line\n");
  Outcome o = run({"--help"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, help_text());
}

TEST_F(Program, PathSummaryUnderDebugBitTwo) {
  Outcome o = run({"-d2", "-q", "-o", "x.ps", "nofile"});
  EXPECT_EQ(o.exit_code, 1);
  // The configuration files searched before it are traced first.
  // The shipped config.ps sets the printer memory.
  size_t summary = o.err.find("input file nofile output file x.ps swmem 16000000\ntfm path ");
  ASSERT_NE(summary, std::string::npos) << o.err;
  // The summary has to start a line. Position 0 is tested first because summary - 1 would wrap
  // around there.
  EXPECT_TRUE(summary == 0 || o.err[summary - 1] == '\n') << o.err;
  // The leading newline in each piece ties it to the start of a line, so a path name in the middle
  // of another line does not match.
  for (const char* line : {"\npk path ", "\nfig path .;..;", "\nvf path ", "\nconfig path .;",
                           "\nheader path .;", "\nfli path ", "\nfli names lj_0;lj_h;lj_1;lj_2;lj_3;lj_4;lj_5a;lj_5b;lj_sli\n"})
    EXPECT_NE(o.err.find(line), std::string::npos) << line;
}

// A DVI file of `pages` pages with one rule each.
std::string rule_pages(int pages) {
  testkit::DviWriter w;
  for (int i = 1; i <= pages; i++) {
    w.bop({i});
    w.set_rule(65536 * 10, 65536 * 20);
    w.eop();
  }
  // DVI data contains zero bytes. Building the string from two iterators keeps them, where a plain
  // character pointer would end at the first.
  const std::vector<uint8_t>& b = w.bytes();
  return std::string(b.begin(), b.end());
}

// Tests only that the name exists; a directory or an unreadable file counts as well.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST_F(Program, OutputNameIsDerivedFromTheDviName) {
  struct Case {
    std::vector<std::string> args;
    const char* dvi;     // written before the run
    const char* output;  // expected to exist afterwards
  };
  mkdir(path("sub").c_str(), 0755);
  // The directory part is dropped, with a slash or a backslash, so the output lands in the working
  // directory. "paper.dvi" and "plain" have no file with ".dvi" appended and are found under the
  // name as typed. "-o-" also gives paper.ps and leaves standard output empty.
  const Case cases[] = {
      {{"paper"}, "paper.dvi", "paper.ps"},
      {{"paper.dvi"}, "paper.dvi", "paper.ps"},
      {{"sub/paper"}, "sub/paper.dvi", "paper.ps"},
      {{"c:\\tex\\paper"}, "c:\\tex\\paper.dvi", "paper.ps"},
      {{"-o-", "paper"}, "paper.dvi", "paper.ps"},
      {{"-o", "named.ps", "paper"}, "paper.dvi", "named.ps"},
      {{"plain"}, "plain", "plain.ps"},
  };
  for (const Case& c : cases) {
    write(c.dvi, rule_pages(1));
    Outcome o = run(c.args);
    EXPECT_EQ(o.exit_code, 0) << c.dvi << o.err;
    EXPECT_TRUE(exists(path(c.output))) << c.output;
    EXPECT_EQ(o.out, "") << c.dvi;
    // Several rows expect the same paper.ps, so a leftover would let the next row pass without any
    // output of its own. The input goes too, so that it cannot be found by a later row.
    std::remove(path(c.output).c_str());
    std::remove(path(c.dvi).c_str());
  }
}

TEST_F(Program, FilterModeWritesStandardOutput) {
  write("paper.dvi", rule_pages(1));
  Outcome o = run({"-q", "-f", "paper"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  // The PostScript starts at the very first byte: nothing else, such as a banner, may come before
  // it on standard output.
  EXPECT_EQ(o.out.rfind("%!PS-Adobe-2.0\n", 0), 0u);
  EXPECT_FALSE(exists(path("paper.ps")));
}

TEST_F(Program, BannerProgressAndFinalNewline) {
  write("paper.dvi", rule_pages(2));
  Outcome o = run({"paper"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err.rfind(banner, 0), 0u) << o.err;
  EXPECT_EQ(o.err.back(), '\n');
  EXPECT_NE(o.err.find(". "), std::string::npos) << o.err;
  // The same conversion under -q leaves the error stream empty, progress included.
  o = run({"-q", "paper"});
  EXPECT_EQ(o.err, "");
}

TEST_F(Program, HeaderOptionQueuesAFile) {
  write("paper.dvi", rule_pages(1));
  write("foo.pro", "%!\n/foo 1 def\n");
  Outcome o = run({"-q", "-hfoo.pro", "paper"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  std::string ps = read_file(path("paper.ps"));
  size_t foo = ps.find("%%BeginProcSet: foo.pro");
  EXPECT_NE(foo, std::string::npos);
  EXPECT_LT(foo, ps.find("%%BeginProcSet: tex.pro")) << "options' headers come before the prologue";
  o = run({"-q", "-hfoo.pro", "-h", "-", "paper"});
  EXPECT_EQ(read_file(path("paper.ps")).find("%%BeginProcSet:"), std::string::npos);
  o = run({"-q", "-hmissing.pro", "paper"});
  EXPECT_EQ(o.exit_code, 1);
  // with the places looked in: the current directory and kolmo's own first
  EXPECT_EQ(o.err.rfind("kolmo: ! Couldn't find header file missing.pro (looked in ., ", 0), 0u) << o.err;
}

// The wrap of header names and of the section mark at their limits: a
// header's "<name>" stays on the line while the name's length plus the
// column is at most 75, the section's ". " while the column is. The names
// are chosen so that the column before "<tex.pro>" or ". " is at its limit
// or one past it.
TEST_F(Program, HeaderAndSectionProgressWrapAtTheLimit) {
  write("paper.dvi", rule_pages(1));
  struct Case {
    size_t length;  // of the option's header name
    const char* after_name;  // the progress after "<name>"
  };
  // The column before ". " is the name's length + 2 for its brackets + 9 for "<tex.pro>": 64 gives
  // 75 and stays, 65 gives 76 and wraps first. With 67 the wrap comes before "<tex.pro>", the
  // column starts again, and ". " then fits behind it.
  const Case cases[] = {
      {64, "<tex.pro>. \n[1] \n"},  // ". " at column 75
      {65, "<tex.pro>\n. [1] \n"},  // ". " at column 76
      {66, "<tex.pro>\n. [1] \n"},  // "<tex.pro>" at 7 + 68 = 75
      {67, "\n<tex.pro>. [1] \n"},  // 7 + 69 = 76
  };
  for (const Case& c : cases) {
    // ".pro" is four characters, so the whole name has exactly c.length.
    std::string name = std::string(c.length - 4, 'h') + ".pro";
    write(name, "%!\n");
    Outcome o = run({"-h", name, "paper"});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    // Skips the banner and whatever else precedes the first header name, so only the progress is
    // compared.
    size_t at = o.err.find('<');
    ASSERT_NE(at, std::string::npos) << o.err;
    EXPECT_EQ(o.err.substr(at), "<" + name + ">" + c.after_name) << c.length;
  }
}

TEST_F(Program, EpsfRefusedForCopies) {
  write("paper.dvi", rule_pages(1));
  Outcome o = run({"-q", "-E", "-c", "2", "paper"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, "kolmo: Can't make it EPSF, sorry\n");
  // A refused EPSF is no error: an ordinary file is written. The newline right after the version
  // matters, since an EPSF header would go on with more text on that line.
  EXPECT_EQ(read_file(path("paper.ps")).rfind("%!PS-Adobe-2.0\n", 0), 0u);
}

TEST_F(Program, SeparateSectionFiles) {
  write("book.dvi", rule_pages(3));
  // At most one page per section turns the three pages into three files, numbered in place of the
  // ".ps" suffix.
  Outcome o = run({"-i", "-S", "1", "-o", "book.ps", "book"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  for (const char* name : {"book.001", "book.002", "book.003"}) {
    EXPECT_TRUE(exists(path(name))) << name;
    EXPECT_NE(o.err.find(std::string("(-> ") + name + ") "), std::string::npos) << o.err;
  }
  EXPECT_FALSE(exists(path("book.004")));
  // -f leaves the output name empty, so there is nothing to build the numbered names from.
  o = run({"-q", "-i", "-f", "book"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "kolmo: ! need an output file name to specify separate files\n");
}

}  // namespace
