// Byte readers for DVI commands. Bytes come from the DVI file, or, while a
// virtual character is being expanded, from that character's packet in
// memory (the packet window), so one command loop serves both.
#pragma once
#include <cstdint>

struct FontRecord;
struct FontRef;

// DVI command codes used by name.
enum DviCode : int32_t {
  DVI_SET1 = 128,
  DVI_SET_RULE = 132,
  DVI_PUT1 = 133,
  DVI_PUT_RULE = 137,
  DVI_NOP = 138,
  DVI_BOP = 139,
  DVI_EOP = 140,
  DVI_PUSH = 141,
  DVI_POP = 142,
  DVI_FNT_NUM_0 = 171,
  DVI_FNT1 = 235,
  DVI_XXX1 = 239,
  DVI_FNT_DEF1 = 243,
  DVI_PRE = 247,
  DVI_POST = 248,
};

// One entry of the virtual stack: what was in force when a virtual
// character was entered.
struct VirtualFrame {
  const uint8_t* packet_pos;
  const uint8_t* packet_end;
  FontRef* fonts_in_force;
  FontRecord* font;
};

// Room for 10 entries, at most 9 in use.
constexpr int16_t virtual_stack_room = 10;

struct DviReader {
  // The packet window: set while a virtual character's packet is read;
  // null means the bytes come from the DVI file (run.dvi_file).
  const uint8_t* packet_pos = nullptr;
  const uint8_t* packet_end = nullptr;
  // Font list in force inside a packet (the virtual font's local_fonts);
  // outside a packet the DVI file's own fonts are in force.
  FontRef* fonts_in_force = nullptr;
  VirtualFrame virtual_stack[virtual_stack_room];
  int16_t virtual_depth = 0;
};
extern DviReader dvi_reader;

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
// Length of a special: read_byte, read_pair, read_trio or read_quad for
// xxx1..xxx4 (k = 1..4).
int32_t read_special_length(int k);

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
