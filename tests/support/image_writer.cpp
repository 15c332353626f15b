/*
 * Builds test images and encodes them as PPM, MSP, PCX and BMP files in memory. An IndexedImage
 * holds palette indices row by row; the encoders turn these into packed rows, run-length code them
 * where the form asks for it, and put a header around the result. The 16 and 32-bit helpers write
 * little-endian, and the set forms patch bytes that already exist, for values known late such as
 * the BMP file size.
 */
#include "image_writer.h"

#include <algorithm>

namespace testkit {

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void set16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void set32(Bytes& out, size_t at, uint32_t v) {
  set16(out, at, v & 0xFFFF);
  set16(out, at + 2, v >> 16);
}

// Bits packed from the left of each byte, as every format here packs them.
void put_bit(Bytes& row, int i, bool on) {
  // Bits are only switched on, never cleared, so the row must start out zeroed. put_nibble relies
  // on the same.
  if (on) row[size_t(i / 8)] = static_cast<uint8_t>(row[size_t(i / 8)] | (0x80 >> (i % 8)));
}
void put_nibble(Bytes& row, int i, int v) {
  // An even pixel goes into the high half: pixels 1, 2 give 0x12.
  row[size_t(i / 2)] = static_cast<uint8_t>(row[size_t(i / 2)] | (i % 2 == 0 ? v << 4 : v & 0x0F));
}

// MSP 2 records of one row: a run of three or more bytes as (0, count,
// value), anything else plainly.
Bytes msp_code(const Bytes& row) {
  // For example 5 5 5 7 8 becomes 0 3 5, then 2 7 8. Runs and plain stretches are capped at 255
  // because their count is one byte.
  Bytes out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i] && run < 255) run++;
    if (run >= 3) {
      out.insert(out.end(), {0, static_cast<uint8_t>(run), row[i]});
      i += run;
      continue;
    }
    size_t start = i;
    while (i < row.size() && i - start < 255) {
      size_t next = 1;
      while (i + next < row.size() && row[i + next] == row[i] && next < 3) next++;
      // A run of three ahead ends the plain stretch. The first byte cannot stop here, as its run
      // was found shorter than three above, so the count written is at least 1 and is not mistaken
      // for the 0 that marks a run.
      if (next >= 3) break;
      i++;
    }
    out.push_back(static_cast<uint8_t>(i - start));
    out.insert(out.end(), row.begin() + long(start), row.begin() + long(i));
  }
  return out;
}

