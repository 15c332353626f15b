// The DVI command set: what each of the 256 command bytes is and how many
// parameter bytes follow it. Every pass over DVI commands (the page scans,
// the page interpreter, the reader between pages) decodes through this one
// table; virtual fonts hold packets of the same commands.
#pragma once
#include <array>
#include <cstdint>

// Command codes used by name.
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
  DVI_RIGHT1 = 143,
  DVI_W0 = 147,
  DVI_X0 = 152,
  DVI_DOWN1 = 157,
  DVI_Y0 = 161,
  DVI_Z0 = 166,
  DVI_FNT_NUM_0 = 171,
  DVI_FNT1 = 235,
  DVI_XXX1 = 239,
  DVI_FNT_DEF1 = 243,
  DVI_PRE = 247,
  DVI_POST = 248,
  DVI_POST_POST = 249,
};

enum class DviKind : uint8_t {
  set_char,   // set_char_0..127 (code implied), set1
  put_char,   // put1
  wide_char,  // set2..set4, put2..put4: codes beyond a font's 256
  set_rule,
  put_rule,
  nop,
  bop,
  eop,
  push,
  pop,
  right,      // right1..4
  w,          // w0 (no parameter), w1..4
  x,
  down,
  y,
  z,
  font,       // fnt_num_0..63 (number implied), fnt1..4
  special,    // xxx1..4: the parameter is the text's length
  font_def,   // fnt_def1..4: the parameter is the font number
  pre,
  post,
  post_post,
  undefined,  // 250..255
};

struct DviCommand {
  DviKind kind;
  uint8_t bytes;    // parameter bytes (for xxx and fnt_def: of the first parameter)
  bool is_signed;   // the parameter is a signed number
  uint8_t implied;  // the code of set_char_n, the number of fnt_num_n
};

// Layout of the bop parameters: ten counts, then the previous bop's position.
constexpr int32_t bop_count_bytes = 40;
constexpr int32_t bop_parameter_bytes = 44;
// After \count0 has been read: the other nine counts and the pointer.
constexpr int32_t bop_bytes_after_count0 = bop_parameter_bytes - 4;
// After \count0 has been read: the other nine counts, up to the pointer.
constexpr int32_t bop_counts_after_count0 = bop_count_bytes - 4;
// Parameters of a font definition after its number: checksum, scaled size,
// design size; then the area and name lengths (one byte each) and the names.
constexpr int32_t font_def_size_bytes = 12;
// Layout of the postamble after its command byte: p[4] num[4] den[4] mag[4]
// l[4] u[4] s[2] t[2]; post_post: q[4] i[1], then four or more 223s.
constexpr int32_t post_final_bop = 0;
constexpr int32_t post_num = 4;
constexpr int32_t post_den = 8;
constexpr int32_t post_mag = 12;
constexpr int32_t post_max_height = 16;
constexpr int32_t post_max_width = 20;
constexpr int32_t post_max_stack = 24;
constexpr int32_t post_total_pages = 26;
constexpr int32_t post_parameter_bytes = 28;
constexpr int32_t post_post_parameter_bytes = 5;
// The preamble's fixed part: i[1] num[4] den[4] mag[4] k[1].
constexpr int32_t pre_parameter_bytes = 14;

namespace dvi_detail {

constexpr void set_family(std::array<DviCommand, 256>& t, int first, int count, DviKind kind,
                          bool is_signed, int first_bytes) {
  for (int i = 0; i < count; i++)
    t[first + i] = {kind, static_cast<uint8_t>(first_bytes + i), is_signed, 0};
}

constexpr std::array<DviCommand, 256> make_table() {
  std::array<DviCommand, 256> t{};
  for (int c = 0; c < 128; c++) t[c] = {DviKind::set_char, 0, false, static_cast<uint8_t>(c)};
  t[128] = {DviKind::set_char, 1, false, 0};
  set_family(t, 129, 3, DviKind::wide_char, false, 2);
  t[132] = {DviKind::set_rule, 8, false, 0};
  t[133] = {DviKind::put_char, 1, false, 0};
  set_family(t, 134, 3, DviKind::wide_char, false, 2);
  t[137] = {DviKind::put_rule, 8, false, 0};
  t[138] = {DviKind::nop, 0, false, 0};
  t[139] = {DviKind::bop, bop_parameter_bytes, false, 0};
  t[140] = {DviKind::eop, 0, false, 0};
  t[141] = {DviKind::push, 0, false, 0};
  t[142] = {DviKind::pop, 0, false, 0};
  set_family(t, 143, 4, DviKind::right, true, 1);
  set_family(t, 147, 5, DviKind::w, true, 0);
  set_family(t, 152, 5, DviKind::x, true, 0);
  set_family(t, 157, 4, DviKind::down, true, 1);
  set_family(t, 161, 5, DviKind::y, true, 0);
  set_family(t, 166, 5, DviKind::z, true, 0);
  for (int k = 0; k < 64; k++) t[171 + k] = {DviKind::font, 0, false, static_cast<uint8_t>(k)};
  set_family(t, 235, 4, DviKind::font, false, 1);
  set_family(t, 239, 4, DviKind::special, false, 1);
  t[242].is_signed = true;  // xxx4's length is a signed quad
  set_family(t, 243, 4, DviKind::font_def, false, 1);
  t[247] = {DviKind::pre, pre_parameter_bytes, false, 0};
  t[248] = {DviKind::post, post_parameter_bytes, false, 0};
  t[249] = {DviKind::post_post, post_post_parameter_bytes, false, 0};
  for (int c = 250; c < 256; c++) t[c] = {DviKind::undefined, 0, false, 0};
  return t;
}

}  // namespace dvi_detail

inline constexpr std::array<DviCommand, 256> dvi_commands = dvi_detail::make_table();

inline const DviCommand& dvi_command(int32_t code) {
  return dvi_commands[static_cast<uint8_t>(code)];
}

// Commands that cannot stand inside a page (or a virtual character).
constexpr bool outside_page(DviKind kind) {
  return kind == DviKind::wide_char || kind == DviKind::bop || kind == DviKind::pre ||
         kind == DviKind::post || kind == DviKind::post_post || kind == DviKind::undefined;
}

// The moves that go down the page rather than across it.
constexpr bool is_vertical(DviKind kind) {
  return kind == DviKind::down || kind == DviKind::y || kind == DviKind::z;
}
