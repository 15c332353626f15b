// em:graph raster images: PCX, MSP and BMP files printed as one-bit
// PostScript images inside the figure environment of special.pro. A pixel
// of pure white prints white, every other pixel black.
#pragma once
#include <cstdint>
#include <cstdio>

// Room for an image file name: 79 characters (an added extension included).
constexpr int em_graph_name_room = 80;
// Widest BMP row, in bits, that the row buffer takes.
constexpr int32_t em_graph_widest_bmp_bits = 32767;
// Most rows of a BMP image: as many as the 16-bit sizes of the other formats
// give.
constexpr int32_t em_graph_tallest_bmp = 65535;

// What images may print. A damaged header's size alone would make
// gigabytes of rows (rows the file lacks print white), so an image whose
// rows would pass image_output bytes of hexadecimal digits is refused, and
// so is one that would take the document's images past document_output,
// counting every copy written. Real em:graph images (a page scanned at 600
// dpi takes about 9 MB) stay far below both.
struct EmGraphLimits {
  int64_t image_output = int64_t{64} << 20;
  int64_t document_output = int64_t{512} << 20;
};
// Rows an image stored plainly (uncompressed BMP, MSP version 1) may lack
// at the end of its file, printed white; a file shorter still is refused.
constexpr int32_t em_graph_missing_rows_allowed = 8;

// What the document's images have printed; lasts for the run.
struct EmGraphDocument {
  EmGraphLimits limits;
  int64_t output = 0;  // bytes of image rows written
};
extern EmGraphDocument em_graph_document;

struct EmGraphState {
  FILE* file = nullptr;                // the image being read
  char name[em_graph_name_room] = "";  // as found, with any added extension
  int32_t width = 0;                   // pixels
  int32_t height = 0;
  double width_dots = -1.0;  // requested size; -1.0 when not given
  double height_dots = -1.0;
  int32_t row_bytes = 0;       // bytes of one output row: ceil(width / 8)
  uint8_t* raw_row = nullptr;  // one row as the file codes it (all planes of PCX)
  uint8_t* out_row = nullptr;  // the row written; a set bit is white
  uint8_t* row_map = nullptr;  // MSP version 2: the byte count of each row
};
extern EmGraphState em_graph;

// Prints the image file `name` at the current position, `width` by `height`
// dots (-1.0 for a size not given: one dot per pixel).
void include_em_graph(const char* name, double width, double height);

// Closes an image left open by a fatal message and gives back its buffers.
void reset_em_graph_state();

// What the format readers share (images.cpp).

// Reads n bytes; false when the file ends first (what was read stays).
bool read_image_bytes(uint8_t* to, int32_t n);
// The next byte, or -1 at the end of the file.
int read_image_byte();
inline uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }
// A message written straight to the error stream, on a line of its own.
void image_message(const char* text);

// Takes the pixel size and allocates the output row (and, when raw_bytes is
// above 0, the raw row); before anything is written, so that a buffer too
// large for the allocator ends the run with a balanced output. False, with
// a message and nothing written, for an image past the output limits.
bool take_image_size(int32_t width, int32_t height, int32_t raw_bytes);
// For an image stored plainly: false, with a message, when the file from
// `rows_start` holds fewer rows of `row_stride` bytes than the image's
// height less em_graph_missing_rows_allowed.
bool image_rows_present(int64_t rows_start, int64_t row_stride, int32_t height);
// The figure environment around an image; begin also writes the scale.
void begin_em_graph();
void end_em_graph();

enum ImageFormat : int8_t { IMAGE_PCX, IMAGE_MSP, IMAGE_BMP };
// The string, the operands and the image operator. BMP rows come bottom
// row first; the others top first.
void write_image_header(ImageFormat format);
// The output row as hexadecimal digits on a line of its own.
void write_image_row();
// A white output row (every bit set, padding bits included).
void clear_image_row();

void include_pcx();
void include_msp();
void include_bmp();
