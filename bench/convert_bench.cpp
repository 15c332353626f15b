// kolmo-bench KOLMO FLOOR RUNNER DVI FONTS PROLOGUE RUNS [PK...]: kolmo side
// by side with the floor of its job (kolmo-floor: map the DVI file, walk
// every command, write as many bytes as kolmo wrote), both run RUNS times,
// in turn. Every program is started through RUNNER (kolmo-run), which gives
// the CPU time (user + system) and the peak resident memory of that program
// alone.
// For each document and resolution it prints kolmo's median CPU time with
// the lowest and highest of its runs, the other program's median, the
// median of the ratios of each kolmo run to the run beside it with their
// lowest and highest, kolmo's pages and MB per second (wall clock), the
// bytes kolmo allocated and the peaks of both. The documents: DVI (the
// corpus's long document) at 300, 600 and 1200 dpi; a document of 40 copies
// of its pages made here, also against the floor walking the file twice
// (as kolmo's scan and output passes do) and at 1200 dpi against itself at
// 600 dpi, in turn (the cost of the resolution, paired as the other rows
// are); one of its pages alone, against
// a cat of kolmo's output (run 15 times as often: it takes a few
// milliseconds). Then kolmo alone with -Z and with a page range with and
// without -a. After the timed runs, one more run of kolmo with -d 128 gives
// the bytes it allocated (its own total).
// Fonts: the PK directories given (each holding <dpi>dpi/), then
// FONTS/pk, and the TFM files of FONTS/tfm; headers from PROLOGUE.
// KOLMO_BENCH_ROWS=TEXT measures only the rows whose label holds TEXT
// ("one page"); the work directory is kept when KOLMO_BENCH_KEEP is set.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  double cpu = 0;   // user and system seconds of the program alone
  double wall = 0;
  long peak_kib = 0;
};

// The static starter that measures one program (kolmo-run).
std::string runner;
std::string result_path;

// Runs a program through the starter, with its standard output sent to
// `out_path` (or /dev/null).
RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& out_path = "/dev/null", const std::string& err_path = "") {
  std::vector<std::string> full = {runner, result_path};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : full) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!err_path.empty())
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  RunResult r;
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
  std::ifstream in(result_path);
  int code = -1;
  double user = 0, sys = 0;
  in >> code >> user >> sys >> r.peak_kib >> r.wall;
  r.cpu = user + sys;
  r.ok = in && code == 0;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median and the spread of a series: its lowest and highest values.
struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spread_of(const std::vector<double>& v) {
  Spread s;
  if (v.empty()) return s;
  s.median = median(v);
  s.low = *std::min_element(v.begin(), v.end());
  s.high = *std::max_element(v.begin(), v.end());
  return s;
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
                                      const std::vector<std::string>& extra,
                                      const std::string& output = "kolmo.ps") const {
    std::vector<std::string> args = {kolmo, "-q", "-D", dpi, "-o", (work / output).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dvi);
    return args;
  }
};

// What kolmo is run against: the floor, the floor walking the file twice,
// a cat of kolmo's output, kolmo itself on the same document at 600 dpi,
// or nothing.
enum class Against { floor, floor_twice, cat, kolmo_600, nothing };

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

// kolmo's median CPU time of each row, by label and resolution, for the
// ratios between rows.
std::vector<std::pair<std::string, double>> row_medians;
// The median ratio of the row that runs 1200 dpi against 600 dpi in turn.
double paired_1200_over_600 = 0;

RunResult run_other(const Bench& b, const Row& row, std::uintmax_t size) {
  const std::string ps = (b.work / "kolmo.ps").string();
  if (row.against == Against::cat) return run({"/bin/cat", ps}, b.env, (b.work / "cat.ps").string());
  if (row.against == Against::kolmo_600) return run(b.kolmo_args(row.dvi, "600", row.extra, "other.ps"), b.env);
  std::vector<std::string> args = {b.floor};
  if (row.against == Against::floor_twice) args.push_back("-2");
  args.insert(args.end(), {row.dvi, (b.work / "floor.ps").string(), std::to_string(size)});
  return run(args, b.env);
}

const char* other_name(Against a) {
  switch (a) {
    case Against::floor: return "floor";
    case Against::floor_twice: return "floor x2";
    case Against::cat: return "cat";
    case Against::kolmo_600: return "600 dpi";
    default: return "";
  }
}

