// Fuzz target of the render check's reference rasterizer (tests/reference):
// its readers of DVI files, raster dumps and TFM files. The first byte picks
// the reader, the rest is the file. A reader's refusal comes back here
// through the failure hook; anything else (a crash, an overrun, a hang) is a
// fault.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap.h"
#include "dvi_bytes.h"
#include "dvi_file.h"
#include "fail.h"
#include "glyph_fonts.h"
#include "interpreter.h"

namespace {

struct Refused {};

[[noreturn]] void refuse(const std::string&) { throw Refused{}; }

Units units_300() {
  Units u;
  u.dvi_to_pixels = u.dvi_to_pixels_v = 300 * 1000 * 25400000.0 / (473628672 * 254000000.0);
  u.fix_to_dvi = 1.0 / 16;
  return u;
}

void walk_dvi(const uint8_t* data, size_t size) {
  DviBytes dvi;
  dvi.data.assign(data, data + size);
  Units u;
  read_preamble(dvi, 300, 300, 0, 0, u);
  FontTable fonts;
  struct Owner {
    FontTable& t;
    ~Owner() {
      for (RefFont* f : t.fonts) delete f;
    }
  } owner{fonts};
  std::vector<PageInfo> pages = collect_pages(dvi, Selection{}, fonts, FontPlaces{}, u);
  Bitmap page;
  PageSettings settings;
  size_t drawn = 0;
  for (const PageInfo& p : pages) {
    if (++drawn > 4) break;
    page.resize(400, 400);
    dvi.pos = p.start;
    draw_page(dvi, fonts, u, settings, page);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fail_handler = refuse;
  try {
    switch (data[0] % 3) {
      case 0:
        walk_dvi(data + 1, size - 1);
        break;
      case 1: {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        RefFont font;
        font.scaled_size = font.design_size = 655360;
        parse_dump(in, "input", font, units_300());
        break;
      }
      default: {
        std::vector<uint8_t> bytes(data + 1, data + size);
        RefFont font;
        font.scaled_size = font.design_size = 655360;
        parse_tfm(bytes, "input", font, units_300());
        break;
      }
    }
  } catch (const Refused&) {
  }
  return 0;
}
