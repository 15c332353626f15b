#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/messages.h"

namespace {

struct RunEnded {
  int code;
};

// Every end of a run comes here while a guarded body runs.
[[noreturn]] void throw_to_guard(int code) { throw RunEnded{code}; }

}  // namespace

int fuzz_guarded(void (*body)(void*), void* arg) {
  run_hooks.end_process = throw_to_guard;
  int code = -1;
  try {
    body(arg);
  } catch (const RunEnded& ended) {
    code = ended.code;
  }
  run_hooks.end_process = nullptr;
  return code;
}

namespace {
std::string scratch_name;
void remove_scratch_file() { unlink(scratch_name.c_str()); }
}  // namespace

const char* fuzz_scratch_file(const uint8_t* data, size_t size) {
  std::string& name = scratch_name;
  if (name.empty()) {
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/kolmo-fuzz-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) abort();
    close(fd);
    name = pattern;
    atexit(remove_scratch_file);  // one scratch file per process, gone with it
  }
  FILE* f = fopen(name.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return name.c_str();
}
