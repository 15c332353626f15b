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
// one: pulled back to within Maxdrift of the rounded exact position.
void correct_drift(int32_t& pixel, double exact, int16_t maxdrift) {
  int64_t t = round_pixels(exact);
  if (t - pixel > maxdrift)
    pixel = clamp32(t - maxdrift);
  else if (pixel - t > maxdrift)
    pixel = clamp32(t + maxdrift);
}

// Within Maxdrift - 0.5 of the exact position (`within`) the rounded
// position is within Maxdrift as well, and nothing changes: most
// characters end here.
inline void drift(int32_t& pixel, int32_t dvi, double factor, double within, int16_t maxdrift) {
  double exact = dvi * factor;
  double off = exact - pixel;
  if (off <= within && off >= -within) [[likely]]
    return;
  correct_drift(pixel, exact, maxdrift);
}

inline void drift_h() {
  drift(output.cur_h, page_state.h, dvi_units.dvi_to_pixels, page_state.drift_within_h,
        settings.maxdrift_h);
}

inline void drift_v() {
  drift(output.cur_v, page_state.v, dvi_units.dvi_to_pixels_v, page_state.drift_within_v,
        settings.maxdrift_v);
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

// A horizontal move by d (scaled already inside a packet): a large move
// sets the pixel position from the DVI one, a small one adds its own
// rounded size and is held to the drift rule.
inline void move_across(int32_t d) {
  PageState& s = page_state;
  s.h = add(s.h, d);
  if (d >= s.h_threshold || d <= -6 * static_cast<int64_t>(s.h_threshold)) {
    output.cur_h = round_pixels(s.h * dvi_units.dvi_to_pixels);
    return;
  }
  output.cur_h = add(output.cur_h, round_pixels(d * dvi_units.dvi_to_pixels));
  drift_h();
}

inline void move_downward(int32_t d) {
  PageState& s = page_state;
  s.v = add(s.v, d);
  if (d >= s.v_threshold || d <= -static_cast<int64_t>(s.v_threshold)) {
    output.cur_v = round_pixels(s.v * dvi_units.dvi_to_pixels_v);
    return;
  }
  output.cur_v = add(output.cur_v, round_pixels(d * dvi_units.dvi_to_pixels_v));
  drift_v();
}

// A move command outside packets (right, w, x, down, y, z in all their
// forms, codes 143 to 170), decoded from its code and done here: moves are
// most of a page's commands after characters.
inline void plain_move(int32_t c) {
  PageState& s = page_state;
  if (c < DVI_W0) {
    move_across(read_signed(c - DVI_RIGHT1 + 1));
  } else if (c < DVI_X0) {
    if (c > DVI_W0) s.w = read_signed(c - DVI_W0);
    move_across(s.w);
  } else if (c < DVI_DOWN1) {
    if (c > DVI_X0) s.x = read_signed(c - DVI_X0);
    move_across(s.x);
  } else if (c < DVI_Y0) {
    move_downward(read_signed(c - DVI_DOWN1 + 1));
  } else if (c < DVI_Z0) {
    if (c > DVI_Y0) s.y = read_signed(c - DVI_Y0);
    move_downward(s.y);
  } else {
    if (c > DVI_Z0) s.z = read_signed(c - DVI_Z0);
    move_downward(s.z);
  }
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

// A run of set_char commands in a font that is not virtual, outside
// packets: the bytes come straight from the block, and the pixel and DVI
// positions stay in registers from one character to the next (written back
// before anything that reads them).
void set_char_run(FontRecord* f, int32_t code) {
  OutputState& o = output;
  const int16_t font_number = f->section_font_number;
  const double factor = dvi_units.dvi_to_pixels;
  const double within = page_state.drift_within_h;
  int32_t cur_h = o.cur_h;
  int32_t h = page_state.h;
  const uint8_t* next = dvi_input.next;
  const uint8_t* const limit = dvi_input.limit;
  for (;;) {
    const CharRecord& r = f->chars[code];
    if (r.flags & CHAR_PRESENT) [[likely]] {
      if (cur_h != o.last_h || o.cur_v != o.last_v || font_number != o.last_font) [[unlikely]] {
        o.cur_h = cur_h;
        start_char(font_number);
      }
      add_string_code(code);
      int64_t end = static_cast<int64_t>(cur_h) + r.pixel_width;
      o.last_h = static_cast<int32_t>(end > INT32_MAX ? INT32_MAX : end < INT32_MIN ? INT32_MIN : end);
    }
    h = add(h, r.tfm_width);
    cur_h = add(cur_h, r.pixel_width);
    double exact = h * factor;
    double off = exact - cur_h;
    if (!(off <= within && off >= -within)) [[unlikely]]
      correct_drift(cur_h, exact, settings.maxdrift_h);
    if (next >= limit || *next >= 128) break;
    code = *next++;
  }
  o.cur_h = cur_h;
  page_state.h = h;
  dvi_input.next = next;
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
    int32_t c = read_byte();
    // Characters are most of a page: set_char_0 to set_char_127 go
    // straight to the character.
    if (c < 128) [[likely]] {
      FontRecord* f = fonts.current_font;
      if (f && f->state != FONT_VIRTUAL && !dvi_reader.packet.pos) [[likely]]
        set_char_run(f, c);
      else
        do_char(c, true);
    } else if (c >= DVI_RIGHT1 && c < DVI_FNT_NUM_0 && !dvi_reader.packet.pos) [[likely]] {
      plain_move(c);
    } else if (!do_command(c))
      break;
  }
  end_page();
}
