// Bitmap compression. A character is compressed once, the first time the
// page scan charges it: its raster is unpacked, every row is encoded against
// the row above, and the packet (flag byte, glyph fields, data length, data,
// room for the download's five metric bytes) replaces the PK packet, in the
// same storage whenever it is not larger.
#include "fonts/compress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/settings.h"
#include "fonts/download.h"
#include "fonts/pk.h"
#include "fonts/records.h"

CompressState compression;

namespace {

constexpr int32_t first_out_capacity = 2020;
constexpr int32_t largest_packet = 32760;
constexpr int32_t alone_above = 240;  // larger packets have storage of their own
constexpr int32_t most_per_code = 18;

// Code bases (a count or skip is added to them).
constexpr uint8_t CODE_SKIP_LITERAL = 0;   // skip k, one literal byte
constexpr uint8_t CODE_LITERALS = 35;      // + n literal bytes
constexpr uint8_t CODE_SKIP_SHL = 72;      // skip k, byte above shifted left
constexpr uint8_t CODE_SKIP_SHR = 108;     // skip k, byte above shifted right
constexpr uint8_t CODE_SKIP = 143;         // + k unchanged bytes
constexpr uint8_t CODE_REPEAT = 161;       // + n repeats of the row above
constexpr uint8_t CODE_BLACK = 179;        // + n bytes 0xFF
constexpr uint8_t CODE_WHITE = 197;        // + n bytes 0x00
constexpr uint8_t CODE_SKIP_TWO = 216;     // skip k, two literal bytes
constexpr uint8_t CODE_ROW_END = 252;
constexpr uint8_t ENDS_ROW = 18;           // added to a code: the rest of the row is as above

constexpr uint8_t any_kind = BYTE_SHIFT_LEFT | BYTE_SHIFT_RIGHT | BYTE_BLACK | BYTE_WHITE;

// Makes room for n more output bytes, doubling the buffer.
void out_room(int32_t n) {
  CompressState& c = compression;
  if (c.out == nullptr) {
    c.out = static_cast<uint8_t*>(allocate(first_out_capacity));
    c.out_capacity = first_out_capacity;
  }
  while (c.out_length + n > c.out_capacity) {
    int64_t doubled = 2 * static_cast<int64_t>(c.out_capacity);
    auto* bigger = static_cast<uint8_t*>(
        allocate(doubled > max_allocation ? max_allocation + 1 : static_cast<int32_t>(doubled)));
    std::memcpy(bigger, c.out, static_cast<size_t>(c.out_length));
    release(c.out);
    c.out = bigger;
    c.out_capacity = static_cast<int32_t>(doubled);
  }
}

void put(uint8_t b) {
  out_room(1);
  compression.out[compression.out_length++] = b;
}

void put_bytes(const uint8_t* bytes, int32_t n) {
  out_room(n);
  std::memcpy(compression.out + compression.out_length, bytes, static_cast<size_t>(n));
  compression.out_length += n;
}

uint8_t classify(uint8_t cur, uint8_t prev) {
  uint8_t c = 0;
  if (cur != prev) {
    c = BYTE_CHANGED;
    if (cur == shifted_right(prev))
      c |= BYTE_SHIFT_RIGHT;
    else if (cur == shifted_left(prev))
      c |= BYTE_SHIFT_LEFT;
  }
  if (cur == 0xFF) c |= BYTE_BLACK;
  if (cur == 0x00) c |= BYTE_WHITE;
  return c;
}

void class_room(int32_t stride) {
  CompressState& c = compression;
  const int32_t want = stride + 30;
  if (c.class_capacity >= want) return;
  release(c.classes);
  c.classes = nullptr;  // allocate() may end the run next
  c.class_capacity = 0;
  c.classes = static_cast<uint8_t*>(allocate(want + 15));
  c.class_capacity = want;
}

// Rows equal to the row above not yet written.
void write_repeats(int32_t& pending) {
  if (pending == 0) return;
  while (pending > most_per_code) {
    put(CODE_REPEAT + most_per_code);
    pending -= most_per_code;
  }
  put(static_cast<uint8_t>(CODE_REPEAT + pending));
  pending = 0;
}

// What follows a changed byte f: the changed stretch up to its stop.
struct Stretch {
  int32_t n = 0;         // positions from f up to the stop (or the run)
  int32_t run = 0;       // length of the white or black run at the stop, if any
  uint8_t run_base = 0;  // CODE_WHITE or CODE_BLACK
  bool literal = false;
};

Stretch find_stretch(const uint8_t* cls, int32_t f, int32_t e) {
  Stretch s;
  int32_t at = f;
  for (;; ++at) {
    const uint8_t c = cls[at];
    if (!(c & BYTE_CHANGED)) {
      if (!(c & any_kind)) s.literal = true;
      break;
    }
    if ((c & BYTE_WHITE) && (cls[at + 1] & BYTE_WHITE)) {
      s.run_base = CODE_WHITE;
      break;
    }
    if ((c & BYTE_BLACK) && (cls[at + 1] & BYTE_BLACK)) {
      s.run_base = CODE_BLACK;
      break;
    }
    if (!(c & any_kind)) s.literal = true;
  }
  s.n = at - f;
  if (s.run_base) {
    const uint8_t kind = s.run_base == CODE_WHITE ? BYTE_WHITE : BYTE_BLACK;
    while (cls[at + s.run] & kind) ++s.run;
  }
  if (e != f && !(cls[f] & (BYTE_SHIFT_LEFT | BYTE_SHIFT_RIGHT))) s.literal = true;
  return s;
}

// Row state: f is the column being looked at, e the column up to which the
// codes written so far describe the row, last the code that can take the
// row's end (-1 when none).
struct RowCursor {
  int32_t f = 0, e = 0, last = -1;
};

void skip_to(RowCursor& r, int32_t limit) {
  while (r.f - r.e > limit) {
    put(CODE_REPEAT);  // also the code for skipping 18 bytes
    r.e += most_per_code;
  }
}

void write_literals(RowCursor& r, const uint8_t* cur, int32_t n) {
  if (n > 2) {
    if (r.e < r.f) put(static_cast<uint8_t>(CODE_SKIP + (r.f - r.e)));
    r.e = r.f;
    while (n > most_per_code) {
      put(CODE_LITERALS + most_per_code);
      put_bytes(cur + r.f, most_per_code);
      r.f += most_per_code;
      n -= most_per_code;
    }
    r.last = compression.out_length;
    put(static_cast<uint8_t>(CODE_LITERALS + n));
  } else {
    if (r.f - r.e == most_per_code) {
      put(CODE_REPEAT);
      r.e = r.f;
    }
    r.last = compression.out_length;
    put(static_cast<uint8_t>((n == 1 ? CODE_SKIP_LITERAL : CODE_SKIP_TWO) + (r.f - r.e)));
  }
  put_bytes(cur + r.f, n);
  r.f += n;
  r.e = r.f;
}

void write_kinds(RowCursor& r, const uint8_t* cls, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (r.f - r.e == most_per_code) {
      put(CODE_REPEAT);
      r.e = r.f;
    }
    const uint8_t c = cls[r.f];
    const uint8_t k = static_cast<uint8_t>(r.f - r.e);
    if (c & BYTE_SHIFT_LEFT) {
      r.last = compression.out_length;
      put(CODE_SKIP_SHL + k);
    } else if (c & BYTE_SHIFT_RIGHT) {
      r.last = compression.out_length;
      put(CODE_SKIP_SHR + k);
    } else if (c & BYTE_WHITE) {
      put(CODE_WHITE + 1);
      r.last = -1;
    } else if (c & BYTE_BLACK) {
      put(CODE_BLACK + 1);
      r.last = -1;
    } else {
      report("! bug");
    }
    r.f = r.e = r.f + 1;
  }
}

