// Byte readers for DVI commands. Bytes come from the DVI file, or, while a
// virtual character is being expanded, from that character's packet in
// memory (the packet window), so one command loop serves both.
#pragma once
#include <cstdint>
#include <cstdio>

#include "fonts/bytes.h"
#include "fonts/dvi_commands.h"

struct CharRecord;
struct FontRecord;
struct FontRef;

// One entry of the virtual stack: what was in force when a virtual
// character was entered.
struct VirtualFrame {
  ByteSource packet;
  FontRef* fonts_in_force;
  FontRecord* font;
};

// Room for 10 entries, at most 9 in use.
constexpr int16_t virtual_stack_room = 10;
// What one character of a virtual font may set, characters (virtual ones
// too) and rules counted through every level of nesting. Real virtual fonts
// set one to three; nesting of ten each on eight levels would set 10^8.
constexpr int32_t virtual_expansion_limit = 5000;

struct DviReader {
  // The packet window: its `pos` is set while a virtual character's
  // packet is read; null means the bytes come from the DVI file
  // (dvi_job.dvi_file). Its end reads as eop.
  ByteSource packet{.end_byte = DVI_EOP};
  // Font list in force inside a packet (the virtual font's local_fonts);
  // outside a packet the DVI file's own fonts are in force.
  FontRef* fonts_in_force = nullptr;
  VirtualFrame virtual_stack[virtual_stack_room];
  int16_t virtual_depth = 0;
  // The character entered from the page (its font is the bottom entry's)
  // and what it may still set.
  int32_t expanding_code = 0;
  int32_t expansion_left = 0;
};
extern DviReader dvi_reader;

// The DVI file is read a block at a time into memory of the reader's own;
// the readers take bytes from the block through a pointer, and positions in
// the file are worked out from where the block starts.
struct DviInput {
  FILE* file = nullptr;            // the file the block was read from
  const uint8_t* next = nullptr;   // next byte of the block to be read
  const uint8_t* limit = nullptr;  // the end of what the block holds
  long block_position = 0;         // position in the file of the block's first byte
};
extern DviInput dvi_input;

// Prepares `file` (the DVI file) for reading through the block; called when
// it is opened, before it is read. Reading starts where the file stands at
// the first read.
void buffer_dvi_file(FILE* file);
// Where the next byte of the DVI file is read from (at a page's start this
// identifies the page in every pass).
long dvi_file_position();
// Makes `position` the next byte read from the DVI file; a position the file
// refuses leaves the reading where it was. False when it was refused.
bool seek_dvi_file(long position);

// The block's next byte at the end of the block: the next block is read
// (fatal at the end of the file).
int32_t read_file_byte();

inline int32_t read_byte() {
  // The end of a packet reads as eop and stays there.
  if (dvi_reader.packet.pos) [[unlikely]]
    return dvi_reader.packet.byte();
  DviInput& in = dvi_input;
  if (in.next < in.limit) [[likely]]
    return *in.next++;
  return read_file_byte();
}

// True when `count` bytes can be taken from the block as they stand.
inline bool block_holds(int32_t count) {
  return !dvi_reader.packet.pos && dvi_input.limit - dvi_input.next >= count;
}

// A big-endian number of `count` bytes taken from the block (block_holds).
inline uint32_t take_block_bytes(int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; i++) value = (value << 8) | *dvi_input.next++;
  return value;
}

int32_t read_signed_byte();
int32_t read_pair();
int32_t read_signed_pair();
int32_t read_trio();
int32_t read_signed_trio();
int32_t read_quad();
void skip_bytes_slow(int32_t count);
inline void skip_bytes(int32_t count) {
  if (count >= 0 && block_holds(count)) [[likely]] {
    dvi_input.next += count;
    return;
  }
  skip_bytes_slow(count);
}
// The longest special read; a longer one is reported and passed over.
constexpr int64_t special_length_limit = int64_t{16} << 20;
// Reads a special of `length` bytes, terminated but not kept: into the
// string pool's free space, or a buffer of its own when it is longer than
// the pool's room. A special past special_length_limit (or of a length
// past 2^31) is passed over: the text is empty and `length` becomes 0;
// it is reported when `report_long` (the output pass) is set.
char* read_special_text(int32_t& length, bool report_long);
// Gives back the buffer of long specials (the run's reset).
void release_long_special();
// An unsigned big-endian number of 1..4 bytes (font numbers).
int32_t read_unsigned_slow(int bytes);
inline int32_t read_unsigned(int bytes) {
  if (block_holds(bytes)) [[likely]]
    return static_cast<int32_t>(take_block_bytes(bytes));
  return read_unsigned_slow(bytes);
}
// A signed big-endian number of 1..4 bytes at `at` in the block, which
// moves past them.
inline int32_t take_signed(const uint8_t*& at, int bytes) {
  // The first byte's sign extends through the value.
  uint32_t value = static_cast<uint32_t>(static_cast<int8_t>(*at++));
  for (int i = 1; i < bytes; i++) value = (value << 8) | *at++;
  return static_cast<int32_t>(value);
}
// A signed big-endian number of 1..4 bytes (moves).
int32_t read_signed_slow(int bytes);
inline int32_t read_signed(int bytes) {
  if (block_holds(bytes)) [[likely]]
    return take_signed(dvi_input.next, bytes);
  return read_signed_slow(bytes);
}
// The parameter of a command whose byte was just read, as the command table
// gives it: the implied code or number, else its bytes (for xxx the
// length, for fnt_def the font number).
inline int32_t read_parameter(const DviCommand& command) {
  if (command.bytes == 0) return command.implied;
  return command.is_signed ? read_signed(command.bytes) : read_unsigned(command.bytes);
}
// Passes over all of a command's parameters, a special's text and a font
// definition's names included.
void skip_command(const DviCommand& command);
// No packet window, no fonts in force, an empty virtual stack and no
// current font: the reading state at the start of a page.
void reset_reader();

// Next command byte that is not a no-op, special or font definition.
int32_t next_command();
// One font definition whose command byte was just read; k = number bytes.
void define_font(int k);

// The font of number k in the list in force: outside a packet the DVI
// table for 0..255, else the first binding in the list; null when none.
FontRecord* lookup_font(int32_t k);

// Virtual stack: push saves the window, the list in force and the current
// font (fatal at the 10th entry); pop restores them.
void push_virtual();
void pop_virtual();
// Makes the packet of a virtual character the window (2-byte length first).
void enter_packet(const uint8_t* packet);
// Enters the virtual character `r` of the current font: pushes the reading
// state, makes its packet the window (fatal when it has none) and the
// font's local fonts the list in force; the first of them becomes the
// current font (null when there is none), and is returned.
FontRecord* enter_virtual_char(const CharRecord& r);
// A scan stopped inside packets: back to the page's own reading state.
void leave_all_packets();
// The character being expanded sets more than virtual_expansion_limit: it is
// reported and left out (marked CHAR_LEFT_OUT without CHAR_PRESENT, so no
// pass expands it again), and the reading is back at the page's own state.
// Returns true.
bool leave_out_expansion();
// Inside a packet, one more character or rule set: true, with the
// character being expanded left out, once that passes the limit.
inline bool expansion_over_limit() {
  return dvi_reader.virtual_depth > 0 && --dvi_reader.expansion_left < 0 && leave_out_expansion();
}
// A virtual character left out by leave_out_expansion.
bool left_out_virtual(const CharRecord& r);
