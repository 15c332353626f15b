// Fuzz target for the configuration file reader (with the paper choice
// that reads its "@" lines), the resident-font map reader (with the URW
// twins of its lines) and the map list of an updmap.cfg file. The first
// byte picks the readers; the rest is the file. A fatal message or a
// configuration error is a fine outcome; a crash, a hang or a sanitizer
// report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/helpers.h"
#include "config/config.h"
#include "config/config_file.h"
#include "config/font_maps.h"
#include "config/resident_map.h"
#include "driver/run.h"
#include "base/settings.h"
#include "fuzz_support.h"
#include "output/paper.h"

namespace {

const char* file_name = nullptr;
uint8_t choice = 0;
FILE* open_file = nullptr;  // closed after the run, also when it ended early
std::string fuzz_input_text;

void read_both(void*) {
  if (choice & 1) {
    open_file = fopen(file_name, "r");
    if (open_file == nullptr) return;
    read_config_stream(open_file);
    fclose(open_file);
    open_file = nullptr;
    config.paper_list = static_cast<PaperSize*>(reverse_list(config.paper_list));
    choose_paper();
  }
  if (choice & 2) {
    open_file = fopen(file_name, "r");
    if (open_file == nullptr) return;
    read_font_map_stream(open_file);
    fclose(open_file);
    open_file = nullptr;
    resident_reverse();
    resident_lookup("cmr10");
    for (ResidentFont* chain : resident_map.resident_table)
      for (ResidentFont* e = chain; e != nullptr; e = e->next) urw_twin(e->tex_name);
  }
  if (choice & 4) {
    std::string text;
    for (const std::string& name : enabled_map_names(fuzz_input_text)) text += name;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  reset_run_state();
  resident_map = ResidentMap{};
  config_file = ConfigFileState{};
  settings.quiet = true;
  set_config_defaults();
  // Files named on the lines are looked for in a directory that has none.
  config.config_path = "/nonexistent-kolmo-fuzz";
  config.header_path = "/nonexistent-kolmo-fuzz";
  choice = data[0];
  fuzz_input_text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  file_name = fuzz_scratch_file(data + 1, size - 1);
  fuzz_guarded(read_both, nullptr);
  if (open_file != nullptr) fclose(open_file);
  open_file = nullptr;
  return 0;
}