// PCX run-length code of one plane line.
void pcx_code(Bytes& out, const Bytes& line) {
  size_t i = 0;
  while (i < line.size()) {
    size_t run = 1;
    while (i + run < line.size() && line[i + run] == line[i] && run < 63) run++;
    // The top two bits mark a count and leave six for it, hence the limit of 63. A single byte
    // from 0xC0 up would look like a count, so 0xC5 is written as 0xC1 0xC5. A run of 100 becomes
    // two pairs, 63 and 37.
    if (run > 1 || line[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(line[i]);
    i += run;
  }
}

size_t bmp_palette_size(const IndexedImage& image, const BmpForm& form) {
  // Above 8 bits the pixels carry their colours themselves, so there is no palette.
  if (form.bits > 8) return 0;
  return std::min(image.palette.size(), size_t(1) << form.bits);
}

Bytes bmp_plain(const IndexedImage& image, int bits) {
  Bytes out;
  size_t bytes = (size_t(image.width) * size_t(bits) + 7) / 8;
  // BMP rows fill up to a multiple of four bytes: 3 pixels of 24 bits are 9 bytes, stored as 12.
  size_t padded = (bytes + 3) / 4 * 4;
  // The bottom row comes first, as a positive height in the BMP header implies.
  for (int y = image.height - 1; y >= 0; y--) {
    Bytes row(padded, 0);
    for (int x = 0; x < image.width; x++) {
      int v = image.at(x, y);
      if (bits == 1)
        put_bit(row, x, v != 0);
      else if (bits == 4)
        put_nibble(row, x, v);
      else if (bits == 8)
        row[size_t(x)] = static_cast<uint8_t>(v);
      else {
        Rgb c = image.palette[size_t(v)];
        row[size_t(3 * x)] = c.b;
        row[size_t(3 * x + 1)] = c.g;
        row[size_t(3 * x + 2)] = c.r;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

// The same arguments give the same image, since the numbers come from a small generator with
// wrapping unsigned arithmetic. The palette must not be empty: its size is the divisor for the
// index.
IndexedImage pattern_image(int width, int height, const std::vector<Rgb>& palette, uint32_t seed) {
  IndexedImage image{width, height, palette, {}};
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the upper half is used.
    return state >> 16;
  };
  image.index.reserve(size_t(width) * size_t(height));
  while (image.index.size() < size_t(width) * size_t(height)) {
    auto v = static_cast<uint8_t>(next() % palette.size());
    // One draw in four gives a run of 2 to 10 pixels, the others a single one. Runs go on across
    // row ends, and the last is cut at the image size.
    uint32_t run = next() % 4 == 0 ? 2 + next() % 9 : 1;
    for (uint32_t k = 0; k < run && image.index.size() < size_t(width) * size_t(height); k++)
      image.index.push_back(v);
  }
  return image;
}

std::vector<uint8_t> black_pixels(const IndexedImage& image) {
  Bytes out;
  // Every colour that pure_white does not accept counts as black, light ones included.
  for (uint8_t v : image.index) out.push_back(pure_white(image.palette[v]) ? 0 : 1);
  return out;
}

std::string ppm_file(const IndexedImage& image) {
  std::string out =
      "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  for (uint8_t v : image.index) {
    Rgb c = image.palette[v];
    out += static_cast<char>(c.r);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.b);
  }
  return out;
}

std::vector<uint8_t> msp_file(const IndexedImage& image, int version) {
  const char* key = version == 1 ? "DanM" : "LinS";
  Bytes out(key, key + 4);
  put16(out, uint32_t(image.width));
  put16(out, uint32_t(image.height));
  for (int i = 0; i < 6; i++) put16(out, i < 4 ? 1 : 0);  // aspect ratios, printer size
  put32(out, 0);
  put16(out, 0);  // checksum, not read
  // The fields so far take 26 bytes; the rest of the 32-byte header is 0.
  out.resize(32, 0);
  size_t row_bytes = (size_t(image.width) + 7) / 8;
  std::vector<Bytes> rows;
  for (int y = 0; y < image.height; y++) {
    Bytes row(row_bytes, 0);
    // A set bit is white here, the reverse of black_pixels.
    for (int x = 0; x < image.width; x++) put_bit(row, x, pure_white(image.colour(x, y)));
    rows.push_back(row);
  }
  if (version == 1) {
    for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
  }
  std::vector<Bytes> coded;
  for (const Bytes& row : rows) coded.push_back(msp_code(row));
  // Version 2 puts a table of coded row lengths, 16 bits per row, before the rows, so all rows
  // have to be coded first.
  for (const Bytes& c : coded) put16(out, uint32_t(c.size()));
  for (const Bytes& c : coded) out.insert(out.end(), c.begin(), c.end());
  return out;
}

std::vector<uint8_t> pcx_file(const IndexedImage& image, const PcxForm& form) {
  int bits = form.bits;
  int pixel_bits = (bits == 4 || bits == 8) ? bits : 1;
  size_t line = (size_t(image.width) * size_t(pixel_bits) + 7) / 8;
  // A width of 17 at one bit needs 3 bytes and is stored as 4.
  line += line % 2;  // plane lines have an even length
  Bytes out(128, 0);
  out[0] = 10;
  out[1] = static_cast<uint8_t>(form.version);
  out[2] = 1;
  out[3] = static_cast<uint8_t>(bits);
  // The header holds the inclusive last column and row, not the size; the first ones at offsets 4
  // and 6 stay 0.
  set16(out, 8, uint32_t(image.width - 1));
  set16(out, 10, uint32_t(image.height - 1));
  set16(out, 12, 300);
  set16(out, 14, 300);
  // The header has room for 16 colours, 48 bytes from offset 16. More go into the long palette at
  // the end of the file.
  for (size_t i = 0; i < 16 && i < image.palette.size(); i++) {
    out[16 + 3 * i] = image.palette[i].r;
    out[17 + 3 * i] = image.palette[i].g;
    out[18 + 3 * i] = image.palette[i].b;
  }
  out[65] = static_cast<uint8_t>(form.planes);
  set16(out, 66, uint32_t(line));
  set16(out, 68, 1);
  for (int y = 0; y < image.height; y++) {
    // With one bit per pixel, plane k takes bit k of the index: index 5 sets planes 0 and 2.
    // Planes are coded separately, so no run crosses a line.
    for (int k = 0; k < form.planes; k++) {
      Bytes plane(line, 0);
      for (int x = 0; x < image.width; x++) {
        int v = image.at(x, y);
        if (pixel_bits == 8)
          plane[size_t(x)] = static_cast<uint8_t>(v);
        else if (pixel_bits == 4)
          put_nibble(plane, x, v);
        else
          put_bit(plane, x, (v >> k) & 1);
      }
      pcx_code(out, plane);
    }
  }
  if (form.long_palette) {
    out.push_back(12);
    for (size_t i = 0; i < 256; i++) {
      // The long palette has a fixed size of 256 entries, so a shorter one is filled up with
      // Rgb{}.
      Rgb c = i < image.palette.size() ? image.palette[i] : Rgb{};
      out.insert(out.end(), {c.r, c.g, c.b});
    }
  }
  return out;
}

// Codes rows from the bottom up as runs (count, value) or plain stretches (0, count, pixels). At 8
// bits the row 1 2 3 4 4 becomes 0 3 1 2 3 0, where the last 0 is padding, then 2 4. The image
// needs at least one row, since the final marker overwrites the last byte.
std::vector<uint8_t> bmp_rle(const IndexedImage& image, int bits) {
  Bytes out;
  for (int y = image.height - 1; y >= 0; y--) {
    int x = 0;
    while (x < image.width) {
      int run = 1;
      while (x + run < image.width && image.at(x + run, y) == image.at(x, y) && run < 255) run++;
      int stretch = 0;  // pixels that would go into a plain run
      // A pixel joins the stretch while it differs from its right neighbour, so the stretch ends
      // before the next run. The first pixel and the last of the row need no such neighbour.
      while (x + stretch < image.width && stretch < 254 &&
             (stretch == 0 || x + stretch + 1 >= image.width ||
              image.at(x + stretch, y) != image.at(x + stretch + 1, y)))
        stretch++;
      bool aligned = bits == 8 || x % 2 == 0;
      // After a 0, the counts 0, 1 and 2 mean end of row, end of bitmap and a move, so a plain
      // stretch needs at least 3 pixels. Shorter ones go out as runs, possibly of length 1.
      if (run >= 2 || stretch < 3 || !aligned) {
        int v = image.at(x, y);
        out.push_back(static_cast<uint8_t>(run));
        // At 4 bits the byte holds two pixels that the run alternates between, so both halves get
        // the same value.
        out.push_back(static_cast<uint8_t>(bits == 8 ? v : (v << 4) | v));
        x += run;
        continue;
      }
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(stretch));
      size_t bytes = 0;
      for (int k = 0; k < stretch; k += (bits == 8 ? 1 : 2)) {
        int hi = image.at(x + k, y);
        int lo = (bits == 4 && k + 1 < stretch) ? image.at(x + k + 1, y) : 0;
        out.push_back(static_cast<uint8_t>(bits == 8 ? hi : (hi << 4) | lo));
        bytes++;
      }
      // Plain pixels are padded to an even number of bytes; the count before them does not include
      // the padding.
      if (bytes % 2 != 0) out.push_back(0);
      x += stretch;
    }
    out.insert(out.end(), {0, 0});
  }
  out.back() = 1;  // the last end of row becomes the end of the bitmap
  return out;
}

std::vector<uint8_t> bmp_file_with_data(const IndexedImage& image, const BmpForm& form,
                                        const std::vector<uint8_t>& data) {
  Bytes out = {'B', 'M'};
  put32(out, 0);  // file size, set below
  put32(out, 0);
  put32(out, 0);  // data offset, set below
  put32(out, form.info_size);
  // The 12-byte header has 16-bit sizes and ends after the bit depth, and its palette entries lack
  // the fourth byte.
  bool short_form = form.info_size == 12;
  size_t entries = bmp_palette_size(image, form);
  if (short_form) {
    put16(out, uint32_t(image.width));
    put16(out, uint32_t(image.height));
    put16(out, 1);
    put16(out, uint32_t(form.bits));
  } else {
    put32(out, uint32_t(image.width));
    put32(out, uint32_t(image.height));
    put16(out, 1);
    put16(out, uint32_t(form.bits));
    put32(out, uint32_t(form.compression));
    put32(out, uint32_t(data.size()));
    put32(out, 11811);  // 300 dpi in pixels per metre
    put32(out, 11811);
    // A given colours_used changes just this field; the palette written below keeps its own number
    // of entries.
    put32(out, form.colours_used != 0 ? form.colours_used : uint32_t(entries));
    put32(out, 0);
    // The fields of the longer headers (masks, colour space, intent, profile)
    // are left 0; what matters is that the palette comes after them.
    out.resize(14 + form.info_size, 0);
  }
  for (size_t i = 0; i < entries; i++) {
    Rgb c = image.palette[i];
    out.insert(out.end(), {c.b, c.g, c.r});
    if (!short_form) out.push_back(0);
  }
  out.resize(out.size() + form.gap, 0);
  // Set after the gap is in place, so the offset points at the data and not at the end of the
  // palette.
  set32(out, 10, uint32_t(out.size()));
  out.insert(out.end(), data.begin(), data.end());
  set32(out, 2, uint32_t(out.size()));
  return out;
}

std::vector<uint8_t> bmp_file(const IndexedImage& image, const BmpForm& form) {
  // Any compression other than 0 gets run-length data, and the header carries the value as given.
  Bytes data = form.compression == 0 ? bmp_plain(image, form.bits) : bmp_rle(image, form.bits);
  return bmp_file_with_data(image, form, data);
}

}  // namespace testkit
