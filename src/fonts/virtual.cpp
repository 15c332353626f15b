// Virtual fonts: a VF file gives each character a packet of DVI commands
// drawn from the fonts it defines. The packets are stored with their length
// in front, in the form the DVI passes expand (the packet window).
#include "fonts/virtual.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/paths.h"
#include "fonts/bytes.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "fonts/tfm.h"

namespace {

constexpr int32_t vf_pre = 247;
constexpr int32_t vf_id = 202;
constexpr int32_t vf_long_char = 242;
constexpr int32_t vf_fnt_def1 = 243;
constexpr int32_t vf_fnt_def4 = 246;
constexpr int32_t vf_post = 248;
constexpr int32_t packet_block = 8192;
constexpr int32_t packet_alone_above = 240;

[[noreturn]] void bad_vf(const char* file_name, const char* what) {
  reportf("! Bad VF file %s: %s", shown_text(file_name).c_str(), what);
  __builtin_unreachable();
}

// A number of 1..4 bytes; the end of the file is fatal.
int32_t vf_number(ByteSource& in, int bytes, bool is_signed, const char* file_name) {
  int32_t v = in.number(bytes, is_signed);
  if (in.ended) bad_vf(file_name, "unexpected eof");
  return v;
}

int32_t vf_byte(ByteSource& in, const char* file_name) { return vf_number(in, 1, false, file_name); }
int32_t vf_quad(ByteSource& in, const char* file_name) { return vf_number(in, 4, true, file_name); }

int32_t design_to_dvi(int32_t fix) {
  return static_cast<int32_t>(truncate_clamped(fix * dvi_units.fix_to_dvi));
}

// Storage for a packet of n bytes: from the raster pool while it has room,
// else a block of its own for a long packet, else a fresh pool block.
uint8_t* packet_storage(int32_t n) {
  RasterPool& p = pk.raster_pool;
  if (p.left >= n) {
    uint8_t* at = p.current;
    p.current += n;
    p.left -= n;
    return at;
  }
  if (debugging(D_FONTS))
    fprintf(stderr, "Allocating new raster memory (%ld req, %ld left)\n", static_cast<long>(n),
            static_cast<long>(p.left));
  if (n > packet_alone_above) {
    p.left = 0;
    return static_cast<uint8_t*>(allocate(n));
  }
  p.current = static_cast<uint8_t*>(allocate(packet_block));
  p.left = packet_block - n;
  uint8_t* at = p.current;
  p.current += n;
  return at;
}

// Reads `count` bytes into the pool at its next free position, terminated.
char* read_pool_string(ByteSource& in, int32_t count, const char* file_name) {
  char* start = string_pool.next_free;
  for (int32_t i = 0; i < count; i++) *string_pool.next_free++ = static_cast<char>(vf_byte(in, file_name));
  *string_pool.next_free++ = '\0';
  return start;
}

void read_preamble(ByteSource& in, FontRecord* font, const char* file_name) {
  if (vf_byte(in, file_name) != vf_pre) bad_vf(file_name, "expected pre");
  if (vf_byte(in, file_name) != vf_id) bad_vf(file_name, "wrong id byte");
  int32_t k = vf_byte(in, file_name);
  for (int32_t i = 0; i < k; i++) vf_byte(in, file_name);
  uint32_t checksum = static_cast<uint32_t>(vf_quad(in, file_name));
  if (checksum != 0 && font->checksum != 0 && checksum != font->checksum)
    reportf("Checksum mismatch in font %s", shown_text(file_name).c_str());
  // A fixed tolerance of 2 DVI units.
  int64_t design = design_to_dvi(vf_quad(in, file_name));
  if (design > static_cast<int64_t>(font->design_size) + 2 || design < static_cast<int64_t>(font->design_size) - 2)
    reportf("Design size mismatch in font %s", shown_text(file_name).c_str());
}

// One packet whose command byte c (0..242) was read.
void read_packet(ByteSource& in, FontRecord* font, int32_t c, const char* file_name) {
  int32_t length, code, width;
  if (c == vf_long_char) {
    int64_t n = static_cast<int64_t>(vf_quad(in, file_name)) + 2;
    if (n < 2) bad_vf(file_name, "negative length packet");
    if (n > 65535) bad_vf(file_name, "packet too long");
    length = static_cast<int32_t>(n - 2);
    code = vf_quad(in, file_name);
    if (code < 0 || code > 255) bad_vf(file_name, "character code out of range");
    width = vf_quad(in, file_name);
  } else {
    length = c;
    code = vf_byte(in, file_name);
    width = vf_number(in, 3, false, file_name);
  }
  CharRecord& r = font->chars[code];
  r.tfm_width = scale_fix_word(width, font->scaled_size);
  r.pixel_width = width_to_pixels(r.tfm_width);
  r.flags = CHAR_PRESENT;
  uint8_t* packet = packet_storage(length + 2);
  packet[0] = static_cast<uint8_t>(length >> 8);
  packet[1] = static_cast<uint8_t>(length);
  in.read(packet + 2, length);
  if (in.ended) bad_vf(file_name, "unexpected eof");
  r.packet = packet;
}

}  // namespace

