// tpic graphics. Points are milli-inches around the current position, y
// growing down as on the device; every coordinate written is an absolute
// device pixel. The path procedures of special.pro keep the PostScript
// current point and font, so the output primitives' idea of where the
// current point is stays right and no move is written here.
#include "specials/drawPS.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/messages.h"
#include "base/settings.h"
#include "fonts/records.h"
#include "output/primitives.h"

// Collects points from one special after another and turns them into PostScript when a drawing
// special arrives. add_path_point stores bare offsets, and px and py add the current position only
// at drawing time, so a path lies around the place where it is drawn, not where its points were
// given. Drawing a path empties it, while pen size and grey level stay for later figures. A
// shading request waits in the state until flushpath, draw_dashed or draw_arc fills a figure with
// it, and is then cleared.
TpicState tpic;

namespace {

// 2 pi as the drawing commands' radians are converted with it.
constexpr double two_pi = 6.28318530716;

// Doubles outside the range of the target (or NaN) would make the cast
// undefined; they are held at the nearest end instead.
int32_t clamp32(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

int16_t clamp16(double value) {
  if (!(value == value)) return 0;
  if (value >= 32767.0) return 32767;
  if (value <= -32768.0) return -32768;
  return static_cast<int16_t>(value);
}

// Sums and differences of 32-bit coordinates are worked out in 64 bits and held to the range here,
// so a far-off point ends at the limit instead of wrapping to the other side.
int32_t clamp_sum(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The offset is scaled and truncated before the position is added, so equal offsets give equal
// pixel distances wherever the figure stands.
int32_t px(int64_t x) { return clamp_sum(output.cur_h + static_cast<int64_t>(tpic_to_pixels(static_cast<double>(x), settings.hres))); }
int32_t py(int64_t y) { return clamp_sum(output.cur_v + static_cast<int64_t>(tpic_to_pixels(static_cast<double>(y), settings.vres))); }

void emit_point(int i) {
  emit_number(px(tpic.path_x[i]));
  emit_number(py(tpic.path_y[i]));
}

// Compares the milli-inch values, not pixels, so two ends that fall on the same pixel but differ
// in the special still count as open.
bool ends_meet() {
  int n = tpic.path_length;
  return tpic.path_x[n] == tpic.path_x[1] && tpic.path_y[n] == tpic.path_y[1];
}

void debug_point(int i) {
  fprintf(stderr, "flushpath(%ld): hh=%ld, vv=%ld, x=%ld, y=%ld, xPS=%ld, yPS=%ld\n", static_cast<long>(i),
          static_cast<long>(output.cur_h), static_cast<long>(output.cur_v), static_cast<long>(tpic.path_x[i]),
          static_cast<long>(tpic.path_y[i]), static_cast<long>(px(tpic.path_x[i])),
          static_cast<long>(py(tpic.path_y[i])));
}

// "np X1 Y1 a" and the inner points as lines; the last point is left to
// the caller, which closes the figure or draws to it.
void emit_open_path(bool debug_inner) {
  emit_word("np");
  emit_point(1);
  emit_word("a");
  for (int i = 2; i < tpic.path_length; i++) {
    if (debug_inner) debug_point(i);
    emit_point(i);
    emit_word("li");
  }
}

void fill_path() {
  emit_open_path(debugging(D_SPECIALS));
  int n = tpic.path_length;
  // When the ends meet, the last point is not written: closepath draws the final side from the
  // point before it back to point 1. An open path gets its last point first and is then closed as
  // well, with a message.
  if (ends_meet()) {
    emit_word("closepath");
  } else {
    emit_point(n);
    emit_word("li");
    emit_word("closepath");
    report("Attempt to fill a non-closed path");
    fprintf(stderr, "\tfirst point: x=%ld, y=%ld; last point: x=%ld, y=%ld\n", static_cast<long>(tpic.path_x[1]),
            static_cast<long>(tpic.path_y[1]), static_cast<long>(tpic.path_x[n]), static_cast<long>(tpic.path_y[n]));
  }
  emit_word("fil");
  // A shading request serves one figure. The grey was set when the request was met, so black has
  // to be put back for the lines that follow.
  tpic.shading = SHADE_NONE;
  emit_word("0 setgray");
}

void stroke_path() {
  emit_open_path(false);
  if (ends_meet()) {
    emit_word("closepath");
  } else {
    emit_point(tpic.path_length);
    emit_word("li");
  }
  emit_word("st");
}

// Draws each segment by itself, with a pattern that fits its length.
void draw_dashed_path(bool dotted, double length) {
  // The length comes in milli-inches and is turned into pixels. One that truncates to 0 becomes 1,
  // because the segment length is divided by it below.
  int16_t dash = clamp16(tpic_to_pixels(static_cast<double>(clamp32(length)), settings.hres));
  if (dash == 0) dash = 1;
  if (tpic.path_length < 2) {
    report("Path less than 2 points - ignored");
    tpic.path_length = 0;
    return;
  }
  emit_word("np");
  for (int i = 2; i <= tpic.path_length; i++) {
    // Lengths are measured between device pixels, so they hold when the two resolutions differ.
    // Converting to double first keeps the subtraction from overflowing.
    double dx = static_cast<double>(px(tpic.path_x[i])) - px(tpic.path_x[i - 1]);
    double dy = static_cast<double>(py(tpic.path_y[i])) - py(tpic.path_y[i - 1]);
    float dist = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    // Taking one dot off the length leaves room for a closing dot. With 102 pixels, a pen of 2 and
    // a spacing of 10, 100 is split into 10 periods of [2 8], and the last dot fills pixels 100 to
    // 102.
    if (dotted) dist -= static_cast<float>(tpic.pen_size);
    int16_t n = clamp16(dist / dash + 0.5);
    // An odd count makes a segment both begin and end with a dash. For 62 pixels and a dash of 10,
    // n is 6; five parts miss the dash by 2.4 and seven by 1.1, so n becomes 7 and each part is
    // about 8.86 pixels.
    if (!dotted && n > 2 && n % 2 == 0) {
      double below = std::fabs(dash - dist / (n - 1));
      double above = std::fabs(dash - dist / (n + 1));
      n = static_cast<int16_t>(below >= above ? n + 1 : n - 1);
    } else if (n < 1) {
      n = 1;
    }
    float seg = dist / n;
    // A segment of no length would give a dash of 0, and PostScript rejects a pattern made only of
    // zeros.
    if (seg <= 0) seg = 1.0f;
    emit_word("[");
    if (dotted) {
      emit_number(tpic.pen_size);
      emit_real(std::fabs(seg - tpic.pen_size));
    } else {
      emit_real(seg);
    }
    emit_word("]");
    emit_number(0);
    emit_word("setdash");
    emit_point(i - 1);
    emit_word("a");
    emit_point(i);
    emit_word("li");
    emit_word("st");
  }
  emit_word("[] 0 setdash");
  tpic.path_length = 0;
}

// Emits a relative cubic from the middle of the segment before point i to
// the middle of the one after it, with point i as the quadratic control.
void emit_spline_piece(int i) {
  // Starts from the middle of the first segment, so the current point must already be there. A
  // quadratic's control point becomes two cubic ones, each two thirds of the way to it from an
  // end. With dx1 = 60 and dx2 = 30 the x offsets are 20, 35 and 45.
  int64_t dx1 = tpic_to_pixels(static_cast<double>(int64_t{tpic.path_x[i]} - tpic.path_x[i - 1]), settings.hres);
  int64_t dy1 = tpic_to_pixels(static_cast<double>(int64_t{tpic.path_y[i]} - tpic.path_y[i - 1]), settings.vres);
  int64_t dx2 = tpic_to_pixels(static_cast<double>(int64_t{tpic.path_x[i + 1]} - tpic.path_x[i]), settings.hres);
  int64_t dy2 = tpic_to_pixels(static_cast<double>(int64_t{tpic.path_y[i + 1]} - tpic.path_y[i]), settings.vres);
  emit_number(clamp_sum(dx1 / 3));
  emit_number(clamp_sum(dy1 / 3));
  emit_number(clamp_sum((3 * dx1 + dx2) / 6));
  emit_number(clamp_sum((3 * dy1 + dy2) / 6));
  emit_number(clamp_sum((dx1 + dx2) / 2));
  emit_number(clamp_sum((dy1 + dy2) / 2));
  emit_word("rc");
}

bool is_empty_text(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

int32_t tpic_to_pixels(double value, int32_t resolution) {
  // With a magnification of 1000 and 300 dots per inch, 1000 milli-inches give 300 pixels and 5
  // give 1.5, cut to 1.
  return clamp32(value * dvi_units.magnification * resolution / 1000000.0);
}

void set_pen_size(char* text) {
  long value = 0;
  if (sscanf(text, " %ld ", &value) != 1) {
    report("Illegal .ps command format");
    return;
  }
  tpic.pen_size = tpic_to_pixels(static_cast<double>(value), settings.hres);
  emit_number(tpic.pen_size);
  emit_word("setlinewidth");
}

void add_path_point(char* text) {
  // The count goes up before the store, so the first point lands in element 1 and the last usable
  // element is 599.
  tpic.path_length++;
  if (tpic.path_length >= tpic_path_room) report("! Too many points");
  long x = 0;
  long y = 0;
  if (sscanf(text, " %ld %ld ", &x, &y) != 2) report("! Malformed path expression");
  tpic.path_x[tpic.path_length] = clamp32(static_cast<double>(x));
  tpic.path_y[tpic.path_length] = clamp32(static_cast<double>(y));
}

void flushpath(bool invisible) {
  if (tpic.path_length < 2) {
    report("Path less than 2 points - ignored");
    tpic.path_length = 0;
    return;
  }
  if (debugging(D_SPECIALS)) {
    fprintf(stderr, "flushpath(1): hh=%ld, vv=%ld, x=%ld, y=%ld, xPS=%ld, yPS=%ld\n",
            static_cast<long>(output.cur_h), static_cast<long>(output.cur_v), static_cast<long>(tpic.path_x[1]),
            static_cast<long>(tpic.path_y[1]), static_cast<long>(px(tpic.path_x[1])),
            static_cast<long>(py(tpic.path_y[1])));
  }
  // The fill comes first so that the outline lies on top of it. Each of the two writes the whole
  // path again.
  if (tpic.shading != SHADE_NONE) fill_path();
  if (!invisible) stroke_path();
  tpic.path_length = 0;
}

void draw_dashed(char* text, bool dotted) {
  float value = 0;
  if (sscanf(text, " %f ", &value) != 1) {
    report("Illegal format for dotted/dashed line");
    return;
  }
  // Written as a negated test so that zero and NaN are turned away along with negative lengths.
  if (!(value > 0)) {
    report("Length of dash/dot cannot be negative");
    return;
  }
  double length = value * 1000.0;
  if (tpic.shading != SHADE_NONE) {
    // flushpath empties the path by its count alone and leaves the coordinates in place. Putting
    // the count back lets the same points be drawn dashed after the fill.
    int32_t kept = tpic.path_length;
    flushpath(true);
    tpic.path_length = kept;
  }
  draw_dashed_path(dotted, length);
  emit_word("[] 0 setdash");
}

void draw_spline(char* text) {
  bool patterned = !is_empty_text(text);
  if (patterned) {
    float value = 0;
    if (sscanf(text, "%f ", &value) != 1) {
      report("Illegal format for dotted/dashed spline");
      return;
    }
    // The sign picks the pattern and the size is in inches. At 300 dots per inch, magnification
    // 1000 and a pen of 2, 0.05 gives [15] and -0.05 gives dots, [2 13]. A size below a thousandth
    // of an inch sets no pattern.
    int16_t n = clamp16(value * 1000.0);
    if (n != 0) {
      emit_word("[");
      if (value < 0) {
        emit_number(tpic.pen_size);
        emit_number(clamp_sum(std::llabs(int64_t{tpic_to_pixels(-n, settings.hres)} - tpic.pen_size)));
      } else {
        emit_number(tpic_to_pixels(n, settings.hres));
      }
      emit_word("]");
      emit_number(0);
      emit_word("setdash");
    }
  }
  if (tpic.path_length < 2) {
    report("Spline less than two points - ignored");
    return;
  }
  emit_word("np");
  emit_point(1);
  emit_word("a");
  // A straight half segment brings the current point to the middle of the first segment, where the
  // first curve piece starts. With two points there are no pieces, and the line below finishes the
  // segment.
  emit_number(tpic_to_pixels(static_cast<double>((int64_t{tpic.path_x[2]} - tpic.path_x[1]) / 2), settings.hres));
  emit_number(tpic_to_pixels(static_cast<double>((int64_t{tpic.path_y[2]} - tpic.path_y[1]) / 2), settings.vres));
  emit_word("rl");
  for (int i = 2; i < tpic.path_length; i++) emit_spline_piece(i);
  // The end point is absolute, so the rounding gathered in the relative pieces does not shift it.
  emit_point(tpic.path_length);
  emit_word("li");
  emit_word("st");
  tpic.path_length = 0;
  if (patterned) emit_word("[] 0 setdash");
}

// The radii of an arc: the vertical one is in vertical pixels, so that a
// circle stays round on pixels taller than wide; an ellipse is drawn
// whenever the two differ in pixels.
static void emit_arc_shape(long cx, long cy, long rx, long ry, double a1, double a2) {
  emit_number(px(cx));
  emit_number(py(cy));
  int32_t prx = tpic_to_pixels(static_cast<double>(rx), settings.hres);
  // The test is on the radii as given. 1000 and 1001 both come to 300 pixels at 300 dots per inch
  // and magnification 1000, yet are written as an ellipse with two radii.
  bool round = rx == ry && settings.hres == settings.vres;
  emit_number(prx);
  if (!round) emit_number(tpic_to_pixels(static_cast<double>(ry), settings.vres));
  emit_real(a1);
  emit_real(a2);
  emit_word(round ? "arc" : "ellipse");
}

void draw_arc(char* text, bool invisible) {
  long cx = 0;
  long cy = 0;
  long rx = 0;
  long ry = 0;
  float start = 0;
  float end = 0;
  if (sscanf(text, " %ld %ld %ld %ld %f %f ", &cx, &cy, &rx, &ry, &start, &end) != 6) {
    report("Illegal arc specification");
    return;
  }
  // The special gives radians and the values are written in degrees. Points gathered for a path
  // are not touched by an arc.
  float a1 = static_cast<float>(360.0 * start / two_pi);
  float a2 = static_cast<float>(360.0 * end / two_pi);
  if (tpic.shading != SHADE_NONE) {
    emit_word("np");
    emit_arc_shape(cx, cy, rx, ry, a1, a2);
    emit_word("fil");
    tpic.shading = SHADE_NONE;
    emit_word("0 setgray");
  }
  if (invisible) return;
  emit_word("np");
  if (a1 != a2) {
    emit_arc_shape(cx, cy, rx, ry, a1, a2);
  } else {
    // Equal angles leave an arc without length, so a stroke one pixel across and one down marks
    // its place. With both radii 1000 and angle 0 it starts 1000 milli-inches right of the centre.
    double middle = (static_cast<double>(start) + end) / 2.0;
    int64_t dot_x = clamp32(rx * std::cos(middle) + cx);
    int64_t dot_y = clamp32(ry * std::sin(middle) + cy);
    emit_number(px(dot_x));
    emit_number(py(dot_y));
    emit_word("a");
    emit_number(clamp_sum(int64_t{px(dot_x)} + 1));
    emit_number(clamp_sum(int64_t{py(dot_y)} + 1));
    emit_word("li");
  }
  emit_word("st");
}

void set_shade(char* text) {
  if (!is_empty_text(text)) {
    float value = 0;
    if (sscanf(text, "%f ", &value) != 1) {
      report("Illegal format for shade level");
    } else if (value < 0 || value > 1) {
      report("Invalid shade level");
    } else {
      // The special counts from white to black and setgray the other way: "sh 0.3" becomes "0.700
      // setgray". A bad or absent value keeps the earlier level, but shading is still switched on
      // below.
      tpic.shade_gray = 1 - value;
    }
  }
  tpic.shading = SHADE_GRAY;
  char word[40];
  snprintf(word, sizeof word, "%1.3f setgray", tpic.shade_gray);
  emit_word(word);
}

void shade_white() {
  tpic.shading = SHADE_WHITE;
  emit_word("1 setgray");
}

void shade_black() {
  tpic.shading = SHADE_BLACK;
  emit_word("0 setgray");
}

// Ones in each hexadecimal digit's value.
static int bits_set(int digit) {
  int count = 0;
  for (; digit != 0; digit >>= 1) count += digit & 1;
  return count;
}

void set_texture(char* text) {
  int32_t bits = 0;
  int32_t set = 0;
  for (const char* c = text; *c != '\0'; c++) {
    if (*c == ' ') continue;
    int digit = -1;
    if (*c >= '0' && *c <= '9') digit = *c - '0';
    else if (*c >= 'a' && *c <= 'f') digit = *c - 'a' + 10;
    else if (*c >= 'A' && *c <= 'F') digit = *c - 'A' + 10;
    if (digit < 0) {
      report("Invalid character in .tx pattern");
      continue;
    }
    bits += 4;
    set += bits_set(digit);
  }
  // A pattern with no digit keeps the grey level in force.
  if (bits > 0) tpic.shade_gray = 1 - static_cast<double>(set) / bits;
  tpic.shading = SHADE_GRAY;
}
