// The em:graph reader of Windows bitmaps (images.h writes the image). It
// takes palettes of 2, 16 and 256 entries and true-colour pixels, stored
// raw or packed in runs (RLE8, RLE4). A bitmap keeps its bottom row first:
// kolmo passes the rows on unchanged and lets the image matrix flip them.
#include <cstring>

#include "base/messages.h"
#include "specials/images.h"
#include "specials/keywords.h"

namespace {

constexpr int bmp_file_header_size = 14;
constexpr int bmp_short_info = 12;   // info header size of the short form
constexpr int bmp_long_fields = 40;  // the long form's fields that are read

enum BmpCompression : uint32_t { BMP_PLAIN = 0, BMP_RLE8 = 1, BMP_RLE4 = 2 };

struct BmpHeader {
  int64_t data_offset;
  int64_t palette_start;
  bool short_form;
  int32_t width;
  int32_t height;
  int bits;
  uint32_t compression;
  int64_t colours;  // palette entries in the file
};

// Which palette entries are pure white; entries the file does not give are
// white, and so are indexes beyond its palette.
struct BmpPalette {
  bool white[256];
};

// Where a run-length coded bitmap stands between rows.
struct RleState {
  bool ended = false;     // end of bitmap, or of the file
  int32_t rows_left = 0;  // rows a delta passes over, kept as they were filled
  int32_t start_x = 0;    // where a delta put the next coded row's first pixel
};

bool read_bmp_header(BmpHeader& h) {
  uint8_t file_header[bmp_file_header_size];
  if (!read_image_bytes(file_header, bmp_file_header_size)) {
    report_special_error("em:graph: Unable to Read Valid BMP Header\n");
    return false;
  }
  uint8_t info[bmp_long_fields];
  bool read = read_image_bytes(info, 4);
  uint32_t size = read ? le32(info) : 0;
  h.short_form = size == bmp_short_info;
  if (read)
    read = read_image_bytes(info + 4, (h.short_form ? bmp_short_info : bmp_long_fields) - 4);
  if (!read) {
    report_special_error("em:graph: Unable to Read Valid BMP Info");
    return false;
  }
  if (file_header[0] != 'B' || file_header[1] != 'M') {
    report_special_error("em:graph: Unknown BMP File Type");
    return false;
  }
  h.data_offset = le32(file_header + 10);
  if (h.short_form) {
    h.width = static_cast<int32_t>(le16(info + 4));
    h.height = static_cast<int32_t>(le16(info + 6));
    h.bits = static_cast<int>(le16(info + 10));
    h.compression = BMP_PLAIN;
    h.colours = 0;
    h.palette_start = bmp_file_header_size + bmp_short_info;
  } else {
    h.width = static_cast<int32_t>(le32(info + 4));
    h.height = static_cast<int32_t>(le32(info + 8));
    h.bits = static_cast<int>(le16(info + 14));
    h.compression = le32(info + 16);
    h.colours = le32(info + 32);
    // Longer headers (108 and 124 bytes) carry more fields before the palette.
    h.palette_start = bmp_file_header_size + (size > bmp_long_fields ? size : bmp_long_fields);
  }
  if (h.colours == 0) h.colours = h.bits == 1 ? 2 : h.bits == 4 ? 16 : h.bits == 8 ? 256 : 0;
  return true;
}

// The compressions this reader knows, and sizes its buffers hold; top-down
// bitmaps (a negative height) are not read.
bool bmp_readable(const BmpHeader& h) {
  if (h.compression == BMP_RLE4 && h.bits != 4) {
    report_special_errorf("em:graph: Can't do BMP RLE4 with %d bits per pixel", h.bits);
    return false;
  }
  if (h.compression == BMP_RLE8 && h.bits != 8) {
    report_special_errorf("em:graph: Can't do BMP RLE8 with %d bits per pixel\n", h.bits);
    return false;
  }
  if (h.compression > BMP_RLE4) {
    report_special_error("em:graph: Unknown BMP compression\n");
    return false;
  }
  if (h.width < 1 || h.height < 1) {
    report_special_error("em:graph: Unable to Read Valid BMP Info");
    return false;
  }
  // Counted as at least one bit a pixel, so that a depth of 0 cannot pass
  // any width.
  int64_t bits = h.bits > 0 ? h.bits : 1;
  if (static_cast<int64_t>(h.width) * bits > em_graph_widest_bmp_bits) {
    report_special_errorf("em:graph: BMP image %ld pixels wide at %d bits per pixel is too wide",
                          static_cast<long>(h.width), h.bits);
    return false;
  }
  // Missing rows print white, so a damaged header's height alone could make
  // the output endless: it is capped.
  if (h.height > em_graph_tallest_bmp) {
    report_special_errorf("em:graph: BMP image %ld pixels high is too high",
                          static_cast<long>(h.height));
    return false;
  }
  return true;
}

void read_bmp_palette(const BmpHeader& h, BmpPalette& p) {
  for (bool& white : p.white) white = true;
  fseek(em_graph.file, static_cast<long>(h.palette_start), SEEK_SET);
  int entry = h.short_form ? 3 : 4;
  int64_t count = h.colours < 256 ? h.colours : 256;
  uint8_t bgr[4];
  for (int64_t i = 0; i < count && read_image_bytes(bgr, entry); i++)
    p.white[i] = bgr[0] == 255 && bgr[1] == 255 && bgr[2] == 255;
}

// The pixel rows start at the header's data offset; an offset inside the
// headers is taken for damage, and the rows are looked for right after the
// palette instead.
int64_t bmp_rows_start(const BmpHeader& h) {
  int64_t at = h.data_offset;
  if (at < h.palette_start) at = h.palette_start + h.colours * (h.short_form ? 3 : 4);
  return at > 0x7FFFFFFF ? 0x7FFFFFFF : at;
}

void seek_bmp_rows(const BmpHeader& h) { fseek(em_graph.file, static_cast<long>(bmp_rows_start(h)), SEEK_SET); }

int32_t raw_row_bytes(const BmpHeader& h) { return h.width * h.bits / 8 + 1; }

// Bytes of an uncompressed row as stored: whole bytes, padded to four.
int32_t plain_row_bytes(const BmpHeader& h) {
  int64_t bits = static_cast<int64_t>(h.width) * h.bits;
  return static_cast<int32_t>((bits + 7) / 8);
}
int32_t plain_row_stride(const BmpHeader& h) { return (plain_row_bytes(h) + 3) / 4 * 4; }

void read_plain_row(const BmpHeader& h) {
  int32_t bytes = plain_row_bytes(h);
  read_image_bytes(em_graph.raw_row, bytes);
  for (int32_t pad = plain_row_stride(h) - bytes; pad > 0; pad--) read_image_byte();
}

void store_pixel(const BmpHeader& h, int32_t x, int index) {
  if (x < 0 || x >= h.width) return;
  uint8_t* row = em_graph.raw_row;
  if (h.bits == 8) {
    row[x] = static_cast<uint8_t>(index);
  } else if (x % 2 == 0) {
    row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0F) | (index << 4));
  } else {
    row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | (index & 0x0F));
  }
}

