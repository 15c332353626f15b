// The page interpreter: DVI commands of one page to PostScript, with the
// pixel position kept within Maxdrift of the exactly rounded DVI position.
#pragma once
#include <cstdint>

#include "base/convert.h"
#include "dvi/position.h"

// The DVI position and registers (h, v, w, x, y, z) of the page, beside
// the pixel position `output.cur_h`, `output.cur_v`.
struct PageState : DviRegisters {
  int32_t h_threshold = 0;          // small-move limits in DVI units
  int32_t v_threshold = 0;
  // How far, in pixels, the pixel position may be from the exact one before
  // the drift rule looks at it: Maxdrift - 0.5, less a margin far above the
  // rounding error of the difference.
  double drift_within_h = 0;
  double drift_within_v = 0;
  PositionStack positions;          // push/pop and virtual characters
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
