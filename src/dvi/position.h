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

// The stack can take one more entry.
inline bool position_stack_has_room(const PositionStack& stack) {
  return stack.depth + 1 < position_stack_room;
}

// The fatal messages of push_position and pop_position.
[[noreturn]] void report_stack_overflow();
[[noreturn]] void report_stack_underflow();

// Fatal ("! Out of stack space") when the entry would be the 100th.
inline void push_position(PositionStack& stack, const PositionEntry& entry) {
  if (!position_stack_has_room(stack)) [[unlikely]]
    report_stack_overflow();
  stack.entries[stack.depth++] = entry;
}

// Fatal ("! More pops than pushes") when the stack is empty.
inline const PositionEntry& pop_position(PositionStack& stack) {
  if (stack.depth == 0) [[unlikely]]
    report_stack_underflow();
  return stack.entries[--stack.depth];
}

// A move command (right, w, x, down, y, z in all their forms) whose code
// was just read: reads its parameter, keeps it in the register the command
// names, and returns the distance to move (across, or down for
// `is_vertical` commands). Inside a virtual packet the value is the
// packet's own, unscaled.
int32_t take_move(DviRegisters& registers, const DviCommand& command);
