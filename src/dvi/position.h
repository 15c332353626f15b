// The DVI position and its spacing registers, and the stack that push, pop
// and virtual characters save them on: shared by the passes that follow
// positions (the page interpreter, the bounding-box walk).
#pragma once
#include <cstdint>

struct DviCommand;

// h, v: the position in DVI units; w, x, y, z: the spacing registers.
struct DviRegisters {
  int32_t h = 0, v = 0;
  int32_t w = 0, x = 0, y = 0, z = 0;
};

// One saved position: the pixel position beside the DVI registers (passes
// that keep no pixel position leave it 0).
struct PositionEntry {
  int32_t cur_h, cur_v;
  DviRegisters dvi;
};

// Room for 100 entries, at most 99 in use.
constexpr int16_t position_stack_room = 100;

struct PositionStack {
  PositionEntry entries[position_stack_room];
  int16_t depth = 0;
};

// Fatal ("! Out of stack space") when the entry would be the 100th.
void push_position(PositionStack& stack, const PositionEntry& entry);
// Fatal ("! More pops than pushes") when the stack is empty.
const PositionEntry& pop_position(PositionStack& stack);

// A move command (right, w, x, down, y, z in all their forms) whose code
// was just read: reads its parameter, keeps it in the register the command
// names, and returns the distance to move (across, or down for
// `is_vertical` commands). Inside a virtual packet the value is the
// packet's own, unscaled.
int32_t take_move(DviRegisters& registers, const DviCommand& command);
