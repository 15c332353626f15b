// DVI byte readers over the file or the packet window, the reader that
// passes over what may stand between pages, and the font definitions.
#include "dvi/reader.h"
#include "dvi/sections.h"

#include <cstdio>
#include <vector>

#include "base/messages.h"
#include "fonts/records.h"

DviReader dvi_reader;
DviInput dvi_input;

namespace {

// The block the DVI file is read into.
uint8_t dvi_block[1 << 16];

long block_end_position() {
  return dvi_input.block_position + (dvi_input.limit - dvi_block);
}

// An empty block at the file's position: reading starts there.
void start_block(FILE* file) {
  long here = ftell(file);
  dvi_input.file = file;
  dvi_input.block_position = here < 0 ? 0 : here;
  dvi_input.next = dvi_input.limit = dvi_block;
}

// The block belongs to the DVI file open now.
void check_block() {
  if (dvi_input.file != dvi_job.dvi_file) start_block(dvi_job.dvi_file);
}

}  // namespace

void buffer_dvi_file(FILE* file) {
  // The stream's own buffer would only copy the bytes once more.
  setvbuf(file, nullptr, _IONBF, 0);
  // The first read starts the block where the file then stands.
  dvi_input = DviInput{};
}

int32_t read_file_byte() {
  DviInput& in = dvi_input;
  check_block();
  if (in.next >= in.limit) {
    in.block_position = block_end_position();
    size_t got = fread(dvi_block, 1, sizeof dvi_block, dvi_job.dvi_file);
    in.next = dvi_block;
    in.limit = dvi_block + got;
    if (got == 0) report("! unexpected eof on DVI file");
  }
  return *in.next++;
}

long dvi_file_position() {
  check_block();
  return dvi_input.block_position + (dvi_input.next - dvi_block);
}

namespace {

// How far a block read for a step backwards reaches past the block it
// replaces, for the page that starts before that block and ends in it.
constexpr long backward_overlap = 8192;

// A step back to just before the block (pages in reverse order, each read
// after the one behind it): the block before it is read, ending a little
// past the old block's start, so that the pages before come from memory as
// well and each page costs no read of its own. False when the position is
// too far back for that, or the file no longer holds it (it shrank): then
// the position starts an empty block, as for any other seek.
bool read_block_before(long position) {
  DviInput& in = dvi_input;
  long start = in.block_position + backward_overlap - static_cast<long>(sizeof dvi_block);
  if (start < 0) start = 0;
  if (position < start || position >= in.block_position) return false;
  if (fseek(dvi_job.dvi_file, start, SEEK_SET) != 0) return false;
  size_t got = fread(dvi_block, 1, sizeof dvi_block, dvi_job.dvi_file);
  if (static_cast<long>(got) <= position - start) return false;
  in.block_position = start;
  in.limit = dvi_block + got;
  in.next = dvi_block + (position - start);
  return true;
}

}  // namespace

bool seek_dvi_file(long position) {
  DviInput& in = dvi_input;
  check_block();
  // Within the block only the pointer moves.
  if (position >= in.block_position && position <= block_end_position()) {
    in.next = dvi_block + (position - in.block_position);
    return true;
  }
  if (read_block_before(position)) return true;
  if (fseek(dvi_job.dvi_file, position, SEEK_SET) != 0) return false;
  in.block_position = position;
  in.next = in.limit = dvi_block;
  return true;
}

int32_t read_signed_byte() {
  const ByteSource& p = dvi_reader.packet;
  if (p.pos && p.pos >= p.end)
    report("! unexpected end of virtual packet");
  int32_t b = read_byte();
  return b >= 128 ? b - 256 : b;
}

// Multi-byte values are assembled in unsigned arithmetic so that every bit
// pattern gives its two's-complement value without overflow.
static int32_t append_bytes(uint32_t value, int count) {
  for (int i = 0; i < count; i++) value = (value << 8) | static_cast<uint32_t>(read_byte());
  return static_cast<int32_t>(value);
}

int32_t read_pair() { return append_bytes(0, 2); }

int32_t read_signed_pair() {
  return append_bytes(static_cast<uint32_t>(read_signed_byte()), 1);
}

int32_t read_trio() { return append_bytes(0, 3); }

int32_t read_signed_trio() {
  return append_bytes(static_cast<uint32_t>(read_signed_byte()), 2);
}

