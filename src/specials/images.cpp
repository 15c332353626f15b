// em:graph images: finding the file, telling its format, and what every
// format writes around its rows (see images.h). The readers are in
// pcx_msp.cpp and bmp.cpp.
#include "specials/images.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/secure.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/paths.h"
#include "output/primitives.h"
#include "platform/platform.h"
#include "specials/keywords.h"

EmGraphState em_graph;
EmGraphDocument em_graph_document;

namespace {

// Names tried, in order, after the name as given.
const char* const image_extensions[] = {".pcx", ".msp", ".bmp"};

// Beside the document, along the figure path, then along RUVEZIGRAPH when
// it is set.
FILE* search_image(const char* name) {
  return search_document(config.fig_path, name, "rb", environment_value("RUVEZIGRAPH"));
}

// Opens the image and keeps the name it was found by; a name that would not
// fit with an extension is only tried as given.
FILE* open_image(const char* name) {
  snprintf(em_graph.name, sizeof em_graph.name, "%s", name);
  if (FILE* f = search_image(name)) return f;
  size_t length = strlen(name);
  for (const char* extension : image_extensions) {
    if (length + strlen(extension) >= sizeof em_graph.name) break;
    snprintf(em_graph.name, sizeof em_graph.name, "%s%s", name, extension);
    if (FILE* f = search_image(em_graph.name)) return f;
  }
  return nullptr;
}

// The first four bytes decide; -1 when they fit no format.
int image_format(FILE* f) {
  uint8_t head[4] = {0, 0, 0, 0};
  size_t n = fread(head, 1, sizeof head, f);
  if (n >= 4 && (memcmp(head, "DanM", 4) == 0 || memcmp(head, "LinS", 4) == 0)) return IMAGE_MSP;
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return IMAGE_BMP;
  if (n >= 3 && head[0] == 10 && head[2] == 1) return IMAGE_PCX;
  return -1;
}

void free_image_buffers() {
  release(em_graph.raw_row);
  release(em_graph.out_row);
  release(em_graph.row_map);
  em_graph.raw_row = em_graph.out_row = em_graph.row_map = nullptr;
}

// One PostScript unit of the figure environment is a point: the scale makes
// the image as many dots as asked for, or one dot per pixel. A size too
// small for two decimals is written as the smallest that shows, 0.01: a
// scale of 0 would leave a transformation that cannot be inverted.
void write_scale() {
  double width = em_graph.width_dots > 0 ? em_graph.width_dots : em_graph.width;
  double height = em_graph.height_dots > 0 ? em_graph.height_dots : em_graph.height;
  emit_real(std::max(72.0 * width / settings.hres, 0.01));
  emit_real(std::max(72.0 * height / settings.vres, 0.01));
  end_line();
  emit_word("scale");
  if (debugging(D_SPECIALS)) {
    fprintf(stderr, "\nem:graph: %s width  %d pixels scaled to %.1f pixels\n", em_graph.name,
            em_graph.width, width);
    fprintf(stderr, "em:graph: %s height %d pixels scaled to %.1f pixels\n", em_graph.name,
            em_graph.height, height);
  }
}

}  // namespace

void include_em_graph(const char* name, double width, double height) {
  if (strlen(name) >= sizeof em_graph.name) {
    report_special_errorf("em:graph: file name %s is longer than %d characters; image ignored",
                          shown_text(name).c_str(), em_graph_name_room - 1);
    return;
  }
  if (!secure_file_allowed(name)) return;
  em_graph.width_dots = width;
  em_graph.height_dots = height;
  em_graph.file = open_image(name);
  int format = em_graph.file != nullptr ? image_format(em_graph.file) : -1;
  if (format < 0) {
    reportf("em:graph: %s: File not found", shown_text(name).c_str());
  } else {
    rewind(em_graph.file);
    if (format == IMAGE_PCX)
      include_pcx();
    else if (format == IMAGE_MSP)
      include_msp();
    else
      include_bmp();
  }
  reset_em_graph_state();
}

void reset_em_graph_state() {
  if (em_graph.file != nullptr) fclose(em_graph.file);
  free_image_buffers();
  em_graph = EmGraphState{};
}

bool read_image_bytes(uint8_t* to, int32_t n) {
  return n <= 0 || fread(to, 1, static_cast<size_t>(n), em_graph.file) == static_cast<size_t>(n);
}

int read_image_byte() { return getc(em_graph.file); }