void write_run(RowCursor& r, const Stretch& s) {
  if (r.e < r.f) put(static_cast<uint8_t>(CODE_SKIP + (r.f - r.e)));
  int32_t m = s.run;
  while (m > most_per_code) {
    put(static_cast<uint8_t>(s.run_base + most_per_code));
    m -= most_per_code;
  }
  put(static_cast<uint8_t>(s.run_base + m));
  r.last = -1;
  r.f = r.e = r.f + s.run;
}

// One row whose classes (terminated) are in compression.classes.
void encode_row(const uint8_t* cur, int32_t rb) {
  const uint8_t* cls = compression.classes;
  RowCursor r;
  while (r.f < rb) {
    if (!(cls[r.f] & BYTE_CHANGED)) {
      ++r.f;
      continue;
    }
    const Stretch s = find_stretch(cls, r.f, r.e);
    skip_to(r, most_per_code);
    if (s.n > 0 && s.literal)
      write_literals(r, cur, s.n);
    else if (s.n > 0)
      write_kinds(r, cls, s.n);
    if (s.run_base) write_run(r, s);
  }
  if (r.f != rb) report("! internal inconsistency in repack");
  if (r.last >= 0)
    compression.out[r.last] = static_cast<uint8_t>(compression.out[r.last] + ENDS_ROW);
  else
    put(CODE_ROW_END);
}