int32_t read_quad() {
  uint32_t high = static_cast<uint32_t>(read_signed_pair());
  uint32_t low = static_cast<uint32_t>(read_pair());
  return static_cast<int32_t>((high << 16) | low);
}

int32_t read_unsigned_slow(int bytes) { return append_bytes(0, bytes); }

int32_t read_signed_slow(int bytes) {
  switch (bytes) {
    case 1: return read_signed_byte();
    case 2: return read_signed_pair();
    case 3: return read_signed_trio();
    default: return read_quad();
  }
}

static void skip_font_def(const DviCommand& command) {
  skip_bytes(command.bytes + font_def_size_bytes);
  int32_t a = read_byte();
  int32_t l = read_byte();
  skip_bytes(a + l);
}

void skip_command(const DviCommand& command) {
  if (command.kind == DviKind::special)
    skip_bytes(read_parameter(command));
  else if (command.kind == DviKind::font_def)
    skip_font_def(command);
  else
    skip_bytes(command.bytes);
}

void reset_reader() {
  dvi_reader.packet.pos = dvi_reader.packet.end = nullptr;
  dvi_reader.fonts_in_force = nullptr;
  dvi_reader.virtual_depth = 0;
  fonts.current_font = nullptr;
}

namespace {

// Room for specials longer than the pool's free space (images coded into
// the text, long headers); kept for the run, given back by its reset.
std::vector<char> long_special;

// Passes over `count` bytes, a count of up to 2^32 - 1.
void skip_long(uint32_t count) {
  while (count > 0) {
    uint32_t piece = count > 0x40000000u ? 0x40000000u : count;
    skip_bytes(static_cast<int32_t>(piece));
    count -= piece;
  }
}

}  // namespace

char* read_special_text(int32_t& length, bool report_long) {
  if (string_pool.block_start == nullptr) pool_new_block();
  const uint32_t count = static_cast<uint32_t>(length);
  char* text = string_pool.next_free;
  // Compared as lengths, so a huge count never forms a pointer past the block.
  if (count > static_cast<uint32_t>(string_pool.limit - string_pool.next_free)) {
    if (count > special_length_limit) {
      if (report_long)
        reportf("A special of %lu bytes is longer than %ld MiB and is left out",
                static_cast<unsigned long>(count), static_cast<long>(special_length_limit >> 20));
      skip_long(count);
      length = 0;
      *text = '\0';
      return text;
    }
    long_special.resize(static_cast<size_t>(count) + 1);
    text = long_special.data();
  }
  for (int32_t i = 0; i < length; i++) text[i] = static_cast<char>(read_byte());
  text[length] = '\0';
  return text;
}

void release_long_special() { std::vector<char>().swap(long_special); }

void skip_bytes_slow(int32_t count) {
  if (count <= 0) return;
  if (dvi_reader.packet.pos) {
    // Past the end every read gives eop without moving, so a long skip
    // inside a packet simply stops at its end.
    dvi_reader.packet.skip(count);
    return;
  }
  for (;;) {
    int32_t here = static_cast<int32_t>(dvi_input.limit - dvi_input.next);
    if (count <= here) {
      dvi_input.next += count;
      return;
    }
    count -= here;
    dvi_input.next = dvi_input.limit;
    read_file_byte();  // the next block (fatal past the end)
    count--;
  }
}

int32_t next_command() {
  for (;;) {
    int32_t c = read_byte();
    const DviCommand& command = dvi_command(c);
    switch (command.kind) {
      case DviKind::nop: break;
      case DviKind::special: skip_command(command); break;  // ignored between pages
      case DviKind::font_def: define_font(command.bytes); break;
      default: return c;
    }
  }
}

static FontRef* find_binding(FontRef* list, int32_t number) {
  for (; list; list = list->next)
    if (list->number == number) return list;
  return nullptr;
}

// Reads `count` bytes into the pool at its next free position and ends
// them with a terminator; returns where they start.
static char* read_pool_string(int32_t count) {
  char* start = string_pool.next_free;
  for (int32_t i = 0; i < count; i++) *string_pool.next_free++ = static_cast<char>(read_byte());
  *string_pool.next_free++ = 0;
  return start;
}

