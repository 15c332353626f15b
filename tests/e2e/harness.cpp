#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace e2e {

const char* kolmo_path() { return KOLMO_BINARY; }

const std::string& scratch() {
  static std::string dir;
  static std::string for_test;
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  if (dir.empty() || for_test != name) {
    for_test = name;
    std::string safe;
    for (char c : name) safe += (isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_') ? c : '_';
    dir = std::string(E2E_WORK_DIR) + "/" + safe;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
  }
  return dir;
}

std::string in_scratch(const std::string& name) { return scratch() + "/" + name; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  return static_cast<bool>(out);
}

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return write_file(path, std::string(bytes.begin(), bytes.end()));
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines_of(text))
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

bool have_program(const std::string& name) {
  const char* path = getenv("PATH");
  if (!path) return false;
  std::istringstream in(path);
  std::string dir;
  while (std::getline(in, dir, ':')) {
    std::string p = (dir.empty() ? "." : dir) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return true;
  }
  return false;
}

namespace {

int run_counter = 0;

// Runs with the given environment; output goes through files so that a
// large output cannot block the child. A run longer than a minute is killed
// (a hang is a fault, not something to wait for).
RunResult spawn(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options, const std::vector<std::string>* env) {
  RunResult r;
  std::string base = scratch() + "/.run" + std::to_string(++run_counter);
  std::string in_path = base + ".in", out_path = base + ".out", err_path = base + ".err";
  write_file(in_path, options.input);
  std::vector<std::string> argv_s;
  argv_s.push_back(options.argv0.empty() ? program : options.argv0);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = env ? *env : std::vector<std::string>{};
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string cwd = options.cwd.empty() ? scratch() : options.cwd;

  int pipe_fds[2] = {-1, -1};
  if (options.stdin_pipe && pipe(pipe_fds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    int in = options.stdin_pipe ? pipe_fds[0] : open(in_path.c_str(), O_RDONLY);
    if (options.stdin_pipe) close(pipe_fds[1]);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (env) execvpe(program.c_str(), argv.data(), envp.data());
    else execvp(program.c_str(), argv.data());
    _exit(127);
  }
  if (options.stdin_pipe) {
    // The input is small: it fits in the pipe before the child reads.
    close(pipe_fds[0]);
    signal(SIGPIPE, SIG_IGN);
    ssize_t ignored = write(pipe_fds[1], options.input.data(), options.input.size());
    (void)ignored;
    close(pipe_fds[1]);
  }
  int status = 0;
  bool done = false;
  for (int waited = 0; waited < 60000 && !done; waited += 5) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) done = true;
    else usleep(5000);
  }
  if (!done) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    r.exit_code = -2;
  } else if (WIFEXITED(status)) {
    r.exit_code = WEXITSTATUS(status);
  }
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  return spawn(program, args, options, nullptr);
}

RunResult run_kolmo(const std::vector<std::string>& args, RunOptions options) {
  std::vector<std::string> env;
  const char* path = getenv("PATH");
  env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* v = getenv(keep);
    if (v) env.push_back(std::string(keep) + "=" + v);
  }
  env.push_back("HOME=" + scratch());
  env.push_back("TZ=UTC");
  env.push_back("SOURCE_DATE_EPOCH=1700000000");
  bool config_given = false;
  for (const std::string& e : options.env) config_given = config_given || e.rfind("TEXCONFIG=", 0) == 0;
  if (!options.shipped_config && !config_given) env.push_back("TEXCONFIG=" + scratch());
  env.insert(env.end(), options.env.begin(), options.env.end());
  if (options.argv0.empty()) options.argv0 = "kolmo";
  return spawn(kolmo_path(), args, options, &env);
}

bool read_pbm(const std::string& path, Bitmap& out, std::string& error) {
  std::string data = read_file(path);
  size_t i = 0;
  auto skip_space = [&]() {
    while (i < data.size()) {
      if (data[i] == '#') {
        while (i < data.size() && data[i] != '\n') ++i;
      } else if (isspace(static_cast<unsigned char>(data[i]))) {
        ++i;
      } else {
        break;
      }
    }
  };
  auto number = [&](int& v) {
    skip_space();
    if (i >= data.size() || !isdigit(static_cast<unsigned char>(data[i]))) return false;
    v = 0;
    while (i < data.size() && isdigit(static_cast<unsigned char>(data[i]))) v = v * 10 + (data[i++] - '0');
    return true;
  };
  if (data.size() < 2 || data[0] != 'P' || data[1] != '4') {
    error = path + ": not a raw PBM file";
    return false;
  }
  i = 2;
  if (!number(out.width) || !number(out.height)) {
    error = path + ": bad PBM header";
    return false;
  }
  ++i;  // the single white space after the height
  size_t row_bytes = (static_cast<size_t>(out.width) + 7) / 8;
  if (data.size() < i + row_bytes * out.height) {
    error = path + ": PBM file is short";
    return false;
  }
  out.bits.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      uint8_t byte = static_cast<uint8_t>(data[i + y * row_bytes + x / 8]);
      out.bits[static_cast<size_t>(y) * out.width + x] = (byte >> (7 - x % 8)) & 1;
    }
  return true;
}

