// Runs the kolmo program in a scratch directory with an environment made
// from scratch (so the tests see no setting of the machine they run on),
// through the shared runner of tests/support.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"
#include "scratch.h"

namespace kolmotest {

using Outcome = testkit::RunResult;
using testkit::lines_starting;
using testkit::ScratchDir;

// Runs the kolmo binary with args in dir; env holds every environment
// variable the program sees besides TZ=UTC, SOURCE_DATE_EPOCH=0 and the
// sanitizer settings (ASAN_OPTIONS, UBSAN_OPTIONS) of the test run.
Outcome run_kolmo(const std::string& dir, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env);

// Runs any program (named by its path; argv[0] is its base name) the same way.
Outcome run_program(const std::string& dir, const std::string& program,
                    const std::vector<std::string>& args, const std::map<std::string, std::string>& env);

}  // namespace kolmotest
