#include "kolmo_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kolmotest {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kolmo-config-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
  std::filesystem::path p = file(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string ScratchDir::read(const std::string& name) const { return read_outside(file(name)); }

std::string ScratchDir::read_outside(const std::string& full_name) const {
  std::ifstream in(full_name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome run_kolmo(const std::string& dir, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env) {
  return run_program(dir, KOLMO_BINARY, args, env);
}

Outcome run_program(const std::string& dir, const std::string& program,
                    const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::string err_file = dir + "/.kolmo-stderr", out_file = dir + "/.kolmo-stdout";
  std::vector<std::string> env_text = {"TZ=UTC", "SOURCE_DATE_EPOCH=0"};
  // The sanitizers' settings of the test run reach a sanitized kolmo too.
  for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(passed); value != nullptr && env.count(passed) == 0)
      env_text.push_back(std::string(passed) + "=" + value);
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Messages begin with the program name as started ("kolmo", not its path).
  std::string name = std::filesystem::path(program).filename().string();
  argv.push_back(name.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome o;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return o;
  o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::string& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::filesystem::remove(file_name);
    return s.str();
  };
  o.err = slurp(err_file);
  o.out = slurp(out_file);
  return o;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

}  // namespace kolmotest
