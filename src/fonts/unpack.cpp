// PK raster unpacking: a stored raster (bit map or run-length packed
// numbers) becomes rows of 16-bit words, each written high byte first so the
// result is the same byte string on any machine. The decoding never reads
// past the stored packet: a raster that would is refused as it is met, in
// the same pass, so a damaged character costs nothing until it is used.
#include <cstring>

#include "base/messages.h"
#include "fonts/pk.h"

namespace {

// Nybble and bit reader over the raster bytes, which end at `end`: a read
// there stops the decoding (the raster runs past its packet).
struct RasterReader {
  const uint8_t* start;
  const uint8_t* pos;
  const uint8_t* end;
  bool low_next = false;  // the next nybble is the low half of *pos
  int bit = 7;            // next bit of *pos in the bit-map form
  bool overrun = false;   // a read at or past `end` was asked for

  int32_t nybble() {
    if (pos >= end) overrun = true;
    if (overrun) return 0;
    return raw_nybble();
  }
  // Two nybbles at least are left before `end`; false may also mean that
  // only just two are left.
  bool has_two_nybbles() const { return end - pos >= 2; }
  // A nybble known to be there.
  int32_t raw_nybble() {
    if (low_next) {
      low_next = false;
      return *pos++ & 15;
    }
    low_next = true;
    return *pos >> 4;
  }
  // Gives back the nybble just read.
  void unread_nybble() {
    if (low_next) {
      low_next = false;
    } else {
      --pos;
      low_next = true;
    }
  }
  // A bit known to be there (the bit map's size was checked first).
  int32_t next_bit() {
    int32_t b = (*pos >> bit) & 1;
    if (--bit < 0) {
      bit = 7;
      ++pos;
    }
    return b;
  }
};

enum class UnpackError { none, recursive_repeat, too_many_bits };

struct Decoder {
  RasterReader in;
  int32_t dyn_f;
  int32_t repeat_count = 0;  // pending row repeats, 0 when none
  UnpackError error = UnpackError::none;

  bool stopped() const { return error != UnpackError::none || in.overrun; }

  // The commonest numbers, of one or two nybbles, read inline when they
  // cannot run past the end; the rest as packed_number_general reads them.
  [[gnu::always_inline]] int32_t packed_number() {
    if (in.has_two_nybbles()) {
      int32_t i = in.raw_nybble();
      if (i != 0 && i <= dyn_f) return i;
      if (i != 0 && i < 14) return (i - dyn_f - 1) * 16 + in.raw_nybble() + dyn_f + 1;
      in.unread_nybble();
    }
    return packed_number_general();
  }

