// Fuzz target for the scan of a figure's head for the TeX fonts it uses
// ("%*Font:" and "%%VMusage:" comments). The input is the figure file. The
// fonts cmr10 at 10 and 12 points are known and loaded beforehand, so that
// lines naming them reach the usage tables; other fonts are looked for and
// not found. A fatal message is a fine outcome; a crash, a hang or a
// sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/messages.h"
#include "base/settings.h"
#include "config/config.h"
#include "dvi/sections.h"
#include "fonts/records.h"
#include "base/budget.h"
#include "fuzz_support.h"
#include "driver/run.h"
#include "specials/figure_fonts.h"

namespace {

const char* file_name = nullptr;

void known_font(double points) {
  int32_t size = static_cast<int32_t>(points * figure_size_factor());
  FontRecord* f = create_font_record("cmr10", "", 0, size, 655360);
  f->state = FONT_LOADED;
}

void scan(void*) {
  known_font(10);
  known_font(12);
  scan_figure_fonts(file_name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_run_state();
  file_name = fuzz_scratch_file(data, size);
  settings.quiet = true;
  dvi_units.magnification = 1000;
  dvi_units.dvi_to_pixels = dvi_units.dvi_to_pixels_v = 300 / 4736286.72;
  dvi_units.fix_to_dvi = 1.0 / 16;
  dvi_units.size_tolerance = 5;
  config.fig_path = "";
  config.tfm_path = "";
  config.pk_path = "";
  config.vf_path = "";
  printer_memory.vm_left = 100000;
  pool_new_block();
  fill_hex_table();
  FILE* err = freopen("/dev/null", "w", stderr);
  (void)err;
  fuzz_guarded(scan, nullptr);
  return 0;
}