// Pixels past the row are dropped; the position stops growing there.
int32_t step(const BmpHeader& h, int32_t x, int32_t n) { return x + n > h.width ? h.width : x + n; }

// An escape's literal pixels: n of them, then a filler byte when their
// bytes are odd in number; false when the file ended.
bool plain_run(const BmpHeader& h, int32_t& x, int n) {
  if (h.bits == 4 && x % 2 != 0) image_message("em:graph: RLE4 absolute is not byte aligned\n");
  int bytes = h.bits == 8 ? n : (n + 1) / 2;
  for (int k = 0; k < bytes; k++) {
    int c = read_image_byte();
    if (c < 0) return false;
    if (h.bits == 8) {
      store_pixel(h, x, c);
      x = step(h, x, 1);
    } else {
      for (int half = 0; half < 2 && 2 * k + half < n; half++) {
        store_pixel(h, x, half == 0 ? c >> 4 : c & 0x0F);
        x = step(h, x, 1);
      }
    }
  }
  if (bytes % 2 != 0 && read_image_byte() < 0) return false;
  return true;
}

// One coded row into the raw row, which keeps its fill where nothing is
// stored.
void decode_rle_row(const BmpHeader& h, RleState& s) {
  if (s.ended) return;
  if (s.rows_left > 0) {
    s.rows_left--;
    return;
  }
  int32_t x = s.start_x;
  s.start_x = 0;
  for (;;) {
    int n = read_image_byte();
    int v = read_image_byte();
    if (v < 0) break;
    if (n > 0) {
      // A 4-bit run alternates the nibbles of v, starting with the high one.
      for (int k = 0; k < n && x < h.width; k++) {
        int index = h.bits == 8 ? v : k % 2 == 0 ? v >> 4 : v & 0x0F;
        store_pixel(h, x, index);
        x = step(h, x, 1);
      }
    } else if (v == 0) {
      return;
    } else if (v == 1) {
      s.ended = true;
      return;
    } else if (v == 2) {
      int dx = read_image_byte();
      int dy = read_image_byte();
      if (dy < 0) break;
      x = step(h, x, dx);
      if (dy > 0) {
        s.rows_left = dy - 1;
        s.start_x = x;
        return;
      }
    } else if (!plain_run(h, x, v)) {
      break;
    }
  }
  s.ended = true;  // the file ended
}

bool white_pixel(const BmpHeader& h, const BmpPalette& p, int32_t i) {
  const uint8_t* row = em_graph.raw_row;
  switch (h.bits) {
    case 1: return p.white[(row[i / 8] >> (7 - i % 8)) & 1];
    case 4: return p.white[i % 2 == 0 ? row[i / 2] >> 4 : row[i / 2] & 0x0F];
    case 8: return p.white[row[i]];
    case 24: return row[3 * i] == 255 && row[3 * i + 1] == 255 && row[3 * i + 2] == 255;
    default: return true;
  }
}

void convert_bmp_row(const BmpHeader& h, const BmpPalette& p) {
  clear_image_row();
  for (int32_t i = 0; i < h.width; i++)
    if (!white_pixel(h, p, i)) em_graph.out_row[i / 8] &= static_cast<uint8_t>(~(0x80 >> (i % 8)));
}

void bmp_rows(const BmpHeader& h, const BmpPalette& p) {
  seek_bmp_rows(h);
  RleState rle;
  for (int32_t y = 0; y < h.height; y++) {
    memset(em_graph.raw_row, 0xFF, static_cast<size_t>(raw_row_bytes(h)));
    if (h.compression == BMP_PLAIN)
      read_plain_row(h);
    else
      decode_rle_row(h, rle);
    convert_bmp_row(h, p);
    write_image_row();
  }
}

}  // namespace

void include_bmp() {
  BmpHeader h{};
  if (!read_bmp_header(h) || !bmp_readable(h)) return;
  if (h.compression == BMP_PLAIN && !image_rows_present(bmp_rows_start(h), plain_row_stride(h), h.height))
    return;
  if (!take_image_size(h.width, h.height, raw_row_bytes(h))) return;
  begin_em_graph();
  BmpPalette palette;
  read_bmp_palette(h, palette);
  write_image_header(IMAGE_BMP);
  bmp_rows(h, palette);
  end_em_graph();
}
