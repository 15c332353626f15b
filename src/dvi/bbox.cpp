// EPSF bounding box (see bbox.h).
#include "dvi/bbox.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "base/messages.h"
#include "base/settings.h"
#include "driver/run.h"
#include "dvi/convert.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "fonts/bytes.h"
#include "fonts/records.h"
#include "fonts/tfm.h"

ExtentWalk extent_walk;

namespace {

constexpr int32_t entries = 256;

// The tables made so far, by DVI font number.
std::map<int32_t, ExtentEntry*> extent_tables;

// DVI positions wrap like the 32-bit registers of the format.
int32_t advance(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t clamp32(int64_t x) {
  if (x > INT32_MAX) return INT32_MAX;
  if (x < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(x);
}

void widen(int64_t h0, int64_t h1, int64_t v0, int64_t v1) {
  ExtentWalk& w = extent_walk;
  if (clamp32(h0) < w.min_h) w.min_h = clamp32(h0);
  if (clamp32(h1) > w.max_h) w.max_h = clamp32(h1);
  if (clamp32(v0) < w.min_v) w.min_v = clamp32(v0);
  if (clamp32(v1) > w.max_v) w.max_v = clamp32(v1);
}

void walk_char(int32_t code, bool move) {
  ExtentWalk& w = extent_walk;
  // The page scan has already refused a character with no font selected.
  if (w.font == nullptr || code < 0 || code >= entries) return;
  const ExtentEntry& e = w.metrics[code];
  int64_t h = w.regs.h, v = w.regs.v;
  // The depth is stored negated (so that the slant moves the left edge
  // outwards); the character reaches down to v plus the depth itself.
  widen(h + e.left, h + e.right, v - e.height, v - e.depth);
  if (move) w.regs.h = advance(w.regs.h, w.font->chars[code].tfm_width);
}

void walk_rule(bool move) {
  ExtentWalk& w = extent_walk;
  int32_t a = read_quad();
  int32_t b = read_quad();
  if (a > 0 && b > 0) {
    int64_t h = w.regs.h, v = w.regs.v;
    widen(h, h + b, v - a, v);
  }
  if (move) w.regs.h = advance(w.regs.h, b);
}

void select_font(int32_t n) {
  extent_walk.font = lookup_font(n);
  extent_walk.metrics = extent_walk.font != nullptr ? load_extent_metrics(n) : nullptr;
}

void push_registers() {
  ExtentWalk& w = extent_walk;
  if (w.depth >= extent_stack_room) report("! Out of stack space");
  w.stack[w.depth++] = w.regs;
}

void pop_registers() {
  ExtentWalk& w = extent_walk;
  if (w.depth == 0) report("! More pops than pushes");
  w.regs = w.stack[--w.depth];
}

// right, w, x, down, y, z: codes 143 to 170.
void walk_move(int32_t c) {
  ExtentRegisters& r = extent_walk.regs;
  if (c <= 146) {
    r.h = advance(r.h, read_signed(c - 142));
  } else if (c <= 156) {
    int32_t& reg = c <= 151 ? r.w : r.x;
    int k = c <= 151 ? c - 147 : c - 152;
    if (k > 0) reg = read_signed(k);
    r.h = advance(r.h, reg);
  } else if (c <= 160) {
    r.v = advance(r.v, read_signed(c - 156));
  } else {
    int32_t& reg = c <= 165 ? r.y : r.z;
    int k = c <= 165 ? c - 161 : c - 166;
    if (k > 0) reg = read_signed(k);
    r.v = advance(r.v, reg);
  }
}

void pass_font_definition(int k) {
  skip_bytes(k + 12);
  int32_t a = read_byte();
  int32_t l = read_byte();
  skip_bytes(a + l);
}

// The TFM tables behind one extent table, read as the TFM loader opens the
// file; a file that ends early or overruns the tables is refused.
struct TfmExtents {
  int32_t heights[256] = {};
  int32_t depths[256] = {};
  uint8_t info[256][2] = {};  // width index and height/depth index byte
  bool present[256] = {};
  int32_t slant = 0;
};

void refuse(const FontRecord* font, const char* why) {
  reportf("! Bad TFM file %s.tfm: %s", font->name, why);
}

void read_tfm_extents(ByteSource& in, const FontRecord* font, TfmExtents& t) {
  in.pair();  // lf
  int32_t lh = in.pair(), bc = in.pair(), ec = in.pair();
  int32_t nw = in.pair(), nh = in.pair(), nd = in.pair(), ni = in.pair();
  int32_t nl = in.pair(), nk = in.pair(), ne = in.pair(), np = in.pair();
  if (in.ended) refuse(font, "unexpected eof");
  if (ec > 255 || nh > 256 || nd > 256) refuse(font, "tables past 256 entries");
  uint32_t checksum = static_cast<uint32_t>(in.quad());
  if (checksum != 0 && font->checksum != 0 && checksum != font->checksum)
    reportf("Checksum mismatch in %s", font->name);
  in.skip(4 * static_cast<int64_t>(lh - 1));
  for (int32_t c = bc; c <= ec; c++) {
    t.info[c][0] = static_cast<uint8_t>(in.byte());
    t.info[c][1] = static_cast<uint8_t>(in.byte());
    in.skip(2);
    t.present[c] = true;
  }
  in.skip(4 * static_cast<int64_t>(nw));
  for (int32_t j = 0; j < nh; j++) t.heights[j] = scale_fix_word(in.quad(), font->scaled_size);
  for (int32_t j = 0; j < nd; j++) t.depths[j] = scale_fix_word(in.quad(), font->scaled_size);
  in.skip(4 * (static_cast<int64_t>(ni) + nl + nk + ne));
  if (np > 0) t.slant = in.quad();
  if (in.ended) refuse(font, "unexpected eof");
}

void fill_extents(ExtentEntry* table, const FontRecord* font, const TfmExtents& t) {
  for (int32_t c = 0; c < entries; c++) {
    ExtentEntry& e = table[c];
    e = {0, 0, 0, 0};
    if (!t.present[c]) continue;
    e.depth = -t.depths[t.info[c][1] & 15];
    e.height = t.heights[t.info[c][1] >> 4];
    e.right = font->chars[c].tfm_width;
    if (t.slant != 0) {
      e.left += scale_fix_word(e.depth, t.slant);
      e.right += scale_fix_word(e.height, t.slant);
    }
  }
}

double page_height_points() {
  if (settings.paper_height <= 0) return 792.0;
  // The paper given to @start; letter's 11 inches stay exactly 792.
  double points = settings.paper_height * 72.0 / 4736286.72;
  double whole = std::floor(points + 0.5);
  return std::fabs(points - whole) < 0.01 ? whole : points;
}

}  // namespace

const ExtentEntry* load_extent_metrics(int32_t n) {
  auto known = extent_tables.find(n);
  if (known != extent_tables.end()) return known->second;
  FontRecord* font = lookup_font(n);
  auto* table = static_cast<ExtentEntry*>(allocate(entries * static_cast<int32_t>(sizeof(ExtentEntry))));
  FILE* file = open_tfm(font);
  ByteSource in;
  in.file = file;
  static TfmExtents t;
  t = TfmExtents{};
  read_tfm_extents(in, font, t);
  fclose(file);
  fill_extents(table, font, t);
  extent_tables[n] = table;
  return table;
}

void start_extent_walk(int32_t h, int32_t v) {
  ExtentWalk& w = extent_walk;
  w.min_h = w.min_v = 1000000000;
  w.max_h = w.max_v = -1000000000;
  w.regs = {h, v, 0, 0, 0, 0};
  w.depth = 0;
  w.metrics = nullptr;
  w.font = nullptr;
}

void walk_page_extent() {
  for (;;) {
    int32_t c = read_byte();
    if (c < DVI_SET1) {
      walk_char(c, true);
    } else if (c == DVI_SET1 || c == DVI_PUT1) {
      walk_char(read_byte(), c == DVI_SET1);
    } else if (c == DVI_SET_RULE || c == DVI_PUT_RULE) {
      walk_rule(c == DVI_SET_RULE);
    } else if (c == DVI_NOP) {
    } else if (c == DVI_EOP) {
      return;
    } else if (c == DVI_PUSH) {
      push_registers();
    } else if (c == DVI_POP) {
      pop_registers();
    } else if (c > DVI_POP && c < DVI_FNT_NUM_0) {
      walk_move(c);
    } else if (c >= DVI_FNT_NUM_0 && c < DVI_FNT1) {
      select_font(c - DVI_FNT_NUM_0);
    } else if (c >= DVI_FNT1 && c < DVI_FNT1 + 4) {
      select_font(read_unsigned(c - DVI_FNT1 + 1));
    } else if (c >= DVI_XXX1 && c < DVI_XXX1 + 4) {
      skip_bytes(read_special_length(c - DVI_XXX1 + 1));
    } else if (c >= DVI_FNT_DEF1 && c < DVI_FNT_DEF1 + 4) {
      pass_font_definition(c - DVI_FNT_DEF1 + 1);
    } else {
      report("! synch");
    }
  }
}

void format_epsf_bbox(char* buffer, int size, double num, double den, double mag,
                      double page_height) {
  const ExtentWalk& w = extent_walk;
  double f = num * 72.0 / den * mag / 254000000.0;
  double r = 72.0 / f, u = 1.0 / f, t = page_height / f;
  double min_v = static_cast<double>(truncate_to_int32(t - 2 * r - w.min_v));
  double max_v = static_cast<double>(truncate_to_int32(t - 2 * r - w.max_v));
  long llx = round_pixels((w.min_h + r - u) * f);
  long lly = round_pixels((max_v + r - u) * f);
  long urx = round_pixels((w.max_h + r + u) * f);
  long ury = round_pixels((min_v + r + u) * f);
  if (llx >= urx || lly >= ury) llx = lly = urx = ury = 72;
  snprintf(buffer, static_cast<size_t>(size), "%ld %ld %ld %ld", llx, lly, urx, ury);
}

const char* compute_epsf_bbox() {
  FILE* dvi = run.dvi_file;
  long here = ftell(dvi);
  // The walk reads the file itself, not a virtual packet.
  DviReader saved = dvi_reader;
  dvi_reader.packet_pos = dvi_reader.packet_end = nullptr;
  fseek(dvi, 2, SEEK_SET);
  double num = read_quad();
  double den = read_quad();
  double f = num * 72.0 / den * settings.magnification / 254000000.0;
  // The page starts where the -O offset puts the DVI origin.
  double per_inch = 72.0 / f;
  start_extent_walk(truncate_to_int32(per_inch * settings.offset_h / 4736286.72),
                    truncate_to_int32(per_inch * settings.offset_v / 4736286.72));
  fseek(dvi, page_walk.first_page_position, SEEK_SET);
  walk_page_extent();
  fseek(dvi, here, SEEK_SET);
  dvi_reader = saved;
  if (string_pool.block_start == nullptr) pool_new_block();
  char* text = string_pool.next_free;
  format_epsf_bbox(text, 64, num, den, settings.magnification, page_height_points());
  return text;
}
