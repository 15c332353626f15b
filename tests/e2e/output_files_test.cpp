// The output file: a regular file (or a new name) is written as a
// temporary file beside it and renamed over it when whole, so an
// interrupted run or a write error leaves the name as it was; links,
// FIFOs, devices and files kolmo may write but not replace are written in
// place, through whatever they are.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "harness.h"

using namespace e2e;
using testkit::DviWriter;
namespace fs = std::filesystem;

namespace {

// The temporary files kolmo left in a directory.
std::vector<std::string> temporaries_in(const std::string& dir) {
  std::vector<std::string> found;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name[0] == '.' && name.find(".kolmo-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// The size of the temporary file being written, -1 while there is none.
long temporary_size(const std::string& dir) {
  std::vector<std::string> t = temporaries_in(dir);
  if (t.empty()) return -1;
  std::error_code ec;
  auto size = fs::file_size(dir + "/" + t[0], ec);
  return ec ? -1 : static_cast<long>(size);
}

// The process whose parent is `parent`, 0 when none is found.
pid_t child_of(pid_t parent) {
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command may hold blanks and ")".
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
      return static_cast<pid_t>(std::stol(pid));
  }
  return 0;
}

// The output without its command-line comment, which names the output.
std::string without_command_line(const std::string& ps) {
  std::string kept;
  for (const std::string& line : lines_of(ps))
    if (line.rfind("%KOLMOCommandLine:", 0) != 0 && line.rfind("%+", 0) != 0) kept += line + "\n";
  return kept;
}

std::vector<std::string> kolmo_environment() {
  std::vector<std::string> env = {"HOME=" + scratch(), "TEXCONFIG=" + scratch(), "TZ=UTC",
                                  "SOURCE_DATE_EPOCH=1700000000"};
  const char* path = getenv("PATH");
  env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  for (const std::string& e : testkit::sanitizer_environment()) env.push_back(e);
  return env;
}

struct Interrupted {
  bool temporary_grew = false;
  std::string shell_said;  // what the shell printed after kolmo ended
  std::string err;         // kolmo's messages
};

// Runs "kolmo ARGS; echo status $?" in a shell in the scratch directory and
// sends SIGINT to kolmo (as Ctrl-C would) once its temporary file exists
// and has grown. A file-size limit stops a run the signal failed to stop.
Interrupted interrupt_run(const std::vector<std::string>& args) {
  Interrupted result;
  std::string out = in_scratch("shell.out"), err = in_scratch("kolmo.err");
  std::vector<std::string> words = {"/bin/sh", "-c", "\"$0\" \"$@\"; echo status $?", kolmo_path()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> env = kolmo_environment();
  pid_t shell = fork();
  if (shell == 0) {
    if (chdir(scratch().c_str()) != 0) _exit(127);
    FILE* o = freopen(out.c_str(), "w", stdout);
    FILE* e = freopen(err.c_str(), "w", stderr);
    if (o == nullptr || e == nullptr) _exit(127);
    struct rlimit limit = {200L << 20, 200L << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGINT, SIG_DFL);
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  long first = -1;
  pid_t kolmo = 0;
  for (int i = 0; i < 4000 && kolmo == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    long size = temporary_size(scratch());
    if (size > 0 && first < 0) first = size;
    if (first > 0 && size > first) {
      result.temporary_grew = true;
      kolmo = child_of(shell);
    }
  }
  if (kolmo != 0) kill(kolmo, SIGINT);
  int status = 0;
  for (int i = 0; i < 6000; ++i) {
    if (waitpid(shell, &status, WNOHANG) == shell) break;
    if (i == 5999) {
      kill(shell, SIGKILL);
      if (kolmo != 0) kill(kolmo, SIGKILL);
      waitpid(shell, &status, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.shell_said = read_file(out);
  result.err = read_file(err);
  return result;
}

// A long run: many copies of every page.
void write_long_document() {
  std::vector<int32_t> pages;
  for (int32_t i = 1; i <= 20; ++i) pages.push_back(i);
  ASSERT_TRUE(write_bytes(in_scratch("doc.dvi"), marked_pages(pages).bytes()));
}

TEST(OutputFiles, InterruptedRunLeavesTheNameAsItWas) {
  write_long_document();
  for (bool previous : {false, true}) {
    SCOPED_TRACE(previous ? "over a previous output" : "a new name");
    fs::remove(in_scratch("doc.ps"));
    std::string before;
    if (previous) {
      RunResult k = run_kolmo({"-q", "doc"});
      ASSERT_EQ(k.exit_code, 0) << k.err;
      before = read_file(in_scratch("doc.ps"));
      ASSERT_TRUE(ends_with(before, kClosingLines));
    }
    Interrupted r = interrupt_run({"-q", "-b", "1000", "-C", "1000", "doc"});
    ASSERT_TRUE(r.temporary_grew) << r.err;
    EXPECT_EQ(r.shell_said, "status 130\n") << r.err;
    EXPECT_NE(r.err.find("kolmo: Interrupted: the unfinished ./.doc.ps.kolmo-"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" is removed, doc.ps is as it was\n"), std::string::npos) << r.err;
    EXPECT_TRUE(temporaries_in(scratch()).empty());
    EXPECT_EQ(fs::exists(in_scratch("doc.ps")), previous);
    if (previous) {
      EXPECT_EQ(read_file(in_scratch("doc.ps")), before);
    }
  }
}

// A write error (here a file-size limit) removes the temporary file: the
// name keeps the previous complete output.
TEST(OutputFiles, WriteErrorLeavesThePreviousOutput) {
  write_long_document();
  RunResult k = run_kolmo({"-q", "doc"});
  ASSERT_EQ(k.exit_code, 0) << k.err;
  std::string before = read_file(in_scratch("doc.ps"));
  RunOptions o;
  o.file_size_limit = 3000;
  RunResult cut = run_kolmo({"-q", "-b", "5", "doc"}, o);
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_NE(cut.err.find("Problems with file writing"), std::string::npos) << cut.err;
  EXPECT_EQ(read_file(in_scratch("doc.ps")), before);
  EXPECT_TRUE(temporaries_in(scratch()).empty());
}

// A figure filter closes the output and opens it again to append: the
// pages after it must land in the same file, the one renamed at the end.
TEST(OutputFiles, AFilterFigureKeepsThePagesAfterIt) {
  ASSERT_TRUE(write_file(in_scratch("plot.tek"), "tek data\n"));
  DviWriter d;
  d.bop({1});
  d.special("tekfile=plot.tek");
  d.put_rule(inches(0.1), inches(0.1));
  d.eop();
  for (int32_t page = 2; page <= 3; ++page) {
    d.bop({page});
    d.put_rule(inches(0.1), inches(0.1));
    d.eop();
  }
  Converted c = convert(d, {"-q"});
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_NE(c.run.err.find("tek2ps -f "), std::string::npos) << c.run.err;
  EXPECT_NE(c.ps.find("%%Page: 1 1\n"), std::string::npos);
  EXPECT_NE(c.ps.find("%%Page: 3 3\n"), std::string::npos);
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
  EXPECT_TRUE(temporaries_in(scratch()).empty());
  if (have_program("gs")) {
    Render r = render(c.ps_path, 36, 36);
    EXPECT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.pages.size(), 3u);
  }
}

// Replaced files keep their mode; new ones get 0666 less the umask.
TEST(OutputFiles, ModesOfNewAndReplacedFiles) {
  ASSERT_TRUE(write_bytes(in_scratch("doc.dvi"), marked_pages({1}).bytes()));
  mode_t saved = umask(027);
  RunResult fresh = run_kolmo({"-q", "-o", "new.ps", "doc"});
  ASSERT_TRUE(write_file(in_scratch("old.ps"), "old\n"));
  chmod(in_scratch("old.ps").c_str(), 0604);
  RunResult replaced = run_kolmo({"-q", "-o", "old.ps", "doc"});
  umask(saved);
  ASSERT_EQ(fresh.exit_code, 0) << fresh.err;
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  struct stat st {};
  ASSERT_EQ(stat(in_scratch("new.ps").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(in_scratch("old.ps").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(without_command_line(read_file(in_scratch("old.ps"))),
            without_command_line(read_file(in_scratch("new.ps"))));
}

// Written in place: through a symbolic link, into a FIFO or a device, into a
// file of another owner (which kolmo, as root, may write but should not replace).
TEST(OutputFiles, LinksFifosAndOthersFilesAreWrittenInPlace) {
  ASSERT_TRUE(write_bytes(in_scratch("doc.dvi"), marked_pages({1}).bytes()));
  RunResult plain = run_kolmo({"-q", "-o", "plain.ps", "doc"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  std::string expected = without_command_line(read_file(in_scratch("plain.ps")));

  fs::create_directories(in_scratch("target"));
  ASSERT_TRUE(write_file(in_scratch("target/real.ps"), "old\n"));
  fs::create_symlink("target/real.ps", in_scratch("link.ps"));
  RunResult linked = run_kolmo({"-q", "-o", "link.ps", "doc"});
  EXPECT_EQ(linked.exit_code, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink(in_scratch("link.ps")));
  EXPECT_EQ(without_command_line(read_file(in_scratch("target/real.ps"))), expected);

  ASSERT_EQ(mkfifo(in_scratch("out.fifo").c_str(), 0644), 0);
  RunResult fifo = run("/bin/sh", {"-c",
                                   "cat out.fifo > got.ps & env HOME=\"$1\" TEXCONFIG=\"$1\" TZ=UTC "
                                   "SOURCE_DATE_EPOCH=1700000000 \"$0\" -q -o out.fifo doc; s=$?; wait; exit $s",
                                   kolmo_path(), scratch()});
  EXPECT_EQ(fifo.exit_code, 0) << fifo.err;
  EXPECT_EQ(without_command_line(read_file(in_scratch("got.ps"))), expected);

  // A device stays the device (as root, a rename would replace it).
  RunResult device = run_kolmo({"-q", "-o", "/dev/null", "doc"});
  EXPECT_EQ(device.exit_code, 0) << device.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  if (geteuid() == 0) {
    ASSERT_TRUE(write_file(in_scratch("theirs.ps"), "old\n"));
    ASSERT_EQ(chown(in_scratch("theirs.ps").c_str(), 65534, 65534), 0);
    struct stat before {};
    stat(in_scratch("theirs.ps").c_str(), &before);
    RunResult theirs = run_kolmo({"-q", "-o", "theirs.ps", "doc"});
    EXPECT_EQ(theirs.exit_code, 0) << theirs.err;
    struct stat after {};
    stat(in_scratch("theirs.ps").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(without_command_line(read_file(in_scratch("theirs.ps"))), expected);
  }
  EXPECT_TRUE(temporaries_in(scratch()).empty());
}

// What could not be written before still fails at once: a name that ends
// in "/", a file of ours we may not write (unless we are root).
TEST(OutputFiles, UnwritableNamesStillFailAtTheStart) {
  ASSERT_TRUE(write_bytes(in_scratch("doc.dvi"), marked_pages({1}).bytes()));
  fs::create_directories(in_scratch("sub"));
  RunResult slash = run_kolmo({"-q", "-o", "sub/", "doc"});
  EXPECT_EQ(slash.exit_code, 1);
  EXPECT_NE(slash.err.find("! couldn't open PostScript file sub/"), std::string::npos) << slash.err;
  EXPECT_TRUE(temporaries_in(in_scratch("sub")).empty());
  if (geteuid() != 0) {
    ASSERT_TRUE(write_file(in_scratch("kept.ps"), "kept\n"));
    chmod(in_scratch("kept.ps").c_str(), 0444);
    RunResult kept = run_kolmo({"-q", "-o", "kept.ps", "doc"});
    EXPECT_EQ(kept.exit_code, 1);
    EXPECT_EQ(read_file(in_scratch("kept.ps")), "kept\n");
  }
  EXPECT_TRUE(temporaries_in(scratch()).empty());
}

// A figure filter in a document written into a FIFO: the reader must get
// the whole document in one stream. Closing the FIFO for the filter ended
// the reader's input, and opening it again then waited for a reader for
// ever (or met a closed one): a race, so it is run several times.
TEST(OutputFiles, AFilterFigureKeepsAFifoReaderToTheEnd) {
  ASSERT_TRUE(write_file(in_scratch("plot.tek"), "tek data\n"));
  DviWriter d;
  for (int32_t page = 1; page <= 3; ++page) {
    d.bop({page});
    if (page == 1) d.special("tekfile=plot.tek");
    d.put_rule(inches(0.1), inches(0.1));
    d.eop();
  }
  ASSERT_TRUE(write_bytes(in_scratch("doc.dvi"), d.bytes()));
  ASSERT_EQ(mkfifo(in_scratch("out.fifo").c_str(), 0644), 0);
  for (int attempt = 0; attempt < 25; ++attempt) {
    SCOPED_TRACE(attempt);
    fs::remove(in_scratch("got.ps"));
    RunOptions o;
    RunResult r = run("/bin/sh", {"-c",
                                  "cat out.fifo > got.ps & env HOME=\"$1\" TEXCONFIG=\"$1\" TZ=UTC "
                                  "SOURCE_DATE_EPOCH=1700000000 timeout 10 \"$0\" -q -o out.fifo doc; s=$?; "
                                  "wait; exit $s",
                                  kolmo_path(), scratch()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string got = read_file(in_scratch("got.ps"));
    ASSERT_NE(got.find("%%Page: 3 3\n"), std::string::npos);
    ASSERT_TRUE(ends_with(got, kClosingLines));
  }
  EXPECT_TRUE(temporaries_in(scratch()).empty());
}

// With -i every section file is made whole and renamed in its turn.
TEST(OutputFiles, SeparateSectionFilesEachRenamed) {
  ASSERT_TRUE(write_bytes(in_scratch("doc.dvi"), marked_pages({1, 2, 3}).bytes()));
  RunResult k = run_kolmo({"-q", "-i", "-S", "1", "doc"});
  ASSERT_EQ(k.exit_code, 0) << k.err;
  for (const char* name : {"doc.001", "doc.002", "doc.003"})
    EXPECT_TRUE(ends_with(read_file(in_scratch(name)), kClosingLines)) << name;
  EXPECT_TRUE(temporaries_in(scratch()).empty());
}

}  // namespace
