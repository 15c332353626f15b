// Fuzz target for the DVI reader, the section builder, the page scan and the
// page interpreter: the input is a DVI file, run through the whole program
// with the output thrown away. A fatal message is a fine outcome; a crash,
// a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "driver/run.h"
#include "fuzz_support.h"

namespace {

void run_on(void* name) {
  static char program[] = "kolmo";
  static char quiet[] = "-q";
  static char no_headers[] = "-h";
  static char minus[] = "-";
  static char output_option[] = "-o/dev/null";
  char* argv[] = {program, quiet, no_headers, minus, output_option, static_cast<char*>(name), nullptr};
  run_main(6, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = fuzz_scratch_file(data, size);
  reset_run_state();
  fuzz_guarded(run_on, const_cast<char*>(name));
  return 0;
}
