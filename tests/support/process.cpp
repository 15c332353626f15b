/*
 * Runs a child program with its standard streams tied to temporary files, waits for it within a
 * time limit and returns its exit code and output. The parent prepares arguments, environment and
 * input before forking; the child only redirects, applies the options and executes. Output is read
 * back after the child has been reaped, and the temporary files go when the run's local objects
 * are destroyed. The other functions build environments to pass in and look programs up on PATH.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "files.h"

extern char** environ;

namespace testkit {

namespace {

// A file in the temporary directory that is gone again with this object.
struct TempFile {
  std::string path;
  // mkstemp creates the file, which reserves the name; the descriptor is closed at once because
  // users reopen the file by path. An empty path marks failure.
  TempFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kolmo-run-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      close(fd);
      path = pattern;
    }
  }
  ~TempFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

// The result points into the strings of `words`, so that vector must outlive it and stay
// unchanged. The null at the end is what exec needs to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

// In the child: standard streams from and to the files, then the program.
[[noreturn]] void start_child(const std::string& program, std::vector<char*>& argv, char** envp,
                              int in, const std::string& out_path, const std::string& err_path,
                              const RunOptions& options) {
  // Both files are opened before the chdir below, so a relative path still means the parent's
  // directory.
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(127);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (options.file_size_limit >= 0) {
    struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                           static_cast<rlim_t>(options.file_size_limit)};
    // Set after the redirection but binding on it too: the caught output files fall under the same
    // limit.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  // The program is searched for on the PATH of this process, not the one in `envp`.
  execvpe(program.c_str(), argv.data(), envp);
  // _exit skips the exit handlers and stdio buffers copied from the parent by fork, which exit
  // would run and flush a second time.
  _exit(127);
}

int wait_for(pid_t pid, int time_limit_seconds) {
  int status = 0;
  // Time is counted in 5 ms sleeps, not read from a clock: a limit of 60 seconds means up to 12000
  // polls. A limit of 0 kills the child without polling.
  for (long waited = 0; waited < time_limit_seconds * 1000L; waited += 5) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (w < 0) return -1;
    usleep(5000);
  }
  kill(pid, SIGKILL);
  // Reaps the killed child, so that no zombie is left and its output files have settled before
  // they are read.
  waitpid(pid, &status, 0);
  return -2;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  RunResult r;
  TempFile in_file, out_file, err_file;
  // Early returns hand back the default result, whose exit code is -1.
  if (in_file.path.empty() || out_file.path.empty() || err_file.path.empty()) return r;
  std::vector<std::string> words{options.argv0.empty() ? program : options.argv0};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(words);
  std::vector<std::string> env_words = options.env.value_or(std::vector<std::string>{});
  std::vector<char*> envp = pointers(env_words);
  // An env that is set but empty gives the child no variables at all, unlike an unset one, which
  // passes on this process's own.
  char** child_env = options.env ? envp.data() : environ;

  int pipe_fds[2] = {-1, -1};
  if (options.stdin_pipe) {
    if (pipe(pipe_fds) != 0) return r;
  } else {
    write_file(in_file.path, options.input);
  }
  pid_t pid = fork();
  if (pid == 0) {
    int in = options.stdin_pipe ? pipe_fds[0] : open(in_file.path.c_str(), O_RDONLY);
    // While the child held a write end itself, its reads would never reach end of input.
    if (options.stdin_pipe) close(pipe_fds[1]);
    start_child(program, argv, child_env, in, out_file.path, err_file.path, options);
  }
  if (options.stdin_pipe) {
    // The input is small: it fits in the pipe before the child reads.
    close(pipe_fds[0]);
    // A child that exits without reading closes the last read end; the write must then fail with
    // an error instead of killing this process.
    signal(SIGPIPE, SIG_IGN);
    if (pid > 0) {
      ssize_t ignored = write(pipe_fds[1], options.input.data(), options.input.size());
      (void)ignored;
    }
    close(pipe_fds[1]);
  }
  if (pid < 0) return r;
  r.exit_code = wait_for(pid, options.time_limit_seconds);
  r.out = read_file(out_file.path);
  r.err = read_file(err_file.path);
  return r;
}

std::vector<std::string> environment_with(const std::vector<std::string>& set,
                                          const std::vector<std::string>& removed) {
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  auto listed = [&](const std::string& name) {
    for (const std::string& r : removed)
      if (r == name) return true;
    for (const std::string& s : set)
      if (name_of(s) == name) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!listed(name_of(*e))) env.push_back(*e);
  // Old entries for these names were dropped above, so setting "A=1" replaces an inherited "A=0"
  // rather than leaving two.
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

std::vector<std::string> sanitizer_environment() {
  std::vector<std::string> env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

bool have_program(const std::string& name) {
  const char* path = getenv("PATH");
  if (path == nullptr) return false;
  std::istringstream dirs(path);
  // An empty PATH element stands for the current directory.
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace testkit
