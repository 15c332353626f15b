// The page interpreter. Small motions are rounded one by one and added to
// the pixel position, which the drift rule keeps within Maxdrift pixels of
// the exactly rounded DVI position; large motions reset it outright.
#include "dvi/interpret.h"

#include <climits>

#include "base/messages.h"
#include "base/settings.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "specials/colour.h"
#include "specials/em.h"
#include "specials/specials.h"
#include "fonts/records.h"
#include "fonts/tfm.h"
#include "output/document.h"
#include "output/primitives.h"

PageState page_state;

namespace {

// DVI quantities wrap as 32-bit values do in the file.
int32_t add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t clamp32(int64_t t) {
  if (t > 2147483647) return 2147483647;
  if (t < -2147483647 - 1) return -2147483647 - 1;
  return static_cast<int32_t>(t);
}

bool in_packet() { return dvi_reader.virtual_depth > 0; }

// Values inside a packet are in units of the virtual font's size.
int32_t packet_scaled(int32_t value) {
  if (!in_packet()) return value;
  const FontRecord* vf = dvi_reader.virtual_stack[dvi_reader.virtual_depth - 1].font;
  return scale_fix_word(value, vf->scaled_size);
}

// The pixel position is more than Maxdrift - 0.5 pixels from the exact
// one: pulled back to within Maxdrift of the rounded exact position. (The
// position is passed and returned by value, so that a caller keeping it in
// a register need not store it.)
int32_t corrected_drift(int32_t pixel, double exact, int16_t maxdrift) {
  int64_t t = round_pixels(exact);
  if (t - pixel > maxdrift) return clamp32(t - maxdrift);
  if (pixel - t > maxdrift) return clamp32(t + maxdrift);
  return pixel;
}

// How one axis turns DVI units into pixels and holds the drift rule.
struct AxisRule {
  double factor;    // pixels per DVI unit
  double within;    // the drift rule's `drift_within_h` or `drift_within_v`
  int16_t maxdrift;
};

inline AxisRule across_rule() {
  return {dvi_units.dvi_to_pixels, page_state.drift_within_h, settings.maxdrift_h};
}

inline AxisRule downward_rule() {
  return {dvi_units.dvi_to_pixels_v, page_state.drift_within_v, settings.maxdrift_v};
}

// Within Maxdrift - 0.5 of the exact position (`within`) the rounded
// position is within Maxdrift as well, and nothing changes: most
// characters end here.
[[gnu::always_inline]] inline void drift(int32_t& pixel, int32_t dvi, const AxisRule& rule) {
  double exact = dvi * rule.factor;
  double off = exact - pixel;
  if (off <= rule.within && off >= -rule.within) [[likely]]
    return;
  pixel = corrected_drift(pixel, exact, rule.maxdrift);
}

inline void drift_h() { drift(output.cur_h, page_state.h, across_rule()); }

// A move by d along one axis (scaled already inside a packet): a large
// move sets the pixel position from the DVI one, a small one adds its own
// rounded size and is held to the drift rule.
[[gnu::always_inline]] inline void move_along(int32_t& dvi, int32_t& pixel, int32_t d, bool large,
                                              const AxisRule& rule) {
  dvi = add(dvi, d);
  if (large) {
    pixel = round_pixels(dvi * rule.factor);
    return;
  }
  pixel = add(pixel, round_pixels(d * rule.factor));
  drift(pixel, dvi, rule);
}

// Large moves: across, a font's threshold to the right or six times it to
// the left; down, the page's threshold either way.
inline bool large_across(int32_t d, int32_t threshold) {
  return d >= threshold || d <= -6 * static_cast<int64_t>(threshold);
}

inline bool large_downward(int32_t d, int32_t threshold) {
  return d >= threshold || d <= -static_cast<int64_t>(threshold);
}

void follow_font_threshold() {
  page_state.h_threshold =
      fonts.current_font ? fonts.current_font->motion_threshold : page_state.v_threshold;
}

// Saves the position with the given horizontal values (a virtual character
// saves where it ends).
void push_page_position(int32_t cur_h, int32_t h) {
  PageState& s = page_state;
  DviRegisters saved = s;
  saved.h = h;
  push_position(s.positions, {cur_h, output.cur_v, saved});
}

void pop_page_position() {
  const PositionEntry& e = pop_position(page_state.positions);
  output.cur_h = e.cur_h;
  output.cur_v = e.cur_v;
  static_cast<DviRegisters&>(page_state) = e.dvi;
}

void move_across(int32_t d) {
  move_along(page_state.h, output.cur_h, d, large_across(d, page_state.h_threshold), across_rule());
}

void move_downward(int32_t d) {
  move_along(page_state.v, output.cur_v, d, large_downward(d, page_state.v_threshold),
             downward_rule());
}

void enter_virtual(const CharRecord& r, bool is_set) {
  PageState& s = page_state;
  push_page_position(is_set ? add(output.cur_h, r.pixel_width) : output.cur_h,
                     is_set ? add(s.h, r.tfm_width) : s.h);
  s.w = s.x = s.y = s.z = 0;
  enter_virtual_char(r);
  follow_font_threshold();
}

void leave_virtual() {
  pop_virtual();
  follow_font_threshold();
  PositionStack& stack = page_state.positions;
  if (stack.depth == 0) report("! More pops than pushes");
  // A pixel position within two pixels of the expected one is kept, so the
  // rounding inside the packet carries on.
  PositionEntry& top = stack.entries[stack.depth - 1];
  int64_t saved = top.cur_h;
  if (saved - 2 < output.cur_h && output.cur_h < saved + 2) top.cur_h = output.cur_h;
  pop_page_position();
}

// Inlined into the command loop, where most characters come from.
[[gnu::always_inline]] inline void do_char(int32_t code, bool is_set) {
  FontRecord* f = fonts.current_font;
  if (!f) [[unlikely]]
    report("! Bad DVI file: no font selected");
  const CharRecord& r = f->chars[code];
  if (r.flags & CHAR_PRESENT) [[likely]] {
    if (f->state == FONT_VIRTUAL) [[unlikely]] {
      enter_virtual(r, is_set);
      return;
    }
    typeset_char(f->section_font_number, r.pixel_width, code);
  }
  if (is_set) {
    page_state.h = add(page_state.h, r.tfm_width);
    output.cur_h = add(output.cur_h, r.pixel_width);
  }
  drift_h();
}

// What a character compares and changes of the output registers: where
// the current point is, the font last selected and the pending string's
// length.
struct PenState {
  int32_t last_h;
  int32_t last_v;
  int16_t last_font;
  int16_t pending_len;
};

// The page's state while plain_commands runs, held in locals: what the
// commands it does read and write.
struct PlainState {
  const uint8_t* next;  // the block, as dvi_input has it
  const uint8_t* limit;
  DviRegisters dvi;     // page_state's registers
  FontRecord* font;     // fonts.current_font
  int32_t h_threshold;  // page_state.h_threshold
  // The current font's characters when it is a font plain_commands sets
  // (not virtual), else null; its section font number.
  const CharRecord* chars;
  int16_t font_number;
  int32_t cur_h;        // output's
  int32_t cur_v;
  PenState pen;         // output's
};

void follow_plain_font(PlainState& p, FontRecord* f) {
  p.font = f;
  p.chars = f && f->state != FONT_VIRTUAL ? f->chars : nullptr;
  p.font_number = f ? f->section_font_number : 0;
}

PenState load_pen() {
  const OutputState& o = output;
  return {o.last_h, o.last_v, o.last_font, o.pending_len};
}

void store_output_registers(int32_t cur_h, int32_t cur_v, const PenState& pen) {
  OutputState& o = output;
  o.cur_h = cur_h;
  o.cur_v = cur_v;
  o.last_h = pen.last_h;
  o.last_v = pen.last_v;
  o.last_font = pen.last_font;
  o.pending_len = pen.pending_len;
}

PlainState load_plain_state() {
  PlainState p{};
  p.next = dvi_input.next;
  p.limit = dvi_input.limit;
  p.dvi = page_state;
  p.h_threshold = page_state.h_threshold;
  follow_plain_font(p, fonts.current_font);
  p.cur_h = output.cur_h;
  p.cur_v = output.cur_v;
  p.pen = load_pen();
  return p;
}

void store_plain_state(const PlainState& p) {
  dvi_input.next = p.next;
  static_cast<DviRegisters&>(page_state) = p.dvi;
  fonts.current_font = p.font;
  page_state.h_threshold = p.h_threshold;
  store_output_registers(p.cur_h, p.cur_v, p.pen);
}

// start_char on the registers held in locals.
[[gnu::always_inline]] inline void start_plain_char(PlainState& p) {
  PenState& pen = p.pen;
  if (int32_t dh = next_word_move(p.cur_h, pen.last_h, p.cur_v == pen.last_v,
                                  p.font_number == pen.last_font, pen.pending_len)) {
    // Only the string's length is read there (and the stream's state).
    output.pending_len = pen.pending_len;
    move_after_string(dh);
    pen.pending_len = output.pending_len;
    pen.last_h = p.cur_h;
    return;
  }
  store_output_registers(p.cur_h, p.cur_v, pen);
  start_char_anywhere(p.font_number);
  pen = load_pen();
}

// Enough of the block for any command plain_commands does (a move of four
// bytes) to be read as it stands.
constexpr long plain_command_room = 5;

// The distance of a move along one axis whose code c was just taken:
// right1..4 (down1..4) from `base` on with their own value, then w0..4
// (y0..4) and x0..4 (z0..4), which keep theirs in `first` and `second`.
// (Branches, not a reference chosen between the two: that would keep the
// caller's registers in memory.)
[[gnu::always_inline]] inline int32_t take_distance(const uint8_t*& at, int32_t c, int32_t base,
                                                    int32_t& first, int32_t& second) {
  if (c < base + 4) return take_signed(at, c - base + 1);
  if (c < base + 9) {
    if (c > base + 4) first = take_signed(at, c - (base + 4));
    return first;
  }
  if (c > base + 9) second = take_signed(at, c - (base + 9));
  return second;
}

// A move command (right, w, x, down, y, z in all their forms, codes 143 to
// 170) whose code was just taken, decoded from its code.
[[gnu::always_inline]] inline void plain_move(PlainState& p, int32_t c, const AxisRule& across,
                                              const AxisRule& downward) {
  static_assert(DVI_W0 == DVI_RIGHT1 + 4 && DVI_X0 == DVI_RIGHT1 + 9 && DVI_Y0 == DVI_DOWN1 + 4 &&
                DVI_Z0 == DVI_DOWN1 + 9);
  DviRegisters& r = p.dvi;
  if (c < DVI_DOWN1) {
    int32_t d = take_distance(p.next, c, DVI_RIGHT1, r.w, r.x);
    move_along(r.h, p.cur_h, d, large_across(d, p.h_threshold), across);
  } else {
    int32_t d = take_distance(p.next, c, DVI_DOWN1, r.y, r.z);
    move_along(r.v, p.cur_v, d, large_downward(d, page_state.v_threshold), downward);
  }
}

// A run of set_char_0 to set_char_127 in the current font (p.chars), the
// first of them taken already: typeset_char on the registers held in
// locals.
[[gnu::always_inline]] inline void plain_chars(PlainState& p, int32_t code, const AxisRule& across) {
  for (;;) {
    const CharRecord& r = p.chars[code];
    if (r.flags & CHAR_PRESENT) [[likely]] {
      PenState& pen = p.pen;
      if (p.cur_h != pen.last_h || p.cur_v != pen.last_v || p.font_number != pen.last_font)
          [[unlikely]]
        start_plain_char(p);
      pen.pending_len = append_string_code(pen.pending_len, code);
      pen.last_h = char_end(p.cur_h, r.pixel_width);
    }
    p.dvi.h = add(p.dvi.h, r.tfm_width);
    p.cur_h = add(p.cur_h, r.pixel_width);
    drift(p.cur_h, p.dvi.h, across);
    if (p.next >= p.limit || *p.next >= 128) return;
    code = *p.next++;
  }
}

// Commands outside packets that need nothing but the positions, the
// position stack and the current font: characters of a font that is not
// virtual, moves, push, pop, fnt_num and nop. They are most of a page, and are
// done here with that state in locals. Stops before the first command of
// another kind, or one that must be reported (no font, a stack it would
// overflow or underflow), or near the block's end, with the state written
// back: the general command loop does that one.
void plain_commands() {
  if (dvi_reader.packet.pos) return;
  PlainState p = load_plain_state();
  const AxisRule across = across_rule();
  const AxisRule downward = downward_rule();
  PositionStack& stack = page_state.positions;
  while (p.limit - p.next >= plain_command_room) {
    const int32_t c = *p.next;
    if (c < 128) [[likely]] {
      if (!p.chars) break;
      p.next++;
      plain_chars(p, c, across);
    } else if (c >= DVI_RIGHT1 && c < DVI_FNT_NUM_0) {
      p.next++;
      plain_move(p, c, across, downward);
    } else if (c >= DVI_FNT_NUM_0 && c < DVI_FNT1) {
      // Outside packets, what lookup_font gives for 0 to 63.
      FontRecord* f = fonts.dvi_font_table[c - DVI_FNT_NUM_0];
      if (!f) break;
      p.next++;
      follow_plain_font(p, f);
      p.h_threshold = f->motion_threshold;
    } else if (c == DVI_PUSH) {
      if (!position_stack_has_room(stack)) break;
      p.next++;
      push_position(stack, {p.cur_h, p.cur_v, p.dvi});
    } else if (c == DVI_POP) {
      if (stack.depth == 0) break;
      p.next++;
      const PositionEntry& e = pop_position(stack);
      p.cur_h = e.cur_h;
      p.cur_v = e.cur_v;
      p.dvi = e.dvi;
    } else if (c == DVI_NOP) {
      p.next++;
    } else {
      break;
    }
  }
  store_plain_state(p);
}

void do_rule(bool is_set) {
  int32_t a = packet_scaled(read_quad());
  int32_t b = packet_scaled(read_quad());
  int32_t width = 0;
  if (a > 0 && b > 0) {
    // Rounded up, except within a ten-millionth above a whole pixel.
    width = truncate_to_int32(b * dvi_units.dvi_to_pixels + 0.9999999);
    int32_t height = truncate_to_int32(a * dvi_units.dvi_to_pixels_v + 0.9999999);
    emit_rule(width, height);
  }
  if (!is_set) return;
  page_state.h = add(page_state.h, b);
  output.cur_h = add(output.cur_h, width);
  drift_h();
}

void select_font_number(int32_t k) {
  FontRecord* f = lookup_font(k);
  if (!f) report("! no font selected");
  fonts.current_font = f;
  page_state.h_threshold = f->motion_threshold;
}

void do_move(const DviCommand& command) {
  int32_t d = take_move(page_state, command);
  if (is_vertical(command.kind))
    move_down(d);
  else
    move_right(d);
}

void do_special(const DviCommand& command) {
  int32_t length = read_parameter(command);
  char* text = read_special_text(length, true);
  dospecial(text, length);
}

// One command of the page; false at the page's eop.
bool do_command(int32_t c) {
  const DviCommand& command = dvi_command(c);
  switch (command.kind) {
    case DviKind::set_char: do_char(read_parameter(command), true); break;
    case DviKind::put_char: do_char(read_parameter(command), false); break;
    case DviKind::set_rule: do_rule(true); break;
    case DviKind::put_rule: do_rule(false); break;
    case DviKind::nop: break;
    case DviKind::eop:
      if (!in_packet()) return false;
      leave_virtual();
      break;
    case DviKind::push: push_page_position(output.cur_h, page_state.h); break;
    case DviKind::pop: pop_page_position(); break;
    case DviKind::right:
    case DviKind::w:
    case DviKind::x:
    case DviKind::down:
    case DviKind::y:
    case DviKind::z: do_move(command); break;
    case DviKind::font: select_font_number(read_parameter(command)); break;
    case DviKind::special: do_special(command); break;
    // The definition was handled by the page scan.
    case DviKind::font_def: skip_command(command); break;
    default: report("! synch");
  }
  return true;
}

}  // namespace

