// kolmo-bench KOLMO DVI FONTS PROLOGUE DPI RUNS: runs kolmo RUNS times on the
// DVI file at DPI with the PK fonts of FONTS/pk/<dpi>dpi, the TFM files of
// FONTS/tfm and the header files of PROLOGUE, once for each variant of the
// options (plain; -Z, compressed characters; a page range with and without
// -a, the conserve-memory prescan), and prints for each the pages per second
// of the fastest run, the largest peak resident memory, the bytes kolmo
// allocated (its -d 128 total) and the size of the output. kolmo's output
// goes to a scratch file that is removed afterwards.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct RunResult {
  bool ok = false;
  double seconds = 0;
  long peak_kib = 0;
};

RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& stderr_path = "") {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!stderr_path.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: kolmo-bench KOLMO DVI FONTS PROLOGUE DPI RUNS\n");
    return 2;
  }
  const std::string kolmo = argv[1], dvi = argv[2], fonts = argv[3], prologue = argv[4];
  const std::string dpi = argv[5];
  const int runs = std::atoi(argv[6]);
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("kolmo-bench-" + std::to_string(getpid()) + ".ps")).string();
  const std::string log = out + ".log";
  const std::vector<std::string> env = {
      "TEXPKS=" + fonts + "/pk/%ddpi/%f.%dpk", "TEXFONTS=" + fonts + "/tfm",
      "KOLMOHEADERS=" + prologue, "HOME=" + std::filesystem::temp_directory_path().string(),
      "SOURCE_DATE_EPOCH=0", "TZ=UTC"};
  struct Variant {
    const char* label;
    std::vector<std::string> args;
  };
  const Variant variants[] = {
      {"", {}},
      {" -Z", {"-Z"}},
      {" -pp 200-219", {"-pp", "200-219"}},
      {" -pp 200-219 -a", {"-pp", "200-219", "-a"}},
  };
  for (const Variant& v : variants) {
    double best = 0;
    long peak = 0, pages = -1;
    std::uintmax_t size = 0;
    for (int i = 0; i < runs; ++i) {
      std::vector<std::string> args = {kolmo, "-q", "-D", dpi, "-o", out};
      args.insert(args.end(), v.args.begin(), v.args.end());
      args.push_back(dvi);
      RunResult r = run(args, env);
      if (!r.ok) {
        std::fprintf(stderr, "kolmo-bench: kolmo%s failed on %s\n", v.label, dvi.c_str());
        std::filesystem::remove(out);
        return 1;
      }
      if (i == 0 || r.seconds < best) best = r.seconds;
      if (r.peak_kib > peak) peak = r.peak_kib;
      pages = pages_of(out);
      size = std::filesystem::file_size(out);
    }
    // One more run that reports what kolmo allocated (rasters, records, buffers).
    std::vector<std::string> args = {kolmo, "-q", "-d", "128", "-D", dpi, "-o", out};
    args.insert(args.end(), v.args.begin(), v.args.end());
    args.push_back(dvi);
    run(args, env, log);
    std::printf("%s at %s dpi%s: %ld pages, %.1f pages per second (best of %d), "
                "peak memory %ld KiB, allocated %ld bytes, output %ju bytes\n",
                std::filesystem::path(dvi).filename().c_str(), dpi.c_str(), v.label, pages,
                best > 0 ? pages / best : 0.0, runs, peak, allocated_of(log), size);
  }
  std::filesystem::remove(out);
  std::filesystem::remove(log);
  return 0;
}
