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
};
extern DviReader dvi_reader;

// Gives the DVI file a large stream buffer; called once, before it is read.
void buffer_dvi_file(FILE* file);

int32_t read_byte();
int32_t read_signed_byte();
int32_t read_pair();
int32_t read_signed_pair();
int32_t read_trio();
int32_t read_signed_trio();
int32_t read_quad();
void skip_bytes(int32_t count);
// Reads a special of `length` bytes into the string pool's free space,
// terminated but not kept; `pass` names the pass in the overflow message.
char* read_special_text(int32_t length, const char* pass);
// An unsigned big-endian number of 1..4 bytes (font numbers).
int32_t read_unsigned(int bytes);
// A signed big-endian number of 1..4 bytes (moves).
int32_t read_signed(int bytes);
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
// Where the next byte of the DVI file is read from (at a page's start this
// identifies the page in every pass).
int32_t dvi_file_position();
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
// state, makes its packet the window (fatal with `missing` when it has
// none) and the font's local fonts the list in force; the first of them
// becomes the current font (null when there is none), and is returned.
FontRecord* enter_virtual_char(const CharRecord& r, const char* missing);
// A scan stopped inside packets: back to the page's own reading state.
void leave_all_packets();
