// Running a program without a shell, its output caught: the process runner
// every test directory shares.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct RunResult {
  int exit_code = -1;  // -1: ended by a signal or not started; -2: killed after the time limit
  std::string out;     // standard output
  std::string err;     // standard error
};

struct RunOptions {
  std::string cwd;     // empty: the current directory
  std::string input;   // fed to standard input (from a file, or a pipe with stdin_pipe)
  bool stdin_pipe = false;
  std::string argv0;   // empty: the program as named
  // The whole environment of the program; unset: this process's environment.
  std::optional<std::vector<std::string>> env;
  int time_limit_seconds = 60;  // a hang is a fault, not something to wait for
  long file_size_limit = -1;    // bytes the program may write to a file (RLIMIT_FSIZE); -1: no limit
};

// Runs a program found on PATH, or named by a path with a "/". Output goes
// through files, so that a large output cannot block the child.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// This process's environment with `set` (NAME=VALUE entries) replacing or
// adding variables and the names in `removed` left out.
std::vector<std::string> environment_with(const std::vector<std::string>& set,
                                          const std::vector<std::string>& removed = {});

// The sanitizers' settings of this process as NAME=VALUE entries, for the
// environments made from nothing (a sanitized kolmo must see them too).
std::vector<std::string> sanitizer_environment();

bool have_program(const std::string& name);

}  // namespace testkit
