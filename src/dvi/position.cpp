// The DVI registers and the position stack.
#include "dvi/position.h"

#include "base/messages.h"
#include "dvi/reader.h"
#include "fonts/dvi_commands.h"

void report_stack_overflow() { fatal("! Out of stack space"); }

void report_stack_underflow() { fatal("! More pops than pushes"); }

// The register a move family keeps its value in; right and down keep none.
static int32_t* move_register(DviRegisters& r, DviKind kind) {
  switch (kind) {
    case DviKind::w: return &r.w;
    case DviKind::x: return &r.x;
    case DviKind::y: return &r.y;
    case DviKind::z: return &r.z;
    default: return nullptr;
  }
}

int32_t take_move(DviRegisters& registers, const DviCommand& command) {
  int32_t* kept = move_register(registers, command.kind);
  if (!kept) return read_parameter(command);
  // w0, x0, y0, z0 move by the register as it stands.
  if (command.bytes > 0) *kept = read_parameter(command);
  return *kept;
}
