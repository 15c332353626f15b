// Fuzz target for the VF reader: the input is a VF file read into a virtual
// font record from memory, with its local fonts defined. A refusal is a fine
// outcome; a crash, a hang or a sanitizer report (reading past the input,
// the string pool or the 256 character records) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fonts/bytes.h"
#include "fonts/records.h"
#include "fonts/virtual.h"
#include "fuzz_support.h"
#include "driver/run.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

void read(void* arg) {
  const Input& in = *static_cast<Input*>(arg);
  set_fuzz_font_units();
  FontRecord* font = create_font_record("fuzz", "", 1, 655360, 655360);
  ByteSource src;
  src.pos = in.data;
  src.end = in.data + in.size;
  read_virtual_font(src, font, "fuzz.vf");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_run_state();
  Input in{data, size};
  fuzz_guarded(read, &in);
  return 0;
}
