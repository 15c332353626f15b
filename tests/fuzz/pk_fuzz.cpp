// Fuzz target for the PK loader, the unpacker, the compressor and the bitmap
// download. The first byte chooses: even, the rest is a PK file read into a
// font and every stored character is downloaded (unpacked, or with bit 16
// compressed) to a null stream, as a section that uses them all would be;
// odd, the rest is one raster (flag byte, width and height bytes, raster
// bytes in an allocation of their own) that is unpacked. The loader keeps
// its packets in shared blocks, so each one is first moved into storage of
// exactly its stored length: a read past a packet is a sanitizer report. A
// fatal message is a fine outcome; a crash, a hang, a sanitizer report or an
// unpacking that claims more bytes than the raster has is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "dvi/sections.h"
#include "fonts/bytes.h"
#include "fonts/download.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "fuzz_support.h"
#include "driver/run.h"
#include "output/primitives.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t mode;
  FontRecord* font;
};

void load_and_download(void* arg) {
  Input& in = *static_cast<Input*>(arg);
  settings.no_string_trick = (in.mode & 2) != 0;
  settings.conserve_memory = (in.mode & 4) != 0;
  settings.compress_fonts = (in.mode & 16) != 0;  // every character compressed at download
  FontRecord* font = create_font_record("fuzz", "", 0, 655360, 655360);
  static_cast<Input*>(arg)->font = font;
  if (in.mode & 8) font->loaded_dpi = 360;  // as if substituted
  for (int c = 0; c < 256; ++c)
    font->chars[c] = CharRecord{0, nullptr, 0, static_cast<uint8_t>(c % 2 ? 0 : CHAR_PRESENT), 0};
  font->pk_file_name = "fuzz.300pk";
  ByteSource src;
  src.pos = in.data;
  src.end = in.data + in.size;
  int32_t repaired = 0;
  if (read_pk(src, font, "fuzz.300pk", &repaired) != nullptr) return;
  SectionFont entry{font, 0, {}};
  for (int c = 0; c < 256; ++c) {
    CharRecord& r = font->chars[c];
    if (!r.packet) continue;
    auto* own = static_cast<uint8_t*>(allocate(r.packet_length));
    std::memcpy(own, r.packet, static_cast<size_t>(r.packet_length));
    r.packet = own;
    entry.char_bits[c / 16] |= static_cast<uint16_t>(0x8000 >> (c % 16));
  }
  download_font(&entry, 1);
}

void unpack_one(void* arg) {
  const Input& in = *static_cast<Input*>(arg);
  if (in.size < 5) return;
  const uint8_t flag = in.data[0];
  const uint16_t w = static_cast<uint16_t>(in.data[1] << 8 | in.data[2]);
  const uint16_t h = static_cast<uint16_t>(in.data[3] << 8 | in.data[4]);
  // Kept outside the guarded call's frame: a fatal message jumps past it.
  static std::vector<uint8_t> raster, out;
  raster.assign(in.data + 5, in.data + in.size);
  raster.shrink_to_fit();
  const size_t out_size = 2 * static_cast<size_t>((w + 15) / 16) * h;
  if (out_size > (1u << 20)) return;  // the download never unpacks more than 64K
  out.assign(out_size ? out_size : 1, 0);
  int32_t used = unpack_pk_raster(raster.data(), raster.data() + raster.size(), out.data(), w, h, flag);
  if (used > 0 && static_cast<size_t>(used) > raster.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  reset_run_state();
  set_fuzz_font_units();
  output.stream = fopen("/dev/null", "w");
  if (output.stream == nullptr) return 0;
  Input in{data + 1, size - 1, data[0], nullptr};
  fuzz_guarded((data[0] & 1) ? unpack_one : load_and_download, &in);
  return 0;
}
