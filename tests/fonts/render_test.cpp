// The bitmap font procedures of tex.pro as a printer runs them: fonts
// downloaded by kolmo and characters set through the output primitives are
// rendered by Ghostscript at the job's resolution, and every black device
// pixel must be one that the rasters put there by the placement rule
// (raster pixel (x,y) of a character at (h,v) covers (h-hoff+x, v-voff+y));
// a font drawn at a scale is scaled about the reference point, the lower
// left corner of pixel (h,v).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "dvi/sections.h"
#include "files.h"
#include "fixtures.h"
#include "ghostscript.h"
#include "base/messages.h"
#include "base/settings.h"
#include "fonts/download.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "output/primitives.h"

using namespace fonttest;

namespace {

using Pixel = std::pair<int, int>;  // device x, y

// The black pixels of Ghostscript's page, rendered at 300 dpi on letter paper.
bool black_pixels(const std::string& ps, std::set<Pixel>& black) {
  testkit::GsOptions o;
  o.fixed_media = true;
  testkit::GsRender g = testkit::ghostscript(ps, o);
  if (g.run.exit_code != 0 || g.pages.empty()) return false;
  const Bitmap& b = g.pages[0];
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.at(x, y)) black.insert({x, y});
  return true;
}

// DVI origin on letter paper at 300 dpi: one inch in from the top left.
constexpr int origin = 300;

void expect_glyph(std::set<Pixel>& expected, const Picture& p, int h, int v, int hoff, int voff,
                  int scale = 1) {
  for (size_t y = 0; y < p.size(); ++y)
    for (size_t x = 0; x < p[y].size(); ++x)
      if (p[y][x] == '1')
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            expected.insert({origin + h + scale * (static_cast<int>(x) - hoff) + dx,
                             origin + v + 1 + scale * (static_cast<int>(y) - voff - 1) + dy});
}

struct TestFont {
  FontRecord* record;
  SectionFont entry{};
  std::vector<Bytes> packets = std::vector<Bytes>();
  TestFont(FontRecord* f) : record(f) {
    record->state = FONT_LOADED;
    entry.font = f;
    packets.reserve(256);
  }
  void add(int code, const Picture& p, int hoff, int voff, int16_t esc, bool long_metrics) {
    packets.push_back(stored_packet(p, hoff, voff, long_metrics));
    CharRecord& r = record->chars[code];
    r.packet = packets.back().data();
    r.packet_length = static_cast<int32_t>(packets.back().size());
    r.pixel_width = esc;
    r.flags = long_metrics ? CHAR_LONG : 0;
    entry.char_bits[code / 16] |= static_cast<uint16_t>(0x8000 >> (code % 16));
  }
};

void set_chars(const TestFont& f, int h, int v, const std::vector<int>& codes) {
  fonts.current_font = f.record;
  output.cur_h = h;
  output.cur_v = v;
  for (int code : codes) {
    typeset_char(f.record->section_font_number, f.record->chars[code].pixel_width, code);
    output.cur_h += f.record->chars[code].pixel_width;
  }
}