  [[gnu::noinline]] int32_t packed_number_general() {
    int32_t i = in.nybble();
    if (i == 0) {
      int32_t k = 0, j;
      do {
        j = in.nybble();
        ++k;
      } while (j == 0 && !in.overrun);
      int64_t v = j;
      for (; k > 0 && !in.overrun; --k) {
        v = 16 * v + in.nybble();
        if (v > (1 << 30)) v = 1 << 30;  // absurd lengths saturate
      }
      return static_cast<int32_t>(v - 15 + (13 - dyn_f) * 16 + dyn_f);
    }
    if (i <= dyn_f) return i;
    if (i < 14) return (i - dyn_f - 1) * 16 + in.nybble() + dyn_f + 1;
    if (repeat_count != 0) {
      error = UnpackError::recursive_repeat;
      return 0;
    }
    repeat_count = 1;
    if (i == 14) repeat_count = packed_number();
    if (stopped()) return 0;
    return packed_number();
  }
};

void put_word(uint8_t* out, int32_t index, uint32_t word) {
  out[2 * index] = static_cast<uint8_t>(word >> 8);
  out[2 * index + 1] = static_cast<uint8_t>(word);
}

// Bit-map form; the caller has made sure the w * h bits are there.
void unpack_bitmap(Decoder& d, uint8_t* out, int32_t w, int32_t h) {
  int32_t words = 0;
  for (int32_t row = 0; row < h; ++row) {
    uint32_t word = 0;
    int32_t filled = 0;
    for (int32_t x = 0; x < w; ++x) {
      word = (word << 1) | static_cast<uint32_t>(d.in.next_bit());
      if (++filled == 16) {
        put_word(out, words++, word);
        word = 0;
        filled = 0;
      }
    }
    if (filled > 0) put_word(out, words++, word << (16 - filled));
  }
}

// A run that reaches past the end of its row covers the next whole rows at
// once: takes them off the rows left (g) and the run (n). False when the
// run goes past the last row.
inline bool take_whole_rows(int64_t& n, int64_t& g, int32_t w) {
  if (w <= 0 || n < w) return true;
  int64_t whole = n / w;
  if (whole > g) whole = g + 1;
  g -= whole;
  n -= whole * w;
  return g >= 0;
}

// Reads the runs and follows the row ends without storing bits, for a
// glyph whose rows hold no words; makes the same reads and finds the same
// errors as unpack_runs.
void follow_runs(Decoder& d, int32_t w, int32_t h) {
  int32_t f = w;
  int64_t g = h;
  while (g > 0) {
    int64_t n = d.packed_number();
    if (d.stopped()) return;
    while (n > 0) {
      if (g <= 0 || (n >= f && d.repeat_count + 1 > g)) {
        d.error = UnpackError::too_many_bits;
        return;
      }
      if (n < f) {
        f -= static_cast<int32_t>(n);
        break;
      }
      n -= f;
      g -= d.repeat_count + 1;
      d.repeat_count = 0;
      f = w;
      if (!take_whole_rows(n, g, w)) {
        d.error = UnpackError::too_many_bits;
        return;
      }
    }
  }
  if (g != 0 || f != w) d.error = UnpackError::too_many_bits;
}

// Sets pixels x .. x + n - 1 of a row (bit 7 of byte 0 is pixel 0).
inline void set_black(uint8_t* row, int32_t x, int32_t n) {
  const int32_t last = x + n - 1;
  uint8_t* a = row + (x >> 3);
  uint8_t* b = row + (last >> 3);
  const uint8_t head = static_cast<uint8_t>(0xFF >> (x & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (last & 7)));
  if (a == b) {
    *a |= head & tail;
    return;
  }
  *a++ |= head;
  while (a < b) *a++ = 0xFF;
  *b |= tail;
}

// Run-length form. The rows are cleared first; a black run sets its
// pixels byte by byte, a white run only moves on. The row's bytes are the
// big-endian 16-bit words of the output, so no word is assembled. The
// reader's place and the repeat count live in locals here: the numbers of
// one or two nybbles far from the end are read inline, the others by the
// decoder's general reader, with the state handed over and back.
void unpack_runs(Decoder& d, uint8_t* out, int32_t w, int32_t h, bool black) {
  const size_t stride = 2 * static_cast<size_t>((w + 15) / 16);
  std::memset(out, 0, stride * static_cast<size_t>(h));
  const int32_t dyn_f = d.dyn_f;
  const uint8_t* p = d.in.pos;
  const uint8_t* const end = d.in.end;
  uint32_t low = 0;  // 1: the next nybble is the low half of *p
  int32_t repeat = 0;
  uint8_t* row = out;
  int32_t x = 0;     // pixels of the row done
  int64_t g = h;     // rows left, the current one included
  auto nybble = [&] {
    int32_t v = (*p >> (4 - 4 * low)) & 15;
    p += low;
    low ^= 1;
    return v;
  };
  while (g > 0) {
    int64_t n;
    const bool inline_read = end - p >= 2;
    const int32_t i = inline_read ? nybble() : 0;
    if (i != 0 && i <= dyn_f) {
      n = i;
    } else if (i != 0 && i < 14) {
      n = (i - dyn_f - 1) * 16 + nybble() + dyn_f + 1;
    } else {
      if (inline_read) {  // give the nybble back
        low ^= 1;
        p -= low;
      }
      d.in.pos = p;
      d.in.low_next = low != 0;
      d.repeat_count = repeat;
      n = d.packed_number_general();
      if (d.stopped()) return;
      p = d.in.pos;
      low = d.in.low_next ? 1 : 0;
      repeat = d.repeat_count;
    }
    while (n > 0) {
      if (g <= 0) {
        d.error = UnpackError::too_many_bits;
        break;
      }
      const int32_t k = n < w - x ? static_cast<int32_t>(n) : w - x;
      if (black) set_black(row, x, k);
      x += k;
      n -= k;
      if (x < w) break;
      // The row is done: its repeats follow it.
      if (repeat + 1 > g) {
        d.error = UnpackError::too_many_bits;
        break;
      }
      for (int32_t r = 0; r < repeat; ++r) {
        std::memcpy(row + stride, row, stride);
        row += stride;
      }
      row += stride;
      g -= repeat + 1;
      repeat = 0;
      x = 0;
    }
    if (d.error != UnpackError::none) break;
    black = !black;
  }
  d.in.pos = p;
  d.in.low_next = low != 0;
  d.repeat_count = repeat;
  if (d.error == UnpackError::none && (g != 0 || x != 0)) d.error = UnpackError::too_many_bits;
}

}  // namespace

int32_t unpack_pk_raster(const uint8_t* raster, const uint8_t* end, uint8_t* out, uint16_t w,
                         uint16_t h, uint8_t flag) {
  Decoder d{RasterReader{raster, raster, end}, flag / 16};
  if (d.dyn_f == 14) {
    if (end - raster < (static_cast<int64_t>(w) * h + 7) / 8) return -1;
    unpack_bitmap(d, out, w, h);
  } else if (w == 0) {
    follow_runs(d, w, h);  // a row without words: nothing to store
  } else {
    unpack_runs(d, out, w, h, (flag & 8) != 0);
  }
  if (d.in.overrun) return -1;
  if (d.error == UnpackError::recursive_repeat) report("! recursive repeat count in pk file");
  if (d.error == UnpackError::too_many_bits)
    report("! error while unpacking; more bits than required");
  return static_cast<int32_t>(d.in.pos - d.in.start);
}