void move_right(int32_t d) { move_across(packet_scaled(d)); }

void move_down(int32_t d) { move_downward(packet_scaled(d)); }

void reset_page_state() {
  PageState& s = page_state;
  double to_h = dvi_units.dvi_to_pixels;
  double to_v = dvi_units.dvi_to_pixels_v;
  s.v_threshold = truncate_to_int32(settings.vres * 0.025 / to_v);
  s.h_threshold = truncate_to_int32(settings.hres * 0.025 / to_h);
  s.w = s.x = s.y = s.z = 0;
  s.drift_within_h = settings.maxdrift_h - 0.5 - 1e-3;
  s.drift_within_v = settings.maxdrift_v - 0.5 - 1e-3;
  // The offsets are in scaled points, 4736286.72 to the inch.
  double units_per_inch = settings.hres / to_h;
  s.h = truncate_to_int32(units_per_inch * settings.offset_h / 4736286.72);
  s.v = truncate_to_int32(units_per_inch * settings.offset_v / 4736286.72);
  output.cur_h = round_pixels(s.h * to_h);
  output.cur_v = round_pixels(s.v * to_v);
  s.positions.depth = 0;
  reset_reader();
}

void interpret_page() {
  clear_em_points();
  begin_page(page_walk.page_count0);
  restore_page_colors(static_cast<int32_t>(dvi_file_position()), page_walk.page_count0, 1);
  reset_page_state();
  for (;;) {
    plain_commands();
    int32_t c = read_byte();
    if (c < 128)
      do_char(c, true);
    else if (!do_command(c))
      break;
  }
  end_page();
}
