// PCX and MSP images (see images.h). Rows are read, converted and written
// one at a time; data that ends early leaves the rest of the image white,
// so that the image operator always gets every row it was promised.
#include <cstring>

#include "base/messages.h"
#include "specials/images.h"
#include "specials/keywords.h"

namespace {

constexpr int pcx_header_size = 128;
constexpr int pcx_palette_mark = 12;   // the byte before a 256-entry palette at the end
constexpr int pcx_long_palette = 769;  // the mark and 256 entries of 3 bytes
constexpr int msp_header_size = 26;    // read of its 32 bytes
constexpr int msp_data_start = 32;

struct PcxHeader {
  int version;
  int bits;
  int planes;
  int32_t width;
  int32_t height;
  int32_t line_bytes;  // of one plane
};

// Which of the 256 colours are pure white; all start black.
struct Palette {
  bool white[256];
};

bool is_white(const uint8_t* rgb) { return rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255; }

void take_entries(Palette& p, const uint8_t* rgb, int count) {
  for (int i = 0; i < count; i++) p.white[i] = is_white(rgb + 3 * i);
}

// The 16 colours of the display that version 3 files assume.
const uint8_t fixed_colours[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// A 256-entry palette at the end of the file, when it is marked.
bool read_long_palette(Palette& p) {
  FILE* f = em_graph.file;
  if (fseek(f, -pcx_long_palette, SEEK_END) != 0) return false;
  uint8_t rgb[pcx_long_palette];
  if (!read_image_bytes(rgb, pcx_long_palette) || rgb[0] != pcx_palette_mark) return false;
  take_entries(p, rgb + 1, 256);
  return true;
}

void pcx_palette(Palette& p, const PcxHeader& h, const uint8_t* header_entries) {
  memset(p.white, 0, sizeof p.white);
  if (h.version == 0 || h.version == 2) {
    take_entries(p, header_entries, 16);
  } else if (h.version == 3) {
    if (h.planes == 1)
      p.white[1] = true;
    else
      take_entries(p, fixed_colours[0], 16);
  } else if (!read_long_palette(p)) {
    take_entries(p, header_entries, 16);
  }
}

bool decodable_depth(int bits) { return bits == 1 || bits == 4 || bits == 8; }

// The header's sizes must fit each other: a plane line holds the row.
bool sensible(const PcxHeader& h) {
  if (h.width < 1 || h.height < 1 || h.planes < 1 || h.planes > 4) return false;
  return !decodable_depth(h.bits) || h.line_bytes * 8 / h.bits >= h.width;
}

// One row of every plane into the raw row; false when the file ended.
bool decode_pcx_row(int32_t length) {
  uint8_t* row = em_graph.raw_row;
  memset(row, 0, static_cast<size_t>(length));
  for (int32_t at = 0; at < length;) {
    int c = read_image_byte();
    if (c < 0) return false;
    int count = 1;
    if ((c & 0xC0) == 0xC0) {
      count = c & 0x3F;
      c = read_image_byte();
      if (c < 0) return false;
    }
    for (; count > 0 && at < length; count--) row[at++] = static_cast<uint8_t>(c);
  }
  return true;
}

int pcx_index(const PcxHeader& h, int32_t i) {
  const uint8_t* row = em_graph.raw_row;
  if (h.bits == 8) return row[i];
  if (h.bits == 4) return (i % 2 == 0) ? row[i / 2] >> 4 : row[i / 2] & 0x0F;
  int index = 0;
  for (int k = 0; k < h.planes; k++)
    if ((row[k * h.line_bytes + i / 8] >> (7 - i % 8)) & 1) index |= 1 << k;
  return index;
}

void convert_pcx_row(const PcxHeader& h, const Palette& p) {
  clear_image_row();
  for (int32_t i = 0; i < h.width; i++)
    if (!p.white[pcx_index(h, i)])
      em_graph.out_row[i / 8] &= static_cast<uint8_t>(~(0x80 >> (i % 8)));
}

void pcx_rows(const PcxHeader& h, const Palette& p) {
  fseek(em_graph.file, pcx_header_size, SEEK_SET);
  int32_t length = h.line_bytes * h.planes;
  bool more = true;
  for (int32_t y = 0; y < h.height; y++) {
    if (more) {
      more = decode_pcx_row(length);
      convert_pcx_row(h, p);
    } else {
      clear_image_row();
    }
    write_image_row();
  }
}

// Version 2 rows: records of a byte n, then n bytes as they are, or (n = 0)
// a count and a byte repeated. Records are cut at the row's byte count and
// at the row's end; false when the file ended.
bool decode_msp_row(int32_t count) {
  uint8_t* row = em_graph.out_row;
  int32_t at = 0;
  auto store = [&](int c) {
    if (at < em_graph.row_bytes) row[at] = static_cast<uint8_t>(c);
    at++;
  };
  while (count > 0) {
    int n = read_image_byte();
    count--;
    if (n < 0) return false;
    if (n == 0) {
      if (count < 2) {
        for (; count > 0; count--) read_image_byte();
        break;
      }
      int repeat = read_image_byte();
      int value = read_image_byte();
      count -= 2;
      if (value < 0) return false;
      for (int k = 0; k < repeat; k++) store(value);
    } else {
      for (; n > 0 && count > 0; n--, count--) {
        int c = read_image_byte();
        if (c < 0) return false;
        store(c);
      }
    }
  }
  return true;
}

void msp_rows(bool coded) {
  fseek(em_graph.file, msp_data_start, SEEK_SET);
  bool more = !coded || read_image_bytes(em_graph.row_map, 2 * em_graph.height);
  for (int32_t y = 0; y < em_graph.height; y++) {
    clear_image_row();
    if (more && coded)
      more = decode_msp_row(static_cast<int32_t>(le16(em_graph.row_map + 2 * y)));
    else if (more)
      more = read_image_bytes(em_graph.out_row, em_graph.row_bytes);
    write_image_row();
  }
}

}  // namespace

void include_pcx() {
  uint8_t raw[pcx_header_size];
  PcxHeader h{};
  bool valid = read_image_bytes(raw, pcx_header_size) && raw[0] == 10 && raw[2] == 1;
  if (valid) {
    h.version = raw[1];
    h.bits = raw[3];
    h.width = static_cast<int32_t>(le16(raw + 8)) - static_cast<int32_t>(le16(raw + 4)) + 1;
    h.height = static_cast<int32_t>(le16(raw + 10)) - static_cast<int32_t>(le16(raw + 6)) + 1;
    h.planes = raw[65];
    h.line_bytes = static_cast<int32_t>(le16(raw + 66));
    valid = sensible(h);
  }
  if (!valid) {
    report_special_error("em:graph: Unable to Read Valid PCX Header");
    return;
  }
  Palette palette;
  pcx_palette(palette, h, raw + 16);
  bool decodable = decodable_depth(h.bits);
  if (!take_image_size(h.width, h.height, decodable ? h.line_bytes * h.planes : 0)) return;
  begin_em_graph();
  if (!decodable) {
    image_message("em:graph: Unable to Decode this PCX file\n");
  } else {
    write_image_header(IMAGE_PCX);
    pcx_rows(h, palette);
  }
  end_em_graph();
}

void include_msp() {
  uint8_t raw[msp_header_size];
  int32_t width = 0;
  int32_t height = 0;
  if (read_image_bytes(raw, msp_header_size)) {
    width = static_cast<int32_t>(le16(raw + 4));
    height = static_cast<int32_t>(le16(raw + 6));
  }
  if (width < 1 || height < 1) {
    image_message("em:graph: Unable to Read Valid MSP Header\n");
    return;
  }
  bool plain = memcmp(raw, "DanM", 4) == 0;
  bool coded = memcmp(raw, "LinS", 4) == 0;
  if (plain && !image_rows_present(msp_data_start, (width + 7) / 8, height)) return;
  if (!take_image_size(width, height, 0)) return;
  if (coded) em_graph.row_map = static_cast<uint8_t*>(allocate(2 * height));
  begin_em_graph();
  if (!plain && !coded) {
    report_special_error("em:graph: Unknown MSP File Type");
  } else {
    write_image_header(IMAGE_MSP);
    msp_rows(coded);
  }
  end_em_graph();
}