void image_message(const char* text) {
  if (messages.progress_column > 0) fputc('\n', stderr);
  messages.progress_column = 0;
  fputs(text, stderr);
}

bool take_image_size(int32_t width, int32_t height, int32_t raw_bytes) {
  const int64_t row_bytes = (static_cast<int64_t>(width) + 7) / 8;
  const int64_t digits = 2 * row_bytes * height;  // two hexadecimal digits a byte
  EmGraphDocument& d = em_graph_document;
  if (digits > d.limits.image_output) {
    report_special_errorf("em:graph: %s: %ld by %ld pixels print more than %ld MiB; image ignored",
                          shown_text(em_graph.name).c_str(), static_cast<long>(width),
                          static_cast<long>(height), static_cast<long>(d.limits.image_output >> 20));
    return false;
  }
  if (digits > d.limits.document_output - d.output) {
    report_special_errorf("em:graph: %s: the document's images would print more than %ld MiB; image ignored",
                          shown_text(em_graph.name).c_str(), static_cast<long>(d.limits.document_output >> 20));
    return false;
  }
  d.output += digits;
  em_graph.width = width;
  em_graph.height = height;
  em_graph.row_bytes = static_cast<int32_t>(row_bytes);
  em_graph.out_row = static_cast<uint8_t*>(allocate(em_graph.row_bytes));
  if (raw_bytes > 0) em_graph.raw_row = static_cast<uint8_t*>(allocate(raw_bytes));
  return true;
}

bool image_rows_present(int64_t rows_start, int64_t row_stride, int32_t height) {
  if (row_stride <= 0) return true;  // rows of no bytes (a depth with no pixels to read)
  FILE* f = em_graph.file;
  long here = ftell(f);
  int64_t size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  fseek(f, here, SEEK_SET);
  int64_t rows = size > rows_start ? (size - rows_start) / row_stride : 0;
  if (rows >= static_cast<int64_t>(height) - em_graph_missing_rows_allowed) return true;
  report_special_errorf("em:graph: %s: the file holds %ld of the image's %ld rows; image ignored",
                        shown_text(em_graph.name).c_str(), static_cast<long>(rows),
                        static_cast<long>(height));
  return false;
}

// The comment lines are written whole, straight to the stream: a long name
// broken onto a line of its own would be read as PostScript code.
void begin_em_graph() {
  if (!settings.quiet) {
    std::string shown = shown_text(em_graph.name);
    int length = static_cast<int>(shown.size());
    if (length + messages.progress_column > 75) {
      fputc('\n', stderr);
      messages.progress_column = 0;
    }
    fprintf(stderr, "<%s", shown.c_str());
    fflush(stderr);
    messages.progress_column = static_cast<int16_t>(messages.progress_column + length + 2);
  }
  sync_position();
  emit_line("@beginspecial @setspecial");
  if (!settings.no_structured_comments) {
    fprintf(output.stream, "%%%%BeginDocument: em:graph %s\n", em_graph.name);
    output.column = 0;
  }
  write_scale();
}

// The comment must begin its own line, also after a row of digits.
void end_em_graph() {
  if (!settings.no_structured_comments) {
    end_line();
    fputs("%%EndDocument\n", output.stream);
    output.column = 0;
  }
  emit_line("@endspecial");
  if (!settings.quiet) {
    fputc('>', stderr);
    fflush(stderr);
  }
}

// The image is as wide as its pixels: the padding bits of the last byte of
// each row are read by the image operator but not shown.
void write_image_header(ImageFormat format) {
  emit_word(format == IMAGE_PCX ? "/picstr " : "/picstr");
  emit_number(em_graph.row_bytes);
  emit_word("string def");
  emit_number(em_graph.width);
  emit_number(em_graph.height);
  emit_number(1);
  if (format == IMAGE_PCX) end_line();
  emit_word("[");
  emit_number(em_graph.width);
  emit_number(0);
  emit_number(0);
  if (format == IMAGE_BMP) {
    emit_number(em_graph.height);
    emit_number(0);
    emit_number(em_graph.height);
  } else {
    emit_number(-em_graph.height);
    emit_number(0);
    emit_number(0);
  }
  emit_word("]");
  emit_line("{currentfile picstr readhexstring pop} image");
}

void write_image_row() {
  end_line();
  emit_hex(em_graph.out_row, em_graph.row_bytes);
}

void clear_image_row() { memset(em_graph.out_row, 0xFF, static_cast<size_t>(em_graph.row_bytes)); }
