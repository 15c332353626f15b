// kolmo-bench KOLMO FLOOR DVI FONTS PROLOGUE RUNS [PK...]: kolmo side by side
// with the floor of its job (kolmo-floor: read the DVI file, walk every
// command, write as many bytes as kolmo wrote), both run RUNS times in turn.
// For each document and resolution it prints the medians, their ratio
// kolmo / floor, kolmo's pages per second and MB per second of output, and
// the peak resident memory of both. The documents: DVI (the corpus's long
// document) at 300, 600 and 1200 dpi; a document of 40 copies of its pages
// made here; one of its pages alone, against a cat of kolmo's output (run
// 15 times as often: it takes a few milliseconds). Then
// kolmo alone with -Z and with a page range with and without -a. After
// the timed runs, one more run of kolmo with -d 128 gives the bytes it
// allocated (its own total).
// Fonts: the PK directories given (each holding <dpi>dpi/), then
// FONTS/pk, and the TFM files of FONTS/tfm; headers from PROLOGUE.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dvi_walk.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
  bool ok = false;
  double seconds = 0;
  long peak_kib = 0;
};

// Runs a program with its standard output sent to `out_path` (or /dev/null).
RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& out_path = "/dev/null", const std::string& err_path = "") {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!err_path.empty())
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  RunResult r;
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return r;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_kib = usage.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The page count from the "%%Pages:" comment of the output.
long pages_of(const std::string& ps_path) {
  std::ifstream in(ps_path);
  std::string line;
  long pages = -1;
  while (std::getline(in, line))
    if (line.rfind("%%Pages: ", 0) == 0 && line.find("(atend)") == std::string::npos)
      pages = std::atol(line.c_str() + 9);
  return pages;
}

// kolmo's own count of the bytes it allocated, from its "-d 128" report.
long allocated_of(const std::string& log_path) {
  std::ifstream in(log_path);
  std::string line;
  long total = -1;
  const std::string key = "Total memory allocated:";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) total = std::atol(line.c_str() + key.size());
  return total;
}

struct Bench {
  std::string kolmo, floor;
  std::vector<std::string> env;
  fs::path work;
  int runs = 5;

  std::vector<std::string> kolmo_args(const std::string& dvi, const std::string& dpi,
                                      const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {kolmo, "-q", "-D", dpi, "-o", (work / "kolmo.ps").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dvi);
    return args;
  }
};

enum class Against { floor, cat, nothing };

// How many times more the one-page run is repeated.
constexpr int short_run_repeat = 15;

struct Row {
  std::string label;
  std::string dvi;
  std::string dpi;
  std::vector<std::string> extra;
  Against against;
  // Runs of a few milliseconds are repeated this many times more: on a
  // shared machine the median of a handful of them is mostly noise.
  int repeat = 1;
};

bool measure(const Bench& b, const Row& row) {
  std::vector<double> mine, theirs;
  long peak = 0, their_peak = 0, pages = -1;
  std::uintmax_t size = 0;
  const std::string ps = (b.work / "kolmo.ps").string();
  for (int i = 0; i < b.runs * row.repeat; ++i) {
    RunResult r = run(b.kolmo_args(row.dvi, row.dpi, row.extra), b.env);
    if (!r.ok) {
      std::fprintf(stderr, "kolmo-bench: kolmo failed on %s at %s dpi\n", row.label.c_str(), row.dpi.c_str());
      return false;
    }
    mine.push_back(r.seconds);
    peak = std::max(peak, r.peak_kib);
    pages = pages_of(ps);
    size = fs::file_size(ps);
    if (row.against == Against::nothing) continue;
    RunResult o;
    if (row.against == Against::floor)
      o = run({b.floor, row.dvi, (b.work / "floor.ps").string(), std::to_string(size)}, b.env);
    else
      o = run({"/bin/cat", ps}, b.env, (b.work / "cat.ps").string());
    if (!o.ok) {
      std::fprintf(stderr, "kolmo-bench: the comparison run failed on %s\n", row.label.c_str());
      return false;
    }
    theirs.push_back(o.seconds);
    their_peak = std::max(their_peak, o.peak_kib);
  }
  std::vector<std::string> counted = {"-d", "128"};
  counted.insert(counted.end(), row.extra.begin(), row.extra.end());
  const std::string log = (b.work / "kolmo.log").string();
  run(b.kolmo_args(row.dvi, row.dpi, counted), b.env, "/dev/null", log);
  long allocated = allocated_of(log);
  double t = median(mine);
  std::printf("%-22s %5s %6ld %9.2f", row.label.c_str(), row.dpi.c_str(), pages, t * 1000);
  if (row.against != Against::nothing) {
    double o = median(theirs);
    std::printf(" %9.2f %6.2f", o * 1000, o > 0 ? t / o : 0.0);
  } else {
    std::printf(" %9s %6s", "", "");
  }
  std::printf(" %9.0f %7.1f %9ld %8ld", t > 0 ? pages / t : 0.0, t > 0 ? size / t / 1e6 : 0.0,
              allocated, peak);
  if (row.against != Against::nothing)
    std::printf(" %8ld %s", their_peak, row.against == Against::cat ? "(cat)" : "");
  std::printf("\n");
  std::fflush(stdout);
  return true;
}

