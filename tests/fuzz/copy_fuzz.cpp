// Fuzz target for the copier of header and figure files and the reader of
// their %%VMusage: comments. The first byte picks the copy mode and comment
// removal; the rest is the file. A fatal message is a fine outcome; a crash,
// a hang or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "config/config.h"
#include "base/settings.h"
#include "fuzz_support.h"
#include "driver/run.h"
#include "output/copy.h"
#include "output/headers.h"
#include "output/primitives.h"

namespace {

const char* file_name = nullptr;

void copy(void*) {
  FILE* f = fopen(file_name, "r");
  if (f != nullptr) {
    header_file_cost(f);
    fclose(f);
  }
  copy_file(file_name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  reset_run_state();
  file_name = fuzz_scratch_file(data + 1, size - 1);
  settings.quiet = true;
  settings.remove_comments = (data[0] & 1) != 0;
  settings.no_structured_comments = (data[0] & 2) != 0;
  copying.copy_mode = static_cast<int16_t>((data[0] >> 2) % 3);
  if ((data[0] & 0x20) != 0) headers.font_tag = "Fuzz-Font";
  config.header_path = "";
  config.fig_path = "";
  output.stream = fopen("/dev/null", "w");
  if (output.stream == nullptr) return 0;
  fuzz_guarded(copy, nullptr);
  return 0;
}