void define_font(int k) {
  int32_t number = read_unsigned(k);
  if (find_binding(fonts.dvi_fonts, number)) {
    // A number keeps the binding of its first definition.
    skip_bytes(font_def_size_bytes);
    int32_t a = read_byte();
    int32_t l = read_byte();
    skip_bytes(a + l);
    return;
  }
  FontRef* ref = static_cast<FontRef*>(allocate(sizeof(FontRef)));
  ref->number = number;
  ref->font = nullptr;
  ref->next = fonts.dvi_fonts;
  fonts.dvi_fonts = ref;

  uint32_t checksum = static_cast<uint32_t>(read_quad());
  int32_t scaled_size = read_quad();
  int32_t design_size = read_quad();
  int32_t a = read_byte();
  int32_t l = read_byte();
  // The two strings go straight into the current block; its reserve past
  // the limit holds the terminators.
  if (a + l > string_pool.limit - string_pool.next_free) report("! out of string space");
  const char* area = read_pool_string(a);
  char* name = read_pool_string(l);

  FontRecord* font = find_font_record(name, area, scaled_size, checksum, nullptr);
  if (font)
    string_pool.next_free = name;  // the known record has its own name
  else
    font = create_font_record(name, area, checksum, scaled_size, design_size);
  ref->font = font;
  if (number >= 0 && number <= 255) fonts.dvi_font_table[number] = font;
}

FontRecord* lookup_font(int32_t k) {
  if (!dvi_reader.packet.pos) {
    if (k >= 0 && k <= 255) return fonts.dvi_font_table[k];
    FontRef* ref = find_binding(fonts.dvi_fonts, k);
    return ref ? ref->font : nullptr;
  }
  FontRef* ref = find_binding(dvi_reader.fonts_in_force, k);
  return ref ? ref->font : nullptr;
}

static void restore_frame(const VirtualFrame& f) {
  dvi_reader.packet = f.packet;
  dvi_reader.fonts_in_force = f.fonts_in_force;
  fonts.current_font = f.font;
}

void push_virtual() {
  DviReader& r = dvi_reader;
  if (r.virtual_depth + 1 >= virtual_stack_room) report("! virtual recursion stack overflow");
  r.virtual_stack[r.virtual_depth++] = {r.packet, r.fonts_in_force, fonts.current_font};
}

void pop_virtual() {
  DviReader& r = dvi_reader;
  if (r.virtual_depth == 0) return;
  restore_frame(r.virtual_stack[--r.virtual_depth]);
}

void leave_all_packets() {
  DviReader& r = dvi_reader;
  if (r.virtual_depth == 0) return;
  restore_frame(r.virtual_stack[0]);
  r.virtual_depth = 0;
}

void enter_packet(const uint8_t* packet) {
  int32_t length = (packet[0] << 8) | packet[1];
  dvi_reader.packet.pos = packet + 2;
  dvi_reader.packet.end = packet + 2 + length;
  dvi_reader.packet.ended = false;
}

bool left_out_virtual(const CharRecord& r) { return (r.flags & CHAR_LEFT_OUT) != 0; }

bool leave_out_expansion() {
  DviReader& r = dvi_reader;
  FontRecord* vf = r.virtual_stack[0].font;
  // Without CHAR_PRESENT the page interpreter passes it over as well.
  CharRecord& left_out = vf->chars[r.expanding_code];
  left_out.flags = static_cast<uint8_t>((left_out.flags & ~CHAR_PRESENT) | CHAR_LEFT_OUT);
  reportf("Virtual character %d of font %s sets more than %d characters and rules; it is left out",
          static_cast<int>(r.expanding_code), shown_text(vf->name).c_str(),
          static_cast<int>(virtual_expansion_limit));
  leave_all_packets();
  return true;
}

FontRecord* enter_virtual_char(const CharRecord& r) {
  FontRecord* vf = fonts.current_font;
  DviReader& d = dvi_reader;
  if (d.virtual_depth == 0) {
    d.expanding_code = static_cast<int32_t>(&r - vf->chars);
    d.expansion_left = virtual_expansion_limit;
  } else if (expansion_over_limit()) {
    return nullptr;
  }
  push_virtual();
  if (!r.packet) report("! a non-existent virtual character is being used; check vf/tfm files");
  enter_packet(r.packet);
  dvi_reader.fonts_in_force = vf->local_fonts;
  fonts.current_font = vf->local_fonts ? vf->local_fonts->font : nullptr;
  return fonts.current_font;
}