std::vector<uint8_t> read_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_bytes(const fs::path& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Writes the document of `copies` copies of the pages of `dvi` and the one
// of its first page alone; false on failure.
bool write_documents(const std::string& dvi, size_t copies, const fs::path& big, const fs::path& single) {
  benchdvi::DviParts parts = benchdvi::split(read_bytes(dvi));
  if (!parts.ok) {
    std::fprintf(stderr, "kolmo-bench: cannot read the pages of %s\n", dvi.c_str());
    return false;
  }
  if (!write_bytes(big, benchdvi::repeat_pages(parts, parts.pages.size() * copies)) ||
      !write_bytes(single, benchdvi::repeat_pages(parts, 1))) {
    std::fprintf(stderr, "kolmo-bench: cannot write %s\n", big.c_str());
    return false;
  }
  return true;
}

// The documents are made in a child process: a spawned program's peak
// memory counts the memory of the process it was spawned from, which must
// stay small.
bool make_documents(const std::string& dvi, size_t copies, const fs::path& big, const fs::path& single) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(write_documents(dvi, copies, big, single) ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: kolmo-bench KOLMO FLOOR DVI FONTS PROLOGUE RUNS [PK...]\n");
    return 2;
  }
  Bench b;
  b.kolmo = argv[1];
  b.floor = argv[2];
  const std::string dvi = argv[3], fonts = argv[4], prologue = argv[5];
  b.runs = std::max(1, std::atoi(argv[6]));
  std::string pk_path;
  for (int i = 7; i < argc; i++) pk_path += std::string(argv[i]) + "/%ddpi/%f.%dpk;";
  pk_path += fonts + "/pk/%ddpi/%f.%dpk";
  b.work = fs::temp_directory_path() / ("kolmo-bench-" + std::to_string(getpid()));
  fs::create_directories(b.work);
  b.env = {"TEXPKS=" + pk_path, "TEXFONTS=" + fonts + "/tfm", "KOLMOHEADERS=" + prologue,
           "HOME=" + b.work.string(), "TEXCONFIG=" + b.work.string(), "SOURCE_DATE_EPOCH=0",
           "TZ=UTC"};

  const fs::path big = b.work / "repeated.dvi", single = b.work / "onepage.dvi";
  const size_t copies = 40;
  if (!make_documents(dvi, copies, big, single)) return 1;

  const std::string name = fs::path(dvi).filename().string();
  const std::string big_label = std::to_string(copies) + " x " + name;
  const Row rows[] = {
      {name, dvi, "300", {}, Against::floor},
      {name, dvi, "600", {}, Against::floor},
      {name, dvi, "1200", {}, Against::floor},
      {big_label, big.string(), "300", {}, Against::floor},
      {big_label, big.string(), "600", {}, Against::floor},
      {big_label, big.string(), "1200", {}, Against::floor},
      {"one page", single.string(), "600", {}, Against::cat, short_run_repeat},
      {name + " -Z", dvi, "600", {"-Z"}, Against::nothing},
      {name + " -pp 200-219", dvi, "600", {"-pp", "200-219"}, Against::nothing},
      {name + " -pp 200-219 -a", dvi, "600", {"-pp", "200-219", "-a"}, Against::nothing},
  };
  std::printf("medians of %d runs (of %d for one page), kolmo and the other in turn; times in ms,\n"
              "kolmo's allocations in bytes, peak resident memory of kolmo and of the other in KiB\n",
              b.runs, b.runs * short_run_repeat);
  std::printf("%-22s %5s %6s %9s %9s %6s %9s %7s %9s %8s %8s\n", "document", "dpi", "pages", "kolmo",
              "floor", "ratio", "pages/s", "MB/s", "allocated", "peak", "peak");
  bool ok = true;
  for (const Row& row : rows) ok = measure(b, row) && ok;
  fs::remove_all(b.work);
  return ok ? 0 : 1;
}
