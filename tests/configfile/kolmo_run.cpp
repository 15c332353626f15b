#include "kolmo_run.h"

#include <filesystem>

namespace kolmotest {

Outcome run_kolmo(const std::string& dir, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env) {
  return run_program(dir, KOLMO_BINARY, args, env);
}

Outcome run_program(const std::string& dir, const std::string& program,
                    const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> env_text = {"TZ=UTC", "SOURCE_DATE_EPOCH=0"};
  // The sanitizers' settings of the test run reach a sanitized kolmo too.
  for (const std::string& e : testkit::sanitizer_environment())
    if (env.count(e.substr(0, e.find('='))) == 0) env_text.push_back(e);
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  testkit::RunOptions how;
  how.cwd = dir;
  how.env = env_text;
  // Messages begin with the program name as started ("kolmo", not its path).
  how.argv0 = std::filesystem::path(program).filename().string();
  return testkit::run_program(program, args, how);
}

}  // namespace kolmotest