std::string range_text(double low, double high) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f-%.2f", low, high);
  return text;
}

bool measure(const Bench& b, const Row& row) {
  std::vector<double> mine, theirs, ratios, mine_wall;
  long peak = 0, their_peak = 0, pages = -1;
  std::uintmax_t size = 0;
  const std::string ps = (b.work / "kolmo.ps").string();
  for (int i = 0; i < b.runs * row.repeat; ++i) {
    // Every program writes a new file: the truncation of the one before
    // would be charged to whichever program opened it.
    for (const char* name : {"kolmo.ps", "floor.ps", "cat.ps", "other.ps"}) fs::remove(b.work / name);
    RunResult r = run(b.kolmo_args(row.dvi, row.dpi, row.extra), b.env);
    if (!r.ok) {
      std::fprintf(stderr, "kolmo-bench: kolmo failed on %s at %s dpi\n", row.label.c_str(), row.dpi.c_str());
      return false;
    }
    mine.push_back(r.cpu);
    mine_wall.push_back(r.wall);
    peak = std::max(peak, r.peak_kib);
    pages = pages_of(ps);
    size = fs::file_size(ps);
    if (row.against == Against::nothing) continue;
    RunResult o = run_other(b, row, size);
    if (!o.ok) {
      std::fprintf(stderr, "kolmo-bench: the comparison run failed on %s\n", row.label.c_str());
      return false;
    }
    theirs.push_back(o.cpu);
    their_peak = std::max(their_peak, o.peak_kib);
    // Each kolmo run against the run beside it: the pair shares the load
    // the machine had then.
    if (o.cpu > 0) ratios.push_back(r.cpu / o.cpu);
  }
  std::vector<std::string> counted = {"-d", "128"};
  counted.insert(counted.end(), row.extra.begin(), row.extra.end());
  const std::string log = (b.work / "kolmo.log").string();
  run(b.kolmo_args(row.dvi, row.dpi, counted), b.env, "/dev/null", log);
  long allocated = allocated_of(log);
  Spread t = spread_of(mine);
  row_medians.push_back({row.label + "@" + row.dpi, t.median});
  double wall = median(mine_wall);
  std::printf("%-24s %5s %6ld %8.2f %15s", row.label.c_str(), row.dpi.c_str(), pages, t.median * 1000,
              range_text(t.low * 1000, t.high * 1000).c_str());
  if (row.against != Against::nothing) {
    Spread o = spread_of(theirs), q = spread_of(ratios);
    if (row.against == Against::kolmo_600) paired_1200_over_600 = q.median;
    std::printf(" %-8s %8.2f %6.2f %11s", other_name(row.against), o.median * 1000, q.median,
                range_text(q.low, q.high).c_str());
  } else {
    std::printf(" %-8s %8s %6s %11s", "", "", "", "");
  }
  std::printf(" %9.0f %7.1f %9ld %7ld", wall > 0 ? pages / wall : 0.0, wall > 0 ? size / wall / 1e6 : 0.0,
              allocated, peak);
  if (row.against != Against::nothing) std::printf(" %7ld", their_peak);
  std::printf("\n");
  std::fflush(stdout);
  return true;
}

