// The page interpreter. Small motions are rounded one by one and added to
// the pixel position, which the drift rule keeps within Maxdrift pixels of
// the exactly rounded DVI position; large motions reset it outright.
#include "dvi/interpret.h"

#include "base/messages.h"
#include "base/settings.h"
#include "dvi/reader.h"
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

void drift(int32_t& pixel, int32_t dvi, double factor, int16_t maxdrift) {
  int64_t t = round_pixels(dvi * factor);
  if (t - pixel > maxdrift)
    pixel = clamp32(t - maxdrift);
  else if (pixel - t > maxdrift)
    pixel = clamp32(t + maxdrift);
}

void drift_h() {
  drift(output.cur_h, page_state.h, dvi_units.dvi_to_pixels, settings.maxdrift_h);
}

void drift_v() {
  drift(output.cur_v, page_state.v, dvi_units.dvi_to_pixels_v, settings.maxdrift_v);
}

void follow_font_threshold() {
  page_state.h_threshold =
      fonts.current_font ? fonts.current_font->motion_threshold : page_state.v_threshold;
}

void push_position(int32_t cur_h, int32_t h) {
  PageState& s = page_state;
  if (s.depth + 1 >= position_stack_room) report("! Out of stack space");
  s.stack[s.depth++] = {cur_h, output.cur_v, h, s.v, s.w, s.x, s.y, s.z};
}

void pop_position() {
  PageState& s = page_state;
  if (s.depth == 0) report("! More pops than pushes");
  const PositionEntry& e = s.stack[--s.depth];
  output.cur_h = e.cur_h;
  output.cur_v = e.cur_v;
  s.h = e.h;
  s.v = e.v;
  s.w = e.w;
  s.x = e.x;
  s.y = e.y;
  s.z = e.z;
}

void enter_virtual_char(const CharRecord& r, bool is_set) {
  PageState& s = page_state;
  FontRecord* vf = fonts.current_font;
  push_position(is_set ? add(output.cur_h, r.pixel_width) : output.cur_h,
                is_set ? add(s.h, r.tfm_width) : s.h);
  s.w = s.x = s.y = s.z = 0;
  push_virtual();
  if (!r.packet) report("! a non-existent virtual character is being used; check vf/tfm files");
  enter_packet(r.packet);
  dvi_reader.fonts_in_force = vf->local_fonts;
  fonts.current_font = vf->local_fonts ? vf->local_fonts->font : nullptr;
  follow_font_threshold();
}

void leave_virtual_char() {
  pop_virtual();
  follow_font_threshold();
  PageState& s = page_state;
  if (s.depth == 0) report("! More pops than pushes");
  // A pixel position within two pixels of the expected one is kept, so the
  // rounding inside the packet carries on.
  PositionEntry& top = s.stack[s.depth - 1];
  int64_t saved = top.cur_h;
  if (saved - 2 < output.cur_h && output.cur_h < saved + 2) top.cur_h = output.cur_h;
  pop_position();
}

void do_char(int32_t code, bool is_set) {
  FontRecord* f = fonts.current_font;
  if (!f) report("! Bad DVI file: no font selected");
  const CharRecord& r = f->chars[code];
  if (r.flags & CHAR_PRESENT) {
    if (f->state == FONT_VIRTUAL) {
      enter_virtual_char(r, is_set);
      return;
    }
    typeset_char(r, code);
  }
  if (is_set) {
    page_state.h = add(page_state.h, r.tfm_width);
    output.cur_h = add(output.cur_h, r.pixel_width);
  }
  drift_h();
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

// Parameter bytes of a move of the family starting at `base` (its 1-byte form).
int bytes_of(int32_t c, int32_t base) { return c - base + 1; }

// Handles codes 143..170; returns false for any other code.
bool do_move(int32_t c) {
  PageState& s = page_state;
  if (c >= 143 && c <= 146) move_right(read_signed(bytes_of(c, 143)));
  else if (c == 147) move_right(s.w);
  else if (c >= 148 && c <= 151) move_right(s.w = read_signed(bytes_of(c, 148)));
  else if (c == 152) move_right(s.x);
  else if (c >= 153 && c <= 156) move_right(s.x = read_signed(bytes_of(c, 153)));
  else if (c >= 157 && c <= 160) move_down(read_signed(bytes_of(c, 157)));
  else if (c == 161) move_down(s.y);
  else if (c >= 162 && c <= 165) move_down(s.y = read_signed(bytes_of(c, 162)));
  else if (c == 166) move_down(s.z);
  else if (c >= 167 && c <= 170) move_down(s.z = read_signed(bytes_of(c, 167)));
  else return false;
  return true;
}

void pass_font_def(int32_t c) {
  skip_bytes(c - 230);  // number, checksum and the two sizes
  int32_t a = read_byte();
  int32_t l = read_byte();
  skip_bytes(a + l);
}

}  // namespace

