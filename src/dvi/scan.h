// Page scans before output: fonts are loaded on first need, characters
// marked and their download memory charged against the section budget.
#pragma once
#include <cstdint>

#include "fonts/dvi_commands.h"

struct FontRecord;
struct CharRecord;

// The answer of a page scan.
enum class PageFit : int8_t {
  starts_next_section = 0,  // it does not fit in the section that has pages
  fits = 1,
  too_complex = 2,          // alone in its section and still too big
};

PageFit scan_page();
// Reads through an unwanted page, keeping only its font definitions and
// specials.
void skip_page();
// Passes over, straight from the DVI file's block, the commands of an
// unwanted page that leave nothing behind (characters, rules, moves,
// push, pop, no-ops, font selections); stops before any other command, near
// the block's end, and at once inside a packet.
void pass_unkept_commands();

// The length, code byte included, of a command that only moves, pushes,
// pops, sets a rule or does nothing (`c` is its code: 132, 137, 138, 141
// to 170); 0 for any other command. Right and down take 1 to 4 parameter
// bytes, w, x, y and z 0 to 4, rules 8.
inline int32_t motion_command_length(uint32_t c) {
  if (c >= DVI_PUSH && c < DVI_FNT_NUM_0) {
    if (c < DVI_RIGHT1) return 1;
    if (c < DVI_W0) return static_cast<int32_t>(c - DVI_RIGHT1) + 2;
    if (c < DVI_X0) return static_cast<int32_t>(c - DVI_W0) + 1;
    if (c < DVI_DOWN1) return static_cast<int32_t>(c - DVI_X0) + 1;
    if (c < DVI_Y0) return static_cast<int32_t>(c - DVI_DOWN1) + 2;
    if (c < DVI_Z0) return static_cast<int32_t>(c - DVI_Y0) + 1;
    return static_cast<int32_t>(c - DVI_Z0) + 1;
  }
  if (c == DVI_SET_RULE || c == DVI_PUT_RULE) return 9;
  if (c == DVI_NOP) return 1;
  return 0;
}
