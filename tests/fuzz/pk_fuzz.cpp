// Fuzz target for the PK loader, the unpacker, the compressor and the bitmap
// download. The first byte chooses: even, the rest is a PK file read into a
// font and every stored character is downloaded (unpacked, or with bit 16
// compressed) to a null stream, as a section that uses them all would be;
// odd, the rest is one raster (flag byte, width and height bytes, raster
// bytes in an allocation of their own) that is unpacked and held against a
// plain pixel-by-pixel decoder. The loader keeps its packets in shared
// blocks, so each one is first moved into storage of exactly its stored
// length: a read past a packet is a sanitizer report. A fatal message is a
// fine outcome; a crash, a hang, a sanitizer report, an unpacking that
// claims more bytes than the raster has, or rows that differ from the plain
// decoder's are faults.
#include <algorithm>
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
  if (settings.conserve_memory) font->state = FONT_PRESCANNED;  // marked by the prescan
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

// A plain decoder, pixel by pixel, to hold the unpacker's output against:
// the rows it would write, or why it would stop.
enum class Plain { ok, past_end, fault };

struct PlainDecoder {
  const uint8_t* pos;
  const uint8_t* end;
  int32_t dyn_f;
  bool low = false;
  int bit = 7;
  int32_t repeat = 0;
  Plain why = Plain::ok;

  int32_t nybble() {
    if (pos >= end) why = Plain::past_end;
    if (why != Plain::ok) return 0;
    int32_t v = low ? (*pos++ & 15) : (*pos >> 4);
    low = !low;
    return v;
  }
  int32_t next_bit() {
    if (pos >= end) why = Plain::past_end;
    if (why != Plain::ok) return 0;
    int32_t v = (*pos >> bit) & 1;
    if (--bit < 0) bit = 7, ++pos;
    return v;
  }
  int64_t number() {
    int32_t i = nybble();
    if (why != Plain::ok) return 0;
    if (i == 0) {
      int32_t k = 0, j;
      do {
        j = nybble();
        ++k;
      } while (j == 0 && why == Plain::ok);
      int64_t v = j;
      while (k-- > 0 && why == Plain::ok) v = std::min<int64_t>(16 * v + nybble(), 1 << 30);
      return v - 15 + (13 - dyn_f) * 16 + dyn_f;
    }
    if (i <= dyn_f) return i;
    if (i < 14) return (i - dyn_f - 1) * 16 + nybble() + dyn_f + 1;
    if (repeat != 0) {
      why = Plain::fault;
      return 0;
    }
    repeat = 1;
    if (i == 14) repeat = static_cast<int32_t>(number());
    return why == Plain::ok ? number() : 0;
  }
};

// Rows of 2 * ((w + 15) / 16) bytes, pixel x of a row at bit 7 - x % 8 of
// its byte x / 8.
Plain plain_unpack(const std::vector<uint8_t>& raster, int32_t w, int32_t h, uint8_t flag,
                   std::vector<uint8_t>& rows) {
  const size_t stride = 2 * static_cast<size_t>((w + 15) / 16);
  rows.assign(stride * static_cast<size_t>(h), 0);
  PlainDecoder d{raster.data(), raster.data() + raster.size(), flag / 16};
  auto set = [&](int64_t y, int32_t x) { rows[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
  if (d.dyn_f == 14) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (d.next_bit()) set(y, x);
    return d.why;
  }
  bool black = (flag & 8) != 0;
  int64_t y = 0;
  int32_t x = 0;
  while (y < h) {
    int64_t n = d.number();
    if (d.why != Plain::ok) return d.why;
    if (w == 0 && n > 0) return Plain::fault;  // a row without pixels takes no run
    for (; n > 0; --n) {
      if (y >= h) return Plain::fault;
      if (black) set(y, x);
      if (++x < w) continue;
      if (y + d.repeat + 1 > h) return Plain::fault;
      for (int32_t r = 0; r < d.repeat; ++r)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                    rows.begin() + static_cast<std::ptrdiff_t>((y + 1 + r) * stride));
      y += d.repeat + 1;
      d.repeat = 0;
      x = 0;
    }
    black = !black;
  }
  return x == 0 ? Plain::ok : Plain::fault;
}

void unpack_one(void* arg) {
  const Input& in = *static_cast<Input*>(arg);
  if (in.size < 5) return;
  const uint8_t flag = in.data[0];
  const uint16_t w = static_cast<uint16_t>(in.data[1] << 8 | in.data[2]);
  const uint16_t h = static_cast<uint16_t>(in.data[3] << 8 | in.data[4]);
  // Kept outside the guarded call's frame: a fatal message jumps past it.
  static std::vector<uint8_t> raster, out, plain;
  raster.assign(in.data + 5, in.data + in.size);
  raster.shrink_to_fit();
  const size_t out_size = 2 * static_cast<size_t>((w + 15) / 16) * h;
  if (out_size > (1u << 16)) return;  // the download never unpacks more than 64K
  // Every byte of the rows must be written: none may keep this filling.
  out.assign(out_size ? out_size : 1, 0xA5);
  int32_t used = unpack_pk_raster(raster.data(), raster.data() + raster.size(), out.data(), w, h, flag);
  if (used > 0 && static_cast<size_t>(used) > raster.size()) __builtin_trap();
  // No fatal message: the plain decoder must agree, byte for byte.
  const Plain why = plain_unpack(raster, w, h, flag, plain);
  if (used < 0) {
    if (why != Plain::past_end) __builtin_trap();
    return;
  }
  if (why != Plain::ok) __builtin_trap();
  if (!std::equal(plain.begin(), plain.end(), out.begin())) __builtin_trap();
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
