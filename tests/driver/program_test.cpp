// The kolmo program as a whole: prompts, usage, exit codes and messages,
// run in a scratch directory with the answers fed on standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int exit_code = -1;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Program : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kolmo-driver-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!system(cmd.c_str());
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  // Runs kolmo with the arguments in the scratch directory; `input` is fed
  // through a pipe on standard input. HOME points at the scratch directory.
  Outcome run(std::vector<std::string> args, const std::string& input = "") const {
    int in_pipe[2];
    if (pipe(in_pipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in_pipe[0], 0);
      close(in_pipe[1]);
      if (chdir(dir_.c_str()) != 0) _exit(127);
      freopen("stdout.txt", "w", stdout);
      freopen("stderr.txt", "w", stderr);
      setenv("HOME", dir_.c_str(), 1);
      unsetenv("PRINTER");
      unsetenv("TEXCONFIG");
      std::vector<char*> argv;
      static std::string program = KOLMO_BINARY, name = "kolmo";
      argv.push_back(name.data());
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in_pipe[0]);
    (void)!::write(in_pipe[1], input.data(), input.size());
    close(in_pipe[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o;
    o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = slurp(path("stdout.txt"));
    o.err = slurp(path("stderr.txt"));
    return o;
  }

  std::string dir_;
};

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

const std::string banner = "This is kolmo " KOLMO_VERSION "\n";

TEST_F(Program, NoArgumentsPromptsThenShowsUsage) {
  Outcome o = run({}, "\n");
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, "Options: ");
  EXPECT_EQ(o.err, usage_text() + banner + usage_text());
}

TEST_F(Program, EndOfInputAtPromptIsAnEmptyAnswer) {
  Outcome o = run({}, "");
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, "Options: ");
}

TEST_F(Program, DoubleDashAsksUntilEmptyLine) {
  Outcome o = run({"--"}, "-q\n-r\n\n");
  EXPECT_EQ(o.exit_code, 0);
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
  EXPECT_EQ(o.err, asked + asked + asked);
}

TEST_F(Program, ThirtyFirstWordIsDropped) {
  std::string line;
  for (int i = 0; i < 30; i++) line += "-q ";
  Outcome o = run({}, line + "-w\n");
  EXPECT_EQ(o.exit_code, 0) << o.err;
  line.clear();
  for (int i = 0; i < 29; i++) line += "-q ";
  o = run({}, line + "-w\n");
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.err.find("kolmo: ! Bad option"), std::string::npos);
}

TEST_F(Program, MissingDviFile) {
  Outcome o = run({"-q", "nofile"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "kolmo: ! DVI file <nofile> can't be opened.\n");
}

TEST_F(Program, DirectoryIsNoDviFile) {
  ASSERT_EQ(mkdir(path("d.dvi").c_str(), 0755), 0);
  Outcome o = run({"-q", "d"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "kolmo: ! DVI file <d> can't be opened.\n");
}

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

TEST_F(Program, QuestionMarkShowsUsageAndGoesOn) {
  Outcome o = run({"-q", "-?", "nofile"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, banner + usage_text() + "kolmo: ! DVI file <nofile> can't be opened.\n");
}

TEST_F(Program, PathSummaryUnderDebugBitTwo) {
  Outcome o = run({"-d2", "-q", "-o", "x.ps", "nofile"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err.rfind("input file nofile output file x.ps swmem 180000\ntfm path ", 0), 0u) << o.err;
  for (const char* line : {"\npk path ", "\nfig path .;..;", "\nvf path ", "\nconfig path .;",
                           "\nheader path .;", "\nfli path ", "\nfli names lj_0;lj_h;lj_1;lj_2;lj_3;lj_4;lj_5a;lj_5b;lj_sli\n"})
    EXPECT_NE(o.err.find(line), std::string::npos) << line;
}

}  // namespace
