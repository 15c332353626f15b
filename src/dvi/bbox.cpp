// EPSF bounding box (see bbox.h).
#include "dvi/bbox.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "base/messages.h"
#include "base/settings.h"
#include "base/convert.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "dvi/position.h"
#include "fonts/bytes.h"
#include "fonts/dvi_commands.h"
#include "fonts/records.h"
#include "fonts/tfm.h"
#include "output/paper.h"

// Finds the EPSF bounding box by walking the page's DVI commands a second time, without drawing.
// Each character and rule widens the minimum and maximum positions held in extent_walk, with
// character boxes taken from TFM heights, depths and slant. format_epsf_bbox then converts these
// limits from DVI units, with v growing downwards, into PostScript points measured from the bottom
// of the page. compute_epsf_bbox runs the whole sequence and restores the reader afterwards; the
// font tables stay cached until reset_extent_walk.
ExtentWalk extent_walk;

namespace {

constexpr int32_t entries = 256;

// The tables made so far, by DVI font number.
std::map<int32_t, ExtentEntry*> extent_tables;

// DVI positions wrap like the 32-bit registers of the format.
int32_t advance(int32_t a, int32_t b) {
  // The sum is made unsigned because signed overflow is undefined in C++; INT32_MAX plus 1 wraps
  // to INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t clamp32(int64_t x) {
  if (x > INT32_MAX) return INT32_MAX;
  if (x < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// Takes left, right, top and bottom in 64 bits, so callers can add sizes to positions near the
// 32-bit limits without wrapping; the results are clamped instead.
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
  // With v = 1000, a height of 700 and a stored depth of -200, the box runs from 300 to 1200.
  int64_t h = w.regs.h, v = w.regs.v;
  // The depth is stored negated (so that the slant moves the left edge
  // outwards); the character reaches down to v plus the depth itself.
  widen(h + e.left, h + e.right, v - e.height, v - e.depth);
  if (move) w.regs.h = advance(w.regs.h, w.font->chars[code].tfm_width);
}

// Both sizes are read even for an invisible rule, to keep the reader in step. A rule with a height
// or width of zero or less marks nothing, but set_rule still moves by its width.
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

// Loading happens at selection, so a font that is defined but not selected on the page needs no
// TFM file here. An unknown font leaves both pointers null, and walk_char then skips its
// characters.
void select_font(int32_t n) {
  extent_walk.font = lookup_font(n);
  extent_walk.metrics = extent_walk.font != nullptr ? load_extent_metrics(n) : nullptr;
}

void walk_move(const DviCommand& command) {
  DviRegisters& r = extent_walk.regs;
  int32_t d = take_move(r, command);
  if (is_vertical(command.kind))
    r.v = advance(r.v, d);
  else
    r.h = advance(r.h, d);
}

// One command of the page; false after its eop.
bool walk_command(int32_t c) {
  ExtentWalk& w = extent_walk;
  const DviCommand& command = dvi_command(c);
  switch (command.kind) {
    case DviKind::set_char: walk_char(read_parameter(command), true); break;
    case DviKind::put_char: walk_char(read_parameter(command), false); break;
    case DviKind::set_rule: walk_rule(true); break;
    case DviKind::put_rule: walk_rule(false); break;
    case DviKind::nop: break;
    case DviKind::eop: return false;
    // Only the DVI registers matter to this walk: pop takes back nothing but the dvi part, so the
    // two leading fields are zero.
    case DviKind::push: push_position(w.stack, {0, 0, w.regs}); break;
    case DviKind::pop: w.regs = pop_position(w.stack).dvi; break;
    case DviKind::right:
    case DviKind::w:
    case DviKind::x:
    case DviKind::down:
    case DviKind::y:
    case DviKind::z: walk_move(command); break;
    case DviKind::font: select_font(read_parameter(command)); break;
    // Specials and definitions do not count.
    case DviKind::special:
    case DviKind::font_def: skip_command(command); break;
    default: report("! synch");
  }
  return true;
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
  reportf("! Bad TFM file %s.tfm: %s", shown_text(font->name).c_str(), why);
}

// Follows the fixed order of a TFM file, so every unused table must still be skipped by its exact
// length. Widths are passed over because the font record already holds them.
void read_tfm_extents(ByteSource& in, const FontRecord* font, TfmExtents& t) {
  in.pair();  // lf
  int32_t lh = in.pair(), bc = in.pair(), ec = in.pair();
  int32_t nw = in.pair(), nh = in.pair(), nd = in.pair(), ni = in.pair();
  int32_t nl = in.pair(), nk = in.pair(), ne = in.pair(), np = in.pair();
  if (in.ended) refuse(font, "unexpected eof");
  // These limits keep the loops below inside the 256-entry arrays.
  if (ec > 255 || nh > 256 || nd > 256) refuse(font, "tables past 256 entries");
  uint32_t checksum = static_cast<uint32_t>(in.quad());
  // A zero on either side means no checksum to compare; a mismatch is only reported, and reading
  // continues.
  if (checksum != 0 && font->checksum != 0 && checksum != font->checksum)
    reportf("Checksum mismatch in %s", shown_text(font->name).c_str());
  // The checksum was the first header word, so lh - 1 words remain: 68 bytes for lh = 18.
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
  // The slant is the first parameter and is a pure ratio, so it is kept unscaled.
  if (np > 0) t.slant = in.quad();
  if (in.ended) refuse(font, "unexpected eof");
}

void fill_extents(ExtentEntry* table, const FontRecord* font, const TfmExtents& t) {
  for (int32_t c = 0; c < entries; c++) {
    ExtentEntry& e = table[c];
    e = {0, 0, 0, 0};
    if (!t.present[c]) continue;
    // The second info byte packs two indexes: 0x53 means height 5 and depth 3.
    e.depth = -t.depths[t.info[c][1] & 15];
    e.height = t.heights[t.info[c][1] >> 4];
    e.right = font->chars[c].tfm_width;
    // Slanting shifts the top to the right and the bottom to the left. With a slant of 0.25,
    // height 800 and stored depth -200, right grows by 200 and left becomes -50.
    if (t.slant != 0) {
      e.left += scale_fix_word(e.depth, t.slant);
      e.right += scale_fix_word(e.height, t.slant);
    }
  }
}

double page_height_points() {
  if (document_paper.paper_height <= 0) return 792.0;
  // The paper given to @start; letter's 11 inches stay exactly 792.
  double points = document_paper.paper_height * 72.0 / 4736286.72;
  double whole = std::floor(points + 0.5);
  // Snaps away the error of a height stored in whole units; A4's 841.89 points is too far from 842
  // and stays as it is.
  return std::fabs(points - whole) < 0.01 ? whole : points;
}

}  // namespace

const ExtentEntry* load_extent_metrics(int32_t n) {
  auto known = extent_tables.find(n);
  if (known != extent_tables.end()) return known->second;
  FontRecord* font = lookup_font(n);
  auto* table = static_cast<ExtentEntry*>(allocate(entries * static_cast<int32_t>(sizeof(ExtentEntry))));
  extent_tables[n] = table;
  // A font secure mode refused prints blank, its file not opened for the
  // box either; so does a figure's font without metrics.
  FILE* file = insecure_font(font) ? nullptr : open_tfm(font);
  if (file == nullptr) {
    for (int32_t c = 0; c < entries; c++) table[c] = {0, 0, 0, 0};
    return table;
  }
  ByteSource in;
  in.file = file;
  static TfmExtents t;
  t = TfmExtents{};
  read_tfm_extents(in, font, t);
  fclose(file);
  fill_extents(table, font, t);
  return table;
}

void start_extent_walk(int32_t h, int32_t v) {
  ExtentWalk& w = extent_walk;
  // The limits start inside out, so the first mark sets them all. A page without marks leaves them
  // so, which format_epsf_bbox detects.
  w.min_h = w.min_v = 1000000000;
  w.max_h = w.max_v = -1000000000;
  w.regs = {h, v, 0, 0, 0, 0};
  w.stack.depth = 0;
  w.metrics = nullptr;
  w.font = nullptr;
}

void walk_page_extent() {
  while (walk_command(read_byte())) {
  }
}

void format_epsf_bbox(char* buffer, int size, double num, double den, double mag,
                      double page_height) {
  const ExtentWalk& w = extent_walk;
  double f = num * 72.0 / den * mag / 254000000.0;
  // In DVI units, r is one inch, u is one point and t is the page height.
  double r = 72.0 / f, u = 1.0 / f, t = page_height / f;
  // Flipping v swaps the roles: the smallest v becomes the top edge and the largest the bottom.
  double min_v = static_cast<double>(truncate_to_int32(t - 2 * r - w.min_v));
  double max_v = static_cast<double>(truncate_to_int32(t - 2 * r - w.max_v));
  // Adds the one-inch origin and a margin of one point on each side. On a 792-point page, a rule
  // 100 points wide and 10 high at the origin gives "71 719 173 731".
  long llx = round_pixels((w.min_h + r - u) * f);
  long lly = round_pixels((max_v + r - u) * f);
  long urx = round_pixels((w.max_h + r + u) * f);
  long ury = round_pixels((min_v + r + u) * f);
  // An empty or inverted box collapses to the single point 72 72.
  if (llx >= urx || lly >= ury) llx = lly = urx = ury = 72;
  snprintf(buffer, static_cast<size_t>(size), "%ld %ld %ld %ld", llx, lly, urx, ury);
}

const char* compute_epsf_bbox() {
  long here = dvi_file_position();
  // The walk reads the file itself, not a virtual packet.
  DviReader saved = dvi_reader;
  dvi_reader.packet.pos = dvi_reader.packet.end = nullptr;
  // The numerator and denominator follow the preamble's opcode and format byte.
  seek_dvi_file(2);
  double num = read_quad();
  double den = read_quad();
  double f = num * 72.0 / den * dvi_units.magnification / 254000000.0;
  // The page starts where the -O offset puts the DVI origin.
  double per_inch = 72.0 / f;
  start_extent_walk(truncate_to_int32(per_inch * settings.offset_h / 4736286.72),
                    truncate_to_int32(per_inch * settings.offset_v / 4736286.72));
  seek_dvi_file(page_walk.first_page_position);
  walk_page_extent();
  seek_dvi_file(here);
  dvi_reader = saved;
  if (string_pool.block_start == nullptr) pool_new_block();
  // next_free is not advanced, so the text lasts only until the pool is used again; callers must
  // copy it.
  char* text = string_pool.next_free;
  format_epsf_bbox(text, 64, num, den, dvi_units.magnification, page_height_points());
  return text;
}

void reset_extent_walk() {
  extent_walk = ExtentWalk{};
  // Tables are keyed by font number alone, and another DVI file may give the same number to a
  // different font.
  extent_tables.clear();
}
