// Fuzz target for special texts in both passes. The first byte chooses the
// passes (bit 0 the scan before output, bit 1 page output, bit 2 the page
// printed flag of the scan) and whether the "!" definitions are written
// afterwards (bit 3); the rest is the special's text. A fatal message is a
// fine outcome; a crash, a hang or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "config/config.h"
#include "fuzz_support.h"
#include "driver/run.h"
#include "output/primitives.h"
#include "specials/requests.h"
#include "specials/specials.h"

namespace {

struct Input {
  uint8_t flags;
  std::vector<char> text;
};

// Each pass gets its own copy, in the pool's free space as the DVI reader
// leaves it, since the handlers cut the text.
char* in_pool(const std::vector<char>& text) {
  if (string_pool.block_start == nullptr) pool_new_block();
  if (static_cast<size_t>(string_pool.limit - string_pool.next_free) < text.size()) return nullptr;
  if (!text.empty()) memcpy(string_pool.next_free, text.data(), text.size());
  string_pool.next_free[text.size()] = '\0';
  return string_pool.next_free;
}

void passes(void* arg) {
  const Input& in = *static_cast<const Input*>(arg);
  auto length = static_cast<int32_t>(in.text.size());
  if ((in.flags & 1) != 0) {
    char* text = in_pool(in.text);
    if (text != nullptr) predospecial(text, length, (in.flags & 4) != 0);
  }
  if ((in.flags & 2) != 0) {
    output.cur_h = 100;
    output.cur_v = 200;
    char* text = in_pool(in.text);
    if (text != nullptr) dospecial(text, length);
  }
  if ((in.flags & 8) != 0) emit_defspecials();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  reset_run_state();
  settings.quiet = true;
  config.header_path = "";
  config.fig_path = "";
  output.stream = fopen("/dev/null", "w");
  if (output.stream == nullptr) return 0;
  Input in{data[0], std::vector<char>(data + 1, data + size)};
  fuzz_guarded(passes, &in);
  return 0;
}