double row_median(const std::string& key) {
  for (const auto& [k, v] : row_medians)
    if (k == key) return v;
  return 0;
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
  if (argc < 8) {
    std::fprintf(stderr, "usage: kolmo-bench KOLMO FLOOR RUNNER DVI FONTS PROLOGUE RUNS [PK...]\n");
    return 2;
  }
  Bench b;
  b.kolmo = argv[1];
  b.floor = argv[2];
  runner = argv[3];
  const std::string dvi = argv[4], fonts = argv[5], prologue = argv[6];
  b.runs = std::max(1, std::atoi(argv[7]));
  std::string pk_path;
  for (int i = 8; i < argc; i++) pk_path += std::string(argv[i]) + "/%ddpi/%f.%dpk;";
  pk_path += fonts + "/pk/%ddpi/%f.%dpk";
  b.work = fs::temp_directory_path() / ("kolmo-bench-" + std::to_string(getpid()));
  fs::create_directories(b.work);
  result_path = (b.work / "measured.txt").string();
  // The Type 1 fonts and encodings of the resident-font rows are found
  // after kolmo's own headers.
  b.env = {"TEXPKS=" + pk_path, "TEXFONTS=" + fonts + "/tfm", "KOLMOHEADERS=" + prologue + ";" + fonts + "/type1",
           "HOME=" + b.work.string(), "TEXCONFIG=" + b.work.string(), "SOURCE_DATE_EPOCH=0",
           "TZ=UTC"};

  const fs::path big = b.work / "repeated.dvi", single = b.work / "onepage.dvi";
  const size_t copies = 40;
  if (!make_documents(dvi, copies, big, single)) return 1;

  // The Latin Modern document of the corpus with its fonts resident
  // (printer "lm": the map of Debian's lmodern package), the Type 1 fonts
  // sent as partial downloads and whole.
  const std::string resident_dvi = (fs::path(dvi).parent_path() / "lmodern.dvi").string();
  std::ofstream(b.work / "config.lm") << "p +lm-ec.map\nm 16000000\n";
  fs::copy_file(fonts + "/type1/lm-ec.map", b.work / "lm-ec.map", fs::copy_options::overwrite_existing);

  const std::string name = fs::path(dvi).filename().string();
  const std::string big_label = std::to_string(copies) + " x " + name;
  const Row rows[] = {
      {name, dvi, "300", {}, Against::floor},
      {name, dvi, "600", {}, Against::floor},
      {name, dvi, "1200", {}, Against::floor},
      {big_label, big.string(), "300", {}, Against::floor},
      {big_label, big.string(), "600", {}, Against::floor},
      {big_label, big.string(), "1200", {}, Against::floor},
      {big_label, big.string(), "600", {}, Against::floor_twice},
      {big_label, big.string(), "1200", {}, Against::kolmo_600},
      {"one page", single.string(), "600", {}, Against::cat, short_run_repeat},
      {name + " -Z", dvi, "600", {"-Z"}, Against::nothing},
      {name + " -pp 200-219", dvi, "600", {"-pp", "200-219"}, Against::nothing},
      {name + " -pp 200-219 -a", dvi, "600", {"-pp", "200-219", "-a"}, Against::nothing},
      {"lmodern.dvi resident", resident_dvi, "600", {"-P", "lm"}, Against::floor, short_run_repeat},
      {"lmodern.dvi resident -j0", resident_dvi, "600", {"-P", "lm", "-j0"}, Against::floor, short_run_repeat},
  };
  std::printf("%d runs of each (%d of one page), kolmo and the other in turn; CPU times (user + system)\n"
              "in ms: the median, then the lowest and highest run; the ratio is the median of each kolmo\n"
              "run over the run beside it, with the lowest and highest; pages/s and MB/s by the wall\n"
              "clock; kolmo's allocations in bytes; peak resident memory of each program in KiB\n",
              b.runs, b.runs * short_run_repeat);
  std::printf("%-24s %5s %6s %8s %15s %-8s %8s %6s %11s %9s %7s %9s %7s %7s\n", "document", "dpi", "pages",
              "kolmo", "(low-high)", "against", "ms", "ratio", "(low-high)", "pages/s", "MB/s", "allocated",
              "peak", "peak");
  bool ok = true;
  const char* only = std::getenv("KOLMO_BENCH_ROWS");
  for (const Row& row : rows)
    if (only == nullptr || row.label.find(only) != std::string::npos) ok = measure(b, row) && ok;
  double at600 = row_median(big_label + "@600"), at1200 = row_median(big_label + "@1200");
  if (at600 > 0)
    std::printf("%s: 1200 dpi / 600 dpi %.2f (the rows' medians), %.2f (the median of alternating pairs)\n",
                big_label.c_str(), at1200 / at600, paired_1200_over_600);
  double partial = row_median("lmodern.dvi resident@600"), whole = row_median("lmodern.dvi resident -j0@600");
  if (whole > 0) std::printf("lmodern.dvi resident: partial downloads / whole fonts %.2f\n", partial / whole);
  if (std::getenv("KOLMO_BENCH_KEEP") == nullptr)
    fs::remove_all(b.work);
  else
    std::printf("kept %s\n", b.work.c_str());
  return ok ? 0 : 1;
}
