// Fuzz target for the value parsers fed from configuration lines, options,
// specials and the environment: dimension pairs, -pp page lists and path
// merges. The first byte picks the parser, the rest is its text. A fatal
// message is a fine outcome; a crash or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// One pool block serves every input: a block per input would pile up.
StringPool first_block;

void reuse_pool_block() {
  if (first_block.block_start == nullptr) {
    pool_new_block();
    first_block = string_pool;
  }
  string_pool = first_block;
}

// A long text makes the pool start another block before it gives up.
void free_extra_block() {
  if (string_pool.block_start != first_block.block_start) free(string_pool.block_start);
}

// The page list is the only other storage an input keeps.
void free_page_ranges() {
  while (settings.page_ranges != nullptr) {
    PageRange* next = settings.page_ranges->next;
    free(settings.page_ranges);
    settings.page_ranges = next;
  }
}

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
  reuse_pool_block();
  fuzz_guarded(parse, &in);
  free_extra_block();
  free_page_ranges();
  return 0;
}
