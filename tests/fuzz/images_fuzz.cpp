// Fuzz target for the em:graph image readers (PCX, MSP, BMP). The first
// byte chooses the options: bit 0 leaves out the structuring comments, bit 1
// asks for a size of 100 by 50 dots, bit 2 (without bit 1) for a size too
// small to show; the rest is the image file. A fatal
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

uint32_t le16_at(const uint8_t* p, size_t size, size_t at) {
  return at + 1 < size ? p[at] | p[at + 1] << 8 : 0;
}

// The pixels the header claims. Images of millions of pixels are written
// in full even from a few bytes (the rows not in the file print white),
// which only makes the fuzzer slow; their buffers are bounded all the same.
uint64_t claimed_pixels(const uint8_t* p, size_t size) {
  if (size < 8) return 0;
  if (p[0] == 'B' && p[1] == 'M') {
    bool short_form = le16_at(p, size, 14) == 12;
    uint64_t w = short_form ? le16_at(p, size, 18)
                            : le16_at(p, size, 18) | uint64_t(le16_at(p, size, 20)) << 16;
    uint64_t h = short_form ? le16_at(p, size, 20)
                            : le16_at(p, size, 22) | uint64_t(le16_at(p, size, 24)) << 16;
    // Sizes the reader refuses before it writes a row are quick to try, and
    // they are where a size check can go wrong.
    uint64_t bits = le16_at(p, size, short_form ? 24 : 28);
    if (w * (bits > 0 ? bits : 1) > em_graph_widest_bmp_bits || h > em_graph_tallest_bmp) return 0;
    return w * h;
  }
  if (p[0] == 10) {
    uint64_t w = (le16_at(p, size, 8) - le16_at(p, size, 4) + 1) & 0xFFFF;
    uint64_t h = (le16_at(p, size, 10) - le16_at(p, size, 6) + 1) & 0xFFFF;
    return w * h;
  }
  return uint64_t(le16_at(p, size, 4)) * le16_at(p, size, 6);
}

void include(void* arg) {
  const Input& in = *static_cast<const Input*>(arg);
  include_em_graph(in.file_name, in.width, in.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (claimed_pixels(data + 1, size - 1) > (uint64_t(1) << 22)) return 0;
  reset_run_state();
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
