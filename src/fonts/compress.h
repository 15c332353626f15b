// Bitmap compression (-Z): character rasters in the encoding texc.pro reads.
// Each row is described by its differences from the row above (all zero
// above the first row): runs of unchanged bytes are skipped, changed bytes
// are sent as literals, white or black runs, or one-pixel shifts of the
// byte above, and rows equal to the one above are counted.
#pragma once
#include <cstdint>

struct CharRecord;

// Working buffers kept between characters; they grow and never shrink.
struct CompressState {
  uint8_t* classes = nullptr;  // class of each byte of the row being encoded
  int32_t class_capacity = 0;
  uint8_t* out = nullptr;      // the packet being built
  int32_t out_capacity = 0;
  int32_t out_length = 0;
};
extern CompressState compression;

// Bits of a byte's class against the byte above it.
enum ByteClass : uint8_t {
  BYTE_CHANGED = 0x01,
  BYTE_SHIFT_LEFT = 0x02,
  BYTE_SHIFT_RIGHT = 0x04,
  BYTE_BLACK = 0x08,
  BYTE_WHITE = 0x10,
  ROW_END = 0x20,  // the terminator after the row's last byte
};

// The byte above moved one pixel: the edge in it shifted left or right.
uint8_t shifted_left(uint8_t prev);
uint8_t shifted_right(uint8_t prev);

// Compresses a character's stored packet and sets CHAR_COMPRESSED; the
// packet may move.
void compress_char(CharRecord* record);
// Appends the codes for h rows of rb significant bytes each (rows are rb
// rounded up to even bytes apart) to compression.out.
void repack(const uint8_t* rows, int32_t rb, int32_t h);
// Copies the built packet into `destination`, or, when that is null, into
// new storage (the raster pool for small packets); returns where it went.
uint8_t* store_packet(const uint8_t* bytes, int32_t count, uint8_t* destination);