void move_right(int32_t d) {
  d = packet_scaled(d);
  PageState& s = page_state;
  s.h = add(s.h, d);
  if (d >= s.h_threshold || d <= -6 * static_cast<int64_t>(s.h_threshold)) {
    output.cur_h = round_pixels(s.h * dvi_units.dvi_to_pixels);
    return;
  }
  output.cur_h = add(output.cur_h, round_pixels(d * dvi_units.dvi_to_pixels));
  drift_h();
}

void move_down(int32_t d) {
  d = packet_scaled(d);
  PageState& s = page_state;
  s.v = add(s.v, d);
  if (d >= s.v_threshold || d <= -static_cast<int64_t>(s.v_threshold)) {
    output.cur_v = round_pixels(s.v * dvi_units.dvi_to_pixels_v);
    return;
  }
  output.cur_v = add(output.cur_v, round_pixels(d * dvi_units.dvi_to_pixels_v));
  drift_v();
}

void reset_page_state() {
  PageState& s = page_state;
  double to_h = dvi_units.dvi_to_pixels;
  double to_v = dvi_units.dvi_to_pixels_v;
  s.v_threshold = truncate_to_int32(settings.vres * 0.025 / to_v);
  s.h_threshold = truncate_to_int32(settings.hres * 0.025 / to_h);
  s.w = s.x = s.y = s.z = 0;
  // The offsets are in scaled points, 4736286.72 to the inch.
  double units_per_inch = settings.hres / to_h;
  s.h = truncate_to_int32(units_per_inch * settings.offset_h / 4736286.72);
  s.v = truncate_to_int32(units_per_inch * settings.offset_v / 4736286.72);
  output.cur_h = round_pixels(s.h * to_h);
  output.cur_v = round_pixels(s.v * to_v);
  s.depth = 0;
  fonts.current_font = nullptr;
  dvi_reader.packet_pos = dvi_reader.packet_end = nullptr;
  dvi_reader.fonts_in_force = nullptr;
  dvi_reader.virtual_depth = 0;
}

void interpret_page() {
  clear_em_points();
  begin_page();
  restore_page_colors(1);
  reset_page_state();
  for (;;) {
    int32_t c = read_byte();
    if (c < DVI_SET1) {
      do_char(c, true);
    } else if (c == DVI_SET1 || c == DVI_PUT1) {
      do_char(read_byte(), c == DVI_SET1);
    } else if (c == DVI_SET_RULE || c == DVI_PUT_RULE) {
      do_rule(c == DVI_SET_RULE);
    } else if (c == DVI_NOP) {
    } else if (c == DVI_EOP) {
      if (!in_packet()) break;
      leave_virtual_char();
    } else if (c == DVI_PUSH) {
      push_position(output.cur_h, page_state.h);
    } else if (c == DVI_POP) {
      pop_position();
    } else if (do_move(c)) {
    } else if (c >= DVI_FNT_NUM_0 && c < DVI_FNT1) {
      select_font_number(c - DVI_FNT_NUM_0);
    } else if (c >= DVI_FNT1 && c < DVI_FNT1 + 4) {
      select_font_number(read_unsigned(c - DVI_FNT1 + 1));
    } else if (c >= DVI_XXX1 && c < DVI_XXX1 + 4) {
      {
        int32_t length = read_special_length(c - DVI_XXX1 + 1);
        dospecial(read_special_text(length, "dospecial"), length);
      }
    } else if (c >= DVI_FNT_DEF1 && c < DVI_FNT_DEF1 + 4) {
      pass_font_def(c);
    } else {
      report("! synch");
    }
  }
  end_page();
}