Render render(const std::string& ps_path, int xdpi, int ydpi) {
  Render r;
  static int render_counter = 0;
  std::string prefix = scratch() + "/.gs" + std::to_string(++render_counter) + "-";
  // The printer has letter paper, the size kolmo's pages are laid out for
  // unless told otherwise (Ghostscript's own default depends on the machine).
  RunResult g = run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw", "-sPAPERSIZE=letter",
                           "-r" + std::to_string(xdpi) + "x" + std::to_string(ydpi),
                           "-sOutputFile=" + prefix + "%03d.pbm", ps_path});
  r.messages = g.out + g.err;
  r.ok = g.exit_code == 0 && r.messages.find("Error") == std::string::npos &&
         r.messages.find("error") == std::string::npos;
  for (int page = 1;; ++page) {
    char name[16];
    snprintf(name, sizeof name, "%03d.pbm", page);
    std::string p = prefix + name;
    if (!file_exists(p)) break;
    Bitmap b;
    std::string error;
    if (!read_pbm(p, b, error)) {
      r.ok = false;
      r.messages += error + "\n";
      break;
    }
    r.pages.push_back(std::move(b));
  }
  return r;
}

std::vector<std::pair<int, int>> runs_in_row(const Bitmap& b, int y) {
  std::vector<std::pair<int, int>> runs;
  if (y < 0 || y >= b.height) return runs;
  int x = 0;
  while (x < b.width) {
    if (!b.at(x, y)) { ++x; continue; }
    int start = x;
    while (x < b.width && b.at(x, y)) ++x;
    runs.push_back({start, x - start});
  }
  return runs;
}

bool black_box(const Bitmap& b, int& x0, int& y0, int& x1, int& y1) {
  bool any = false;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.at(x, y)) {
        if (!any) { x0 = x1 = x; y0 = y1 = y; any = true; }
        x0 = std::min(x0, x); x1 = std::max(x1, x);
        y0 = std::min(y0, y); y1 = std::max(y1, y);
      }
  return any;
}


const char* const kClosingLines = "\nuserdict /end-hook known{end-hook}if\n%%EOF\n";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string after_line(const std::string& text, const std::string& from) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, end - at, from) == 0) return end < text.size() ? text.substr(end + 1) : "";
    at = end + 1;
  }
  return "";
}

Converted convert_bytes(const std::vector<uint8_t>& dvi, const std::vector<std::string>& args,
                        RunOptions options) {
  Converted c;
  write_bytes(in_scratch("doc.dvi"), dvi);
  std::vector<std::string> all = args;
  all.push_back("doc.dvi");
  c.run = run_kolmo(all, options);
  c.ps_path = in_scratch("doc.ps");
  c.ps = read_file(c.ps_path);
  return c;
}

Converted convert(testkit::DviWriter& d, const std::vector<std::string>& args, RunOptions options) {
  return convert_bytes(d.bytes(), args, options);
}

std::string ps2pdf_messages(const std::string& ps_path) {
  RunResult r = run("ps2pdf", {ps_path, ps_path + ".pdf"});
  std::string said = r.out + r.err;
  if (r.exit_code != 0) said += "ps2pdf exit code " + std::to_string(r.exit_code) + "\n";
  if (!file_exists(ps_path + ".pdf")) said += "ps2pdf wrote no PDF\n";
  return said;
}

std::string describe_difference(const Bitmap& got, const Bitmap& want) {
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", reference " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  long extra = 0, missing = 0;
  int x0 = got.width, y0 = got.height, x1 = -1, y1 = -1;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      if (got.at(x, y) == want.at(x, y)) continue;
      (got.at(x, y) ? extra : missing)++;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  return std::to_string(extra) + " pixels black only in Ghostscript's page, " + std::to_string(missing) +
         " only in the reference, within columns " + std::to_string(x0) + ".." + std::to_string(x1) +
         " rows " + std::to_string(y0) + ".." + std::to_string(y1);
}

void expect_reference_pixels(const Render& rendered, const std::vector<std::string>& args,
                             const std::vector<std::string>& ref_only) {
  std::vector<std::string> ref_args = args;
  ref_args.insert(ref_args.end(), ref_only.begin(), ref_only.end());
  ref_args.push_back("-o");
  ref_args.push_back(in_scratch("ref-%d.pbm"));
  ref_args.push_back(in_scratch("doc.dvi"));
  RunResult ref = run(KOLMO_REFERENCE, ref_args);
  ASSERT_EQ(ref.exit_code, 0) << ref.err;
  std::vector<Bitmap> want;
  for (int page = 1;; ++page) {
    std::string name = in_scratch("ref-" + std::to_string(page) + ".pbm");
    if (!file_exists(name)) break;
    Bitmap b;
    std::string error;
    ASSERT_TRUE(read_pbm(name, b, error)) << error;
    want.push_back(std::move(b));
  }
  ASSERT_EQ(rendered.pages.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    int x0, y0, x1, y1;
    EXPECT_TRUE(black_box(want[i], x0, y0, x1, y1)) << "reference page " << i + 1 << " is white";
    EXPECT_TRUE(rendered.pages[i] == want[i])
        << "page " << i + 1 << ": " << describe_difference(rendered.pages[i], want[i]);
  }
}

bool have_reference() { return file_exists(KOLMO_REFERENCE); }

}  // namespace e2e
