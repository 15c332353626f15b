// Fuzz target for the em:graph image readers (PCX, MSP, BMP). The first
// byte chooses the options: bit 0 leaves out the structuring comments, bit 1
// asks for a size of 100 by 50 dots, bit 2 (without bit 1) for a size too
// small to show; the rest is the image file (headers that claim more than
// the file holds among the seeds). A fatal
// message is a fine outcome; a crash, a hang or a sanitizer report is a
// fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/settings.h"
#include "config/config.h"
#include "driver/run.h"
#include "fuzz_support.h"
#include "output/primitives.h"
#include "specials/images.h"

namespace {

struct Input {
  const char* file_name;
  double width, height;  // dots; -1 for the image's own size
};

void include(void* arg) {
  const Input& in = *static_cast<const Input*>(arg);
  include_em_graph(in.file_name, in.width, in.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  reset_run_state();
  // A header of millions of pixels prints them all even from a few bytes
  // (the rows the file lacks print white), which only slows the fuzzer: the
  // limit on one image's output is lowered to 1 MiB, and such headers meet
  // its refusal instead.
  em_graph_document.limits.image_output = int64_t{1} << 20;
  settings.quiet = true;
  settings.no_structured_comments = (data[0] & 1) != 0;
  config.fig_path = "";
  FILE* err = freopen("/dev/null", "w", stderr);
  (void)err;
  output.stream = fopen("/dev/null", "w");
  if (output.stream == nullptr) return 0;
  Input in{fuzz_scratch_file(data + 1, size - 1), -1.0, -1.0};
  if (data[0] & 2) {
    in.width = 100.0;
    in.height = 50.0;
  } else if (data[0] & 4) {
    in.width = 1e-4;
    in.height = 1e-9;
  }
  fuzz_guarded(include, &in);
  if (output.stream != nullptr) fclose(output.stream);
  output.stream = nullptr;
  return 0;
}