// Bytes of the glyph fields after the flag byte.
int32_t glyph_field_size(const uint8_t* packet) {
  return static_cast<int32_t>(glyph_fields(packet).raster - packet) - 1;
}

// The download's unpacking buffer, cleared, holding at least n bytes.
uint8_t* unpacking_room(int32_t n) {
  DownloadState& d = download;
  if (d.unpack_capacity < n) {
    release(d.unpack_buffer);
    d.unpack_buffer = nullptr;  // allocate() may end the run next
    d.unpack_capacity = 0;
    int64_t want = n < 8192 ? 8192 : static_cast<int64_t>(n) * 5 / 4 + 3;
    d.unpack_buffer = static_cast<uint8_t*>(
        allocate(want > max_allocation ? max_allocation + 1 : static_cast<int32_t>(want)));
    d.unpack_capacity = static_cast<int32_t>(want);
  }
  std::memset(d.unpack_buffer, 0, static_cast<size_t>(n));
  return d.unpack_buffer;
}

void put_quad(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

}  // namespace

uint8_t shifted_left(uint8_t prev) {
  if (prev == 0x00) return 0x01;
  if (prev == 0xFF) return 0xFE;
  return static_cast<uint8_t>((prev << 1) | (prev & 1));
}

uint8_t shifted_right(uint8_t prev) {
  if (prev == 0x00) return 0x80;
  if (prev == 0xFF) return 0x7F;
  return static_cast<uint8_t>((prev >> 1) | (prev & 0x80));
}

void repack(const uint8_t* rows, int32_t rb, int32_t h) {
  const int32_t stride = rb + (rb & 1);
  class_room(stride);
  uint8_t* cls = compression.classes;
  int32_t pending = 0;
  const uint8_t* prev = nullptr;  // null: the all-zero row above the first
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* cur = rows + static_cast<int64_t>(y) * stride;
    int32_t changed = 0;
    for (int32_t i = 0; i < rb; ++i) {
      cls[i] = classify(cur[i], prev ? prev[i] : 0);
      changed += cls[i] & BYTE_CHANGED;
    }
    cls[rb] = ROW_END;
    prev = cur;
    if (changed == 0) {
      ++pending;
      continue;
    }
    write_repeats(pending);
    encode_row(cur, rb);
  }
  write_repeats(pending);
}

uint8_t* store_packet(const uint8_t* bytes, int32_t count, uint8_t* destination) {
  if (destination == nullptr) {
    if (count > largest_packet) report("! oops, raster too big");
    destination = count > alone_above ? static_cast<uint8_t*>(allocate(count)) : pool_raster(count);
  }
  std::memmove(destination, bytes, static_cast<size_t>(count));
  return destination;
}

void compress_char(CharRecord* record) {
  if (record->packet == nullptr) report("! no raster?");
  uint8_t* packet = record->packet;
  const int32_t g = glyph_field_size(packet);
  const GlyphFields glyph = glyph_fields(packet);
  compression.out_length = 0;
  put_bytes(packet, 1 + g);
  const uint8_t no_length[4] = {0, 0, 0, 0};
  put_bytes(no_length, 4);

  int64_t size = 2 * static_cast<int64_t>((glyph.w + 15) / 16) * glyph.h;
  if (size <= 0) size = 2;
  const int32_t t = (record->flags & CHAR_LONG) ? 0 : 5;
  if (size + t > max_allocation) report("! can't allocate more than 64K!");
  uint8_t* rows = unpacking_room(static_cast<int32_t>(size) + t);
  const int32_t raster_bytes = unpack_char(record, glyph, rows);
  repack(rows, (glyph.w + 7) / 8, glyph.h);
  if (t == 5) {
    const uint8_t room[5] = {0, 0, 0, 0, 0};
    put_bytes(room, 5);
  }
  const int32_t total = compression.out_length;
  if (debugging(D_COMPRESSION))
    std::fprintf(stderr, "PK %ld bytes, unpacked %ld, compressed %ld\n",
                 static_cast<long>(raster_bytes),
                 static_cast<long>(static_cast<int64_t>(glyph.h) * ((glyph.w + 7) / 8)),
                 static_cast<long>(total - (1 + g + 4)));

  const int32_t old_size = 1 + g + raster_bytes;
  if (old_size >= total) {
    store_packet(compression.out, total, packet);
  } else {
    if (old_size > alone_above) release(packet);  // it had storage of its own
    packet = store_packet(compression.out, total, nullptr);
  }
  record->packet = packet;
  record->packet_length = total;
  put_quad(packet + 1 + g, static_cast<uint32_t>(total - 1 - g - 4 - t));
  record->flags |= CHAR_COMPRESSED;
}