FontRef* read_vf_font_def(ByteSource& in, int32_t size, int k, const char* file_name) {
  int32_t number = vf_number(in, k, false, file_name);
  uint32_t checksum = static_cast<uint32_t>(vf_quad(in, file_name));
  int32_t scaled_size = scale_fix_word(vf_quad(in, file_name), size);
  int32_t design_size = design_to_dvi(vf_quad(in, file_name));
  int32_t a = vf_byte(in, file_name);
  int32_t l = vf_byte(in, file_name);
  if (string_pool.block_start == nullptr) pool_new_block();
  // The two strings go straight into the current block; its reserve past
  // the limit holds the terminators.
  if (a + l > string_pool.limit - string_pool.next_free) report("! out of string space");
  const char* area = read_pool_string(in, a, file_name);
  char* name = read_pool_string(in, l, file_name);
  FontRecord* f = find_font_record(name, area, scaled_size, checksum, nullptr);
  if (f)
    string_pool.next_free = name;  // the known record has its own name
  else
    f = create_font_record(name, area, checksum, scaled_size, design_size);
  FontRef* ref = static_cast<FontRef*>(allocate(sizeof(FontRef)));
  ref->number = number;
  ref->font = f;
  ref->next = nullptr;
  return ref;
}

void read_virtual_font(ByteSource& in, FontRecord* font, const char* file_name) {
  for (CharRecord& r : font->chars) r = CharRecord{};
  read_preamble(in, font, file_name);
  FontRef** tail = &font->local_fonts;
  *tail = nullptr;
  int32_t c = vf_byte(in, file_name);
  for (; c >= vf_fnt_def1; c = vf_byte(in, file_name)) {
    if (c > vf_fnt_def4) bad_vf(file_name, "unexpected command in preamble");
    *tail = read_vf_font_def(in, font->scaled_size, c - vf_fnt_def1 + 1, file_name);
    tail = &(*tail)->next;
  }
  for (; c < vf_fnt_def1; c = vf_byte(in, file_name)) read_packet(in, font, c, file_name);
  if (c != vf_post) bad_vf(file_name, "missing postamble");
  font->state = FONT_VIRTUAL;
}

bool load_virtual_font(FontRecord* font) {
  std::string file_name = std::string(font->name) + ".vf";
  // A font's own area is one directory, not a search path.
  FILE* file = font->area && font->area[0] ? search_directory(font->area, file_name.c_str(), "rb")
                                           : search(config.vf_path, file_name.c_str(), "rb");
  if (file == nullptr) return false;
  if (debugging(D_FONTS))
    fprintf(stderr, "Loading virtual font %s at %.1fpt\n", file_name.c_str(),
            font->scaled_size / (dvi_units.fix_to_dvi * 1048576.0));
  fonts.vf_file = file;
  ByteSource in;
  in.open_file(file);
  read_virtual_font(in, font, file_name.c_str());
  fclose(file);
  fonts.vf_file = nullptr;
  return true;
}
