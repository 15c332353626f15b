// Fuzz target for font libraries: the input is a library file. Its
// directory is read as at start-up, every font it lists is looked up at the
// resolution of its size, and the PK data a lookup lands on are read into a
// font. A fatal message is a fine outcome; a crash, a hang, a sanitizer
// report or an open file left behind is a fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "fonts/bytes.h"
#include "fonts/library.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "fuzz_support.h"
#include "driver/run.h"

namespace {

struct Scratch {
  std::string dir, name;  // the library is dir/name
};

// A scratch directory of this process holding the library file.
const Scratch& scratch() {
  static Scratch s = [] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kolmo-fli-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    static std::string file = pattern + "/fuzz.fli", dir = pattern;
    atexit([] {
      unlink(file.c_str());
      rmdir(dir.c_str());
    });
    return Scratch{pattern, "fuzz.fli"};
  }();
  return s;
}

struct Input {
  const uint8_t* data;
  size_t size;
};

void look_up_every_font(void*) {
  set_fuzz_font_units();
  config.fli_path = scratch().dir.c_str();
  config.fli_names = "absent;fuzz.fli;fuzz";
  read_font_libraries();
  int looked = 0;
  for (FontLibrary* lib = font_libraries.libraries; lib; lib = lib->next)
    for (int32_t s = 0; s < lib->size_count; ++s)
      for (int32_t i = 0; i < lib->sizes[s].font_count && looked < 40; ++i, ++looked) {
        const int64_t whole = (static_cast<int64_t>(lib->sizes[s].resolution) + 32768) / 65536;
        if (whole < 0 || whole > 65535) continue;
        FILE* f = find_in_libraries(lib->sizes[s].fonts[i].name, static_cast<uint16_t>(whole));
        if (f == nullptr) continue;
        FontRecord* font = create_font_record("fuzz", "", 0, 655360, 655360);
        ByteSource in;
        in.open_file(f);
        int32_t repaired = 0;
        read_pk(in, font, pk.pk_name, &repaired);
        pk.pk_file_is_library = false;
      }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_run_state();
  const std::string path = scratch().dir + "/" + scratch().name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  Input in{data, size};
  fuzz_guarded(look_up_every_font, &in);
  return 0;
}
