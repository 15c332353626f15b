// Fuzz target for the TFM reader: the input is a TFM file read into a font
// record from memory, and its coding scheme read as the glyph names need it. A refusal is a fine outcome; a crash, a hang or a
// sanitizer report (reading past the input or the 256-entry tables) is a
// fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fonts/bytes.h"
#include "fonts/glyph_names.h"
#include "fonts/records.h"
#include "fonts/tfm.h"
#include "fuzz_support.h"
#include "driver/run.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  FontRecord* font;
};

void read(void* arg) {
  const Input& in = *static_cast<Input*>(arg);
  set_fuzz_font_units();
  FontRecord* font = create_font_record("fuzz", "", 1, 655360, 655360);
  static_cast<Input*>(arg)->font = font;
  ByteSource src;
  src.pos = in.data;
  src.end = in.data + in.size;
  const char* error = nullptr;
  read_tfm(src, font, "fuzz.tfm", &error);
  // The coding scheme that picks the glyph names, from the same bytes.
  char scheme[40];
  tfm_coding_scheme(in.data, in.size, scheme);
  glyph_encoding_for(scheme, "fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_run_state();
  Input in{data, size, nullptr};
  fuzz_guarded(read, &in);
  return 0;
}
