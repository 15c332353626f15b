// Fuzz target for the Type 1 font parser and subsetter: the bytes are a
// font file (PFB or PFA); the glyphs every third one of are kept, and the
// subset is written and read again. A font that cannot be taken apart
// gets its fault; a crash, a hang or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/type1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  Type1Font font = parse_type1(file);
  std::array<std::string, 256> names;
  read_encoding_vector(std::string(file.begin(), file.end()), "Fuzz", names);
  if (!font.fault.empty()) return 0;
  std::vector<bool> glyphs(font.glyphs.size()), subrs;
  for (size_t g = 0; g < glyphs.size(); g += 3) glyphs[g] = true;
  std::string fault;
  if (!close_subset(font, glyphs, subrs, fault)) return 0;
  std::string text = write_type1_subset(font, glyphs, subrs);
  Type1Font again = parse_type1(std::vector<uint8_t>(text.begin(), text.end()));
  (void)type1_fixed_cost(again);
  return 0;
}
