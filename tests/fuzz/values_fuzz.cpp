// Fuzz target for the value parsers fed from configuration lines, options,
// specials and the environment: dimension pairs, -pp page lists and path
// merges. The first byte picks the parser, the rest is its text. A fatal
// message is a fine outcome; a crash or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config.h"
#include "config/dimensions.h"
#include "base/messages.h"
#include "driver/options.h"
#include "base/settings.h"
#include "fuzz_support.h"
#include "driver/run.h"

namespace {

struct Input {
  int kind;
  std::string text;
};

void parse(void* arg) {
  Input* in = static_cast<Input*>(arg);
  switch (in->kind % 3) {
    case 0: {
      int32_t a = 0, b = 0;
      parse_dimension_pair(in->text.c_str(), &a, &b);
      break;
    }
    case 1: parse_page_ranges(in->text.c_str()); break;
    case 2: {
      size_t cut = in->text.find('\n');
      std::string value = in->text.substr(0, cut);
      std::string previous = cut == std::string::npos ? "" : in->text.substr(cut + 1);
      merge_path(value.c_str(), previous.c_str());
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static Input in;
  in.kind = data[0];
  in.text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  reset_run_state();
  fuzz_guarded(parse, &in);
  return 0;
}