TEST(FontRender, GlyphsLandOnTheirPixels) {
  if (!testkit::have_ghostscript()) GTEST_SKIP() << "no Ghostscript";
  reset_fonts();
  const std::string ps_path = scratch_dir() + "/render.ps";
  FILE* ps = std::fopen(ps_path.c_str(), "w");
  ASSERT_TRUE(ps);
  output.stream = ps;
  std::fputs(testkit::read_file(KOLMO_BUILD_DATA_DIR "/tex.pro").c_str(), ps);
  std::fputs("TeXDict begin\n40258437 52099154 1000 300 300 (render.dvi) @start\n", ps);

  const Picture ring = {"01110", "10001", "10001", "01110"};
  const Picture wide = {"10000000000000001", "01010101010101011"};
  const Picture tee = {"111", "010", "010"};
  TestFont fa(define("fa10")), fb(define("fb10", 655360 * 2));
  fa.add(65, ring, -1, 3, 7, false);   // packed metrics
  fa.add(66, wide, 2, -1, 20, true);   // numbered metrics, a padded row
  fa.add(67, {}, 0, 0, 4, false);      // blank
  fa.add(68, tee, 0, 2, 5, false);
  fb.record->dpi = 300;                // loaded at 150: drawn twice as large
  fb.record->loaded_dpi = 150;
  fb.add(65, tee, 1, 1, 4, true);      // escapement 4 at 150 dpi: 8 at 300
  download_font(&fa.entry, 1);
  download_font(&fb.entry, 2);

  // A character too large for one string: 2000 x 263 pixels (65750 bytes),
  // a diagonal band pattern, sent as the download writes such rasters.
  const int big_w = 2000, big_h = 263, stride = 2 * ((big_w + 15) / 16);
  Bytes rows(static_cast<size_t>(stride) * big_h, 0);
  Picture big(big_h, std::string(big_w, '0'));
  for (int y = 0; y < big_h; ++y)
    for (int x = 0; x < big_w; ++x)
      if ((x + 3 * y) % 37 < 5) {
        big[y][x] = '1';
        rows[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
  emit_font_key(3);
  emit_number(1);
  emit_number(1);
  emit_word("df");
  emit_byte('[');
  emit_raster_strings(rows.data(), big_w, big_h, 0);
  for (int n : {big_w, big_h, 128, 128 + big_h - 1, 0, 0}) emit_number(n);
  emit_word("D");
  emit_word("E");
  emit_word("end");
  end_line();
  std::fputs("TeXDict begin\n", ps);
  emit_number(1);
  emit_number(0);
  emit_word("bop");
  reset_positions();
  set_chars(fa, 40, 50, {65, 66, 67, 68, 65});
  set_chars(fa, 40, 90, {68});
  set_chars(fb, 100, 120, {65, 65});
  FontRecord big_font{};
  big_font.section_font_number = 3;
  TestFont fc(&big_font);
  set_chars(fc, 100, 1000, {0});
  emit_word("eop");
  emit_word("end");
  end_line();
  std::fclose(ps);
  output.stream = nullptr;

  std::set<Pixel> expected;
  int h = 40;
  expect_glyph(expected, ring, h, 50, -1, 3);
  expect_glyph(expected, wide, h += 7, 50, 2, -1);
  h += 20 + 4;  // the blank character only advances
  expect_glyph(expected, tee, h, 50, 0, 2);
  expect_glyph(expected, ring, h + 5, 50, -1, 3);
  expect_glyph(expected, tee, 40, 90, 0, 2);
  expect_glyph(expected, tee, 100, 120, 1, 1, 2);
  expect_glyph(expected, tee, 108, 120, 1, 1, 2);
  expect_glyph(expected, big, 100, 1000, 0, big_h - 1);

  std::set<Pixel> got;
  ASSERT_TRUE(black_pixels(ps_path, got)) << "Ghostscript failed on " << ps_path;
  std::vector<Pixel> missing, extra;
  for (const Pixel& p : expected)
    if (!got.count(p)) missing.push_back(p);
  for (const Pixel& p : got)
    if (!expected.count(p)) extra.push_back(p);
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first at " << missing[0].first
                               << "," << missing[0].second;
  EXPECT_TRUE(extra.empty()) << extra.size() << " extra, first at " << extra[0].first << ","
                             << extra[0].second;
}

// Pictures whose rows change from the row above the way the compressed
// codes describe: edges moved by a pixel, runs, literals, rows repeated.
Picture changing_picture(std::mt19937& rng, int w, int h) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Picture p;
  std::string row(static_cast<size_t>(w), '0');
  for (int y = 0; y < h; ++y) {
    const int changes = pick(3) == 0 ? 0 : 1 + pick(4);
    for (int i = 0; i < changes; ++i) {
      const int at = pick(w), len = 1 + pick(std::min(w - at, 200));
      const int kind = pick(5);
      for (int x = at; x < at + len; ++x) {
        if (kind == 0) row[x] = '1';
        else if (kind == 1) row[x] = '0';
        else if (kind == 2) row[x] = (rng() & 1) ? '1' : '0';
      }
      if (kind == 3) row = row.substr(1) + row.substr(0, 1);  // edges one pixel left
      if (kind == 4) row = row.substr(row.size() - 1) + row.substr(0, row.size() - 1);
    }
    p.push_back(row);
  }
  return p;
}

// Characters sent compressed (-Z) and drawn by texc.pro's decoder land on
// the same pixels as their plain rasters would.
TEST(FontRender, CompressedGlyphsLandOnTheirPixels) {
  if (!testkit::have_ghostscript()) GTEST_SKIP() << "no Ghostscript";
  reset_fonts();
  settings.compress_fonts = true;
  const std::string ps_path = scratch_dir() + "/compressed.ps";
  FILE* ps = std::fopen(ps_path.c_str(), "w");
  ASSERT_TRUE(ps);
  output.stream = ps;
  std::fputs(testkit::read_file(KOLMO_BUILD_DATA_DIR "/texc.pro").c_str(), ps);
  std::fputs("TeXDict begin\n40258437 52099154 1000 300 300 (render.dvi) @start\n", ps);

  std::mt19937 rng(1221);
  struct Placed {
    Picture p;
    int code, hoff, voff;
  };
  std::vector<Placed> placed;
  TestFont fa(define("za10")), fb(define("zb10", 655360 * 2));
  auto add = [&](TestFont& f, int code, const Picture& p, int hoff, int voff, bool long_metrics) {
    f.add(code, p, hoff, voff, 0, long_metrics);
    // in storage of its own: the compressor may release it
    Bytes& b = f.packets.back();
    auto* own = static_cast<uint8_t*>(allocate(static_cast<int32_t>(b.size())));
    std::memcpy(own, b.data(), b.size());
    f.record->chars[code].packet = own;
  };
  for (int code = 0; code < 12; ++code) {
    const int w = code < 4 ? 1 + code * 7 : 20 + static_cast<int>(rng() % 180);
    const int h = 1 + static_cast<int>(rng() % 60);
    Picture p = changing_picture(rng, w, h);
    const bool long_metrics = w > 255 - 128 || code % 3 == 0;
    add(fa, code, p, 3, h - 1, long_metrics);
    placed.push_back({p, code, 3, h - 1});
  }
  add(fa, 20, {}, 0, 0, false);  // blank
  const Picture tee = {"111", "010", "010"};
  fb.record->dpi = 300;  // loaded at 150: drawn twice as large
  fb.record->loaded_dpi = 150;
  add(fb, 65, tee, 1, 1, true);
  fb.record->chars[65].pixel_width = 4;
  download_font(&fa.entry, 1);
  download_font(&fb.entry, 2);
  emit_word("end");
  end_line();
  std::fputs("TeXDict begin\n", ps);
  emit_number(1);
  emit_number(0);
  emit_word("bop");
  reset_positions();
  std::set<Pixel> expected;
  int h = 20, v = 80;
  for (const Placed& c : placed) {
    if (h > 1900) h = 20, v += 130;
    set_chars(fa, h, v, {c.code, 20});
    expect_glyph(expected, c.p, h, v, c.hoff, c.voff);
    h += static_cast<int>(c.p[0].size()) + 20;
  }
  set_chars(fb, 100, 900, {65});
  expect_glyph(expected, tee, 100, 900, 1, 1, 2);
  emit_word("eop");
  emit_word("end");
  end_line();
  std::fclose(ps);
  output.stream = nullptr;

  std::set<Pixel> got;
  ASSERT_TRUE(black_pixels(ps_path, got)) << "Ghostscript failed on " << ps_path;
  std::vector<Pixel> missing, extra;
  for (const Pixel& p : expected)
    if (!got.count(p)) missing.push_back(p);
  for (const Pixel& p : got)
    if (!expected.count(p)) extra.push_back(p);
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first at " << missing[0].first
                               << "," << missing[0].second;
  EXPECT_TRUE(extra.empty()) << extra.size() << " extra, first at " << extra[0].first << ","
                             << extra[0].second;
}

}  // namespace
