// Writers of the raster image files em:graph reads, for test fixtures:
// MSP (versions 1 and 2), PCX (1 bit in 1 to 4 planes, 4 and 8 bits, any
// version byte) and BMP (short and long headers up to 124 bytes; 1, 4, 8
// and 24 bits; run-length coded with 4 or 8 bits). Pictures are indexes
// into a palette; what a file cannot say (the colours of MSP, of version 3
// PCX) is the caller's business.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};
inline bool pure_white(Rgb c) { return c.r == 255 && c.g == 255 && c.b == 255; }

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> palette;
  std::vector<uint8_t> index;  // row-major from the top row
  uint8_t at(int x, int y) const { return index[size_t(y) * size_t(width) + size_t(x)]; }
  Rgb colour(int x, int y) const { return palette[at(x, y)]; }
};

// A picture of width by height pixels whose indexes into `palette` come from
// a fixed pseudo-random sequence started by `seed`, with runs of one index
// (so that run-length coders have something to code) and single pixels.
IndexedImage pattern_image(int width, int height, const std::vector<Rgb>& palette, uint32_t seed);

// One byte per pixel, row-major from the top: 1 where the pixel prints
// black (every colour but pure white).
std::vector<uint8_t> black_pixels(const IndexedImage& image);

// The image as a binary PPM (P6), for other programs to convert.
std::string ppm_file(const IndexedImage& image);

// MSP: a set bit is a white pixel (palette entry pure white).
std::vector<uint8_t> msp_file(const IndexedImage& image, int version);

struct PcxForm {
  int version = 5;
  int bits = 1;               // 1, 4 or 8 (or any other value, written as a 1-bit file)
  int planes = 1;             // 1 to 4 with 1 bit; 1 otherwise
  bool long_palette = false;  // the 256-entry palette at the end of the file
};
// The header palette holds the image's first 16 colours.
std::vector<uint8_t> pcx_file(const IndexedImage& image, const PcxForm& form);

struct BmpForm {
  uint32_t info_size = 40;    // 12, 40, 108 or 124
  int bits = 24;              // 1, 4, 8 or 24
  int compression = 0;        // 0 none, 1 RLE8, 2 RLE4
  uint32_t colours_used = 0;  // written in long headers; 0: the palette's size
  uint32_t gap = 0;           // bytes between the palette and the pixel data
};
// Pixel data coded from the image as the form says.
std::vector<uint8_t> bmp_file(const IndexedImage& image, const BmpForm& form);
// The headers and palette of the image with `data` as its pixel data.
std::vector<uint8_t> bmp_file_with_data(const IndexedImage& image, const BmpForm& form,
                                        const std::vector<uint8_t>& data);
// The run-length codes of the image's rows, bottom row first, ending with
// the end-of-bitmap escape. With 4 bits, plain runs start on even pixels.
std::vector<uint8_t> bmp_rle(const IndexedImage& image, int bits);

}  // namespace testkit
