// The page interpreter: DVI commands of one page to PostScript, with the
// pixel position kept within Maxdrift of the exactly rounded DVI position.
#pragma once
#include <cstdint>

#include "dvi/convert.h"

struct PositionEntry {
  int32_t cur_h, cur_v, h, v, w, x, y, z;
};

// Room for 100 entries, at most 99 in use.
constexpr int16_t position_stack_room = 100;

struct PageState {
  int32_t h = 0, v = 0;             // DVI position
  int32_t w = 0, x = 0, y = 0, z = 0;
  int32_t h_threshold = 0;          // small-move limits in DVI units
  int32_t v_threshold = 0;
  PositionEntry stack[position_stack_room];
  int16_t depth = 0;
};
extern PageState page_state;

// Interprets one page from the command after its bop parameters to its eop.
void interpret_page();

// Page start without the page framing: thresholds, registers and the
// starting pixel position from the offsets.
void reset_page_state();
// The two motions and the drift rule (exposed for the sequencer's tests).
void move_right(int32_t d);
void move_down(int32_t d);
