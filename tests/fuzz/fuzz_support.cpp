#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/messages.h"
#include "base/settings.h"
#include "fonts/records.h"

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
  // Cleared on both paths, because a throw with no guard around it would end in std::terminate.
  run_hooks.end_process = nullptr;
  return code;
}

namespace {
std::string scratch_name;
void remove_scratch_file() { unlink(scratch_name.c_str()); }
}  // namespace

namespace {

// The user's cache (made PK fonts, fonts the generator could not make) is a
// directory that cannot be made: no fuzzed input writes into the real one.
struct NoUserCache {
  NoUserCache() { setenv("XDG_CACHE_HOME", "/nonexistent-kolmo-fuzz-cache", 1); }
} no_user_cache;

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
  // Mode "wb" truncates, so a short input keeps no tail of a longer one before it.
  FILE* f = fopen(name.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return name.c_str();
}

void set_fuzz_font_units() {
  settings.hres = settings.vres = 300;
  dvi_units.magnification = 1000;
  // Pixels per DVI unit, about 6.334e-5 here: a size of 655360 units (10pt) comes to about 41.5
  // pixels.
  dvi_units.dvi_to_pixels = 25400000.0 * 300 * 1000 / (473628672.0 * 254000000.0);
  dvi_units.dvi_to_pixels_v = dvi_units.dvi_to_pixels;
  dvi_units.fix_to_dvi = 1.0 / 16;
  dvi_units.size_tolerance = 66;
}
