// Runs the kolmo program in a scratch directory with an environment made
// from scratch (so the tests see no setting of the machine they run on).
#pragma once
#include <map>
#include <string>
#include <vector>

namespace kolmotest {

struct Outcome {
  int exit_code = -1;
  std::string err;  // standard error
  std::string out;  // standard output
};

// A scratch directory under the system's temporary directory, removed again
// by the object that made it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  // Any file, by its full name.
  std::string read_outside(const std::string& full_name) const;

 private:
  std::string path_;
};

// Runs the kolmo binary with args in dir; env holds every environment
// variable the program sees besides TZ=UTC, SOURCE_DATE_EPOCH=0 and the
// sanitizer settings (ASAN_OPTIONS, UBSAN_OPTIONS) of the test run.
Outcome run_kolmo(const std::string& dir, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env);

// Runs any program (named by its path; argv[0] is its base name) the same way.
Outcome run_program(const std::string& dir, const std::string& program,
                    const std::vector<std::string>& args, const std::map<std::string, std::string>& env);

// The lines of text that begin with prefix.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);

}  // namespace kolmotest
