#include "fuzz_support.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/messages.h"

namespace {
std::jmp_buf* guard = nullptr;
int exit_code = 0;

// Every end of a run comes here while a guarded body runs.
[[noreturn]] void return_to_guard(int code) {
  exit_code = code;
  std::longjmp(*guard, 1);
}
}  // namespace

int fuzz_guarded(void (*body)(void*), void* arg) {
  std::jmp_buf here;
  guard = &here;
  run_hooks.end_process = return_to_guard;
  if (setjmp(here) != 0) {
    guard = nullptr;
    run_hooks.end_process = nullptr;
    return exit_code;
  }
  body(arg);
  guard = nullptr;
  run_hooks.end_process = nullptr;
  return -1;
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
