// Fuzz target for the reader of the font-map cache: the head's fields, the
// chains' texts read when first looked in, their entries checked as map
// lines are, with the PostScript names and instructions they share and the
// twins that follow them. The inputs and the states of the files the head
// names are not compared (any input would fail there), nor are the chains'
// sums (the mutations would rarely keep them); what the cache gives is
// looked up as a run looks it up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "config/map_cache.h"
#include "config/resident_map.h"
#include "driver/run.h"
#include "base/settings.h"
#include "fuzz_support.h"

namespace {

const char* file_name = nullptr;
FILE* open_file = nullptr;  // closed after the run, also when it ended early
size_t sum = 0;

void load(void*) {
  open_file = fopen(file_name, "rb");
  if (open_file == nullptr) return;
  // A cache taken keeps its file, closed by the next input's reset.
  bool loaded = load_map_cache_from(open_file, false);
  if (!loaded) fclose(open_file);
  open_file = nullptr;
  if (!loaded) return;
  resident_reverse();
  resident_lookup("ptmr8r");  // a chain made on its own, its twins with it
  resident_fill_pending();
  for (ResidentFont* chain : resident_map.resident_table)
    for (ResidentFont* e = chain; e != nullptr; e = e->next) {
      sum += strlen(e->ps_name) + strlen(e->map_file);
      if (e->special_code != nullptr) sum += strlen(e->special_code);
      if (e->download_files != nullptr) sum += strlen(e->download_files);
      if (resident_lookup(e->tex_name) == nullptr) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_run_state();
  settings.quiet = true;
  set_config_defaults();
  file_name = fuzz_scratch_file(data, size);
  fuzz_guarded(load, nullptr);
  if (open_file != nullptr) fclose(open_file);
  open_file = nullptr;
  return 0;
}
