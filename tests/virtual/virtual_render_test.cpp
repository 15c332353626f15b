// Virtual fonts as printed. Each fixture describes virtual fonts by their
// packets; the test writes them as VF files, a page that sets their
// characters, and a second DVI file in which the test's own code has
// expanded every packet into the commands of the base fonts. Both are
// converted by kolmo and rendered by Ghostscript: where a packet ends at its
// character's width the pages must be identical pixel for pixel; where it
// does not, every glyph must lie within Maxdrift pixels of its place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"
#include "vf_writer.h"

using namespace e2e;
using testkit::DviFont;
using testkit::DviWriter;

namespace {

const std::string kFonts = KOLMO_FONT_DIR;
constexpr int32_t kSize = 655360;  // every font at 10pt
constexpr int kMaxdrift = 2;

// One command of a packet, in the virtual font's units (1 << 20 = its size).
struct Op {
  char kind;  // c set, p put, r set_rule, h right, v down, [ push, ] pop, f font, x special
  int32_t a = 0, b = 0;
  std::string text = {};
};

struct VChar {
  int32_t code;
  int32_t width;  // fix word
  std::vector<Op> ops;
};

struct VFont {
  std::vector<std::pair<int32_t, std::string>> locals;  // number, font name; all at the same size
  std::vector<VChar> chars;
};

using VFonts = std::map<std::string, VFont>;

// A value of the virtual font's units in DVI units at 10pt; the fixtures
// use values for which this is exact.
int32_t scaled(int32_t fix) {
  int64_t product = static_cast<int64_t>(fix) * kSize;
  EXPECT_EQ(product % (1 << 20), 0) << "fixture value " << fix << " does not scale exactly";
  return static_cast<int32_t>(product / (1 << 20));
}

testkit::VfFile vf_file(const VFont& f) {
  testkit::VfFile file;
  for (const auto& [number, name] : f.locals) file.fonts.push_back(testkit::vf_font(number, name));
  for (const VChar& c : f.chars) {
    testkit::VfChar out = testkit::vf_char(c.code, c.width);
    for (const Op& op : c.ops) {
      switch (op.kind) {
        case 'c': out.packet.set_char(op.a); break;
        case 'p': out.packet.put_char(op.a); break;
        case 'r': out.packet.set_rule(op.a, op.b); break;
        case 'h': out.packet.right(op.a); break;
        case 'v': out.packet.down(op.a); break;
        case '[': out.packet.push(); break;
        case ']': out.packet.pop(); break;
        case 'f': out.packet.fnt(op.a); break;
        case 'x': out.packet.special(op.text); break;
      }
    }
    file.chars.push_back(out);
  }
  return file;
}

// The packets expanded into plain DVI: real fonts get numbers of their own;
// a character of a virtual font becomes its packet's commands, inline when
// the packet ends at the character's width (inline = true), else between
// push and pop followed by a move by the width.
struct Expander {
  const VFonts& vfs;
  DviWriter& d;
  bool inline_packets;
  std::map<std::string, int32_t> numbers = {};
  int32_t selected = -1;

  void select_real(const std::string& name) {
    auto it = numbers.find(name);
    if (it == numbers.end()) {
      int32_t n = static_cast<int32_t>(numbers.size()) + 10;
      it = numbers.emplace(name, n).first;
      d.define_font(DviFont{n, name, "", 0, kSize, kSize}, true);
    }
    if (selected != it->second) d.fnt(it->second);
    selected = it->second;
  }

  void character(const std::string& font, int32_t code, bool set) {
    auto vf = vfs.find(font);
    if (vf == vfs.end()) {
      select_real(font);
      if (set)
        d.set_char(code);
      else
        d.put_char(code);
      return;
    }
    const VChar* ch = nullptr;
    for (const VChar& c : vf->second.chars)
      if (c.code == code) ch = &c;
    ASSERT_NE(ch, nullptr);
    bool wrap = !(inline_packets && set);
    if (wrap) d.push();
    std::string current = vf->second.locals.front().second;
    // the packet starts in its first local font, as kolmo's expansion does
    if (!vfs.count(current)) select_real(current);
    for (const Op& op : ch->ops) {
      switch (op.kind) {
        case 'c': character(current, op.a, true); break;
        case 'p': character(current, op.a, false); break;
        case 'r': d.set_rule(scaled(op.a), scaled(op.b)); break;
        case 'h': d.right(scaled(op.a)); break;
        case 'v': d.down(scaled(op.a)); break;
        case '[': d.push(); break;
        case ']': d.pop(); break;
        case 'x': d.special(op.text); break;
        case 'f':
          for (const auto& [number, name] : vf->second.locals)
            if (number == op.a) current = name;
          if (!vfs.count(current)) select_real(current);
          break;
      }
    }
    if (wrap) d.pop();
    if (wrap && set) d.right(scaled(ch->width));
  }
};

// A page setting `text` (codes; a negative code is a put of -code) in the
// virtual font `font`, one inch in from the top left, on two lines.
struct Page {
  std::string font;
  std::vector<int32_t> line1, line2;
};

void write_lines(DviWriter& d, const Page& p, const std::function<void(int32_t, bool)>& each) {
  d.down(inches(1));
  for (const auto* line : {&p.line1, &p.line2}) {
    d.push();
    d.right(inches(1));
    for (int32_t code : *line) each(code < 0 ? -code : code, code >= 0);
    d.pop();
    d.down(inches(0.5));
  }
}

std::vector<uint8_t> virtual_document(const Page& p) {
  DviWriter d;
  d.define_font(DviFont{0, p.font, "", 0, kSize, kSize});
  // a real font is current before any move, as on the expanded page
  d.define_font(DviFont{1, "cmr10", "", 0, kSize, kSize});
  d.bop({1});
  d.fnt_def(0);
  d.fnt_def(1);
  d.fnt(1);
  write_lines(d, p, [&](int32_t code, bool set) {
    d.fnt(0);
    if (set)
      d.set_char(code);
    else
      d.put_char(code);
  });
  d.eop();
  return d.bytes();
}

std::vector<uint8_t> expanded_document(const VFonts& vfs, const Page& p, bool inline_packets) {
  DviWriter d;
  d.bop({1});
  Expander e{vfs, d, inline_packets};
  e.select_real("cmr10");
  write_lines(d, p, [&](int32_t code, bool set) { e.character(p.font, code, set); });
  d.eop();
  return d.bytes();
}

RunOptions fonts_env(const std::string& extra_config = "") {
  RunOptions o;
  o.env = {"TEXFONTS=" + kFonts + "/tfm", "TEXPKS=" + kFonts + "/pk/%ddpi/%f.%d%p",
           "VFFONTS=" + scratch() + "/vf"};
  if (!extra_config.empty()) write_file(in_scratch("kolmo.ini"), extra_config);
  return o;
}

struct Printed {
  Converted vf, direct;
  Render vf_pages, direct_pages;
};

Printed print_both(const VFonts& vfs, const Page& page, bool inline_packets,
                   const std::string& config = "") {
  std::string dir = in_scratch("vf");
  run("mkdir", {"-p", dir});
  for (const auto& [name, font] : vfs) EXPECT_TRUE(testkit::save_vf(vf_file(font), dir + "/" + name + ".vf"));
  Printed p;
  RunOptions env = fonts_env(config);
  std::vector<std::string> args = {"-q", "-e", std::to_string(kMaxdrift)};
  p.direct = convert_bytes(expanded_document(vfs, page, inline_packets), args, env);
  p.direct_pages = render(p.direct.ps_path, 300, 300);
  p.vf = convert_bytes(virtual_document(page), args, env);
  p.vf_pages = render(p.vf.ps_path, 300, 300);
  EXPECT_EQ(p.vf.run.exit_code, 0) << p.vf.run.err;
  EXPECT_EQ(p.direct.run.exit_code, 0) << p.direct.run.err;
  EXPECT_EQ(p.vf.run.err, "");
  EXPECT_TRUE(p.vf_pages.ok) << p.vf_pages.messages;
  EXPECT_TRUE(p.direct_pages.ok) << p.direct_pages.messages;
  EXPECT_EQ(p.vf_pages.pages.size(), 1u);
  EXPECT_EQ(p.direct_pages.pages.size(), 1u);
  return p;
}

void expect_identical(const Printed& p) {
  if (p.vf_pages.pages.size() != 1 || p.direct_pages.pages.size() != 1) return;
  const Bitmap& a = p.vf_pages.pages[0];
  const Bitmap& b = p.direct_pages.pages[0];
  int x0, y0, x1, y1;
  ASSERT_TRUE(black_box(b, x0, y0, x1, y1)) << "the expanded page is blank";
  EXPECT_TRUE(a == b) << describe_difference(a, b);
}

// Glyph groups: runs of columns with black pixels in the rows y0..y1.
struct Group {
  int x0, x1;
};
std::vector<Group> groups(const Bitmap& b, int y0, int y1) {
  std::vector<Group> out;
  bool in = false;
  for (int x = 0; x < b.width; ++x) {
    bool black = false;
    for (int y = y0; y <= y1 && !black; ++y) black = b.at(x, y);
    if (black && !in) out.push_back({x, x});
    if (black) out.back().x1 = x;
    in = black;
  }
  return out;
}

bool same_group(const Bitmap& a, const Group& ga, const Bitmap& b, const Group& gb, int y0, int y1) {
  if (ga.x1 - ga.x0 != gb.x1 - gb.x0) return false;
  for (int y = y0; y <= y1; ++y)
    for (int x = 0; x <= ga.x1 - ga.x0; ++x)
      if (a.at(ga.x0 + x, y) != b.at(gb.x0 + x, y)) return false;
  return true;
}

// Every glyph of the expanded page is on the virtual font's page, the same,
// within Maxdrift pixels along its line.
void expect_within_maxdrift(const Printed& p) {
  if (p.vf_pages.pages.size() != 1 || p.direct_pages.pages.size() != 1) return;
  const Bitmap& a = p.vf_pages.pages[0];
  const Bitmap& b = p.direct_pages.pages[0];
  ASSERT_EQ(a.height, b.height);
  // The two lines: a band from a third of an inch above each baseline.
  for (int baseline : {600, 750}) {  // the DVI origin is one inch in
    int y0 = baseline - 100, y1 = baseline + 20;
    std::vector<Group> ga = groups(a, y0, y1), gb = groups(b, y0, y1);
    ASSERT_EQ(ga.size(), gb.size()) << "line at " << baseline;
    ASSERT_GT(gb.size(), 2u);
    for (size_t i = 0; i < ga.size(); ++i) {
      EXPECT_LE(std::abs(ga[i].x0 - gb[i].x0), kMaxdrift) << "glyph " << i << " of the line at " << baseline;
      EXPECT_TRUE(same_group(a, ga[i], b, gb[i], y0, y1)) << "glyph " << i << " of the line at " << baseline;
    }
  }
}

// cmr10 and cmbx10 drawn by one character, with moves and a rule.
const VFont kTwoFonts = {
    {{0, "cmr10"}, {1, "cmbx10"}},
    {{'a', 0x0E0000, {{'['}, {'c', 'A'}, {'h', 0x8000}, {'f', 1}, {'c', 'B'}, {'v', -0x30000},
                      {'r', 0x6000, 0x30000}, {']'}, {'h', 0x0E0000}}},
     {'b', 0x0A0000, {{'['}, {'r', 0x10000, 0x60000}, {']'}, {'['}, {'v', -0x40000}, {'f', 1}, {'c', 'g'},
                      {'f', 0}, {'c', 'q'}, {']'}, {'h', 0x0A0000}}}}};

TEST(VirtualFonts, CharactersFromTwoFontsARuleAndMoves) {
  VFonts vfs = {{"vtwo", kTwoFonts}};
  Printed p = print_both(vfs, {"vtwo", {'a', 'b', 'a', 'a', -'b', 'b'}, {'b', 'a'}}, true);
  expect_identical(p);
}

TEST(VirtualFonts, AnAccentedLetterOfTwoCharacters) {
  // e with cmr10's acute accent (code 19) raised and moved over it
  VFonts vfs = {{"vacc",
                 {{{0, "cmr10"}},
                  {{0xE9, 0x071C70, {{'['}, {'c', 'e'}, {']'}, {'['}, {'h', 0x010000}, {'v', -0x010000},
                                     {'c', 19}, {']'}, {'h', 0x071C70}}},
                   {'e', 0x071C70, {{'['}, {'c', 'e'}, {']'}, {'h', 0x071C70}}}}}}};
  Printed p = print_both(vfs, {"vacc", {'e', 0xE9, 'e', 0xE9, 0xE9}, {0xE9}}, true);
  expect_identical(p);
}

TEST(VirtualFonts, AVirtualFontOverAVirtualFont) {
  VFonts vfs = {{"vtwo", kTwoFonts},
                {"vouter",
                 {{{0, "vtwo"}, {1, "cmr10"}},
                  {{'z', 0x200000, {{'['}, {'c', 'a'}, {'c', 'b'}, {'f', 1}, {'c', 'Z'}, {']'}, {'h', 0x200000}}},
                   {'y', 0x100000, {{'['}, {'f', 1}, {'c', 'y'}, {'f', 0}, {'c', 'a'}, {']'}, {'h', 0x100000}}}}}}};
  Printed p = print_both(vfs, {"vouter", {'z', 'y', 'z'}, {'y', -'z', 'y'}}, true);
  expect_identical(p);
}

TEST(VirtualFonts, ASpecialInsideAPacket) {
  const std::string mark = "ps: currentpoint newpath moveto 0 -8 rlineto 8 0 rlineto 0 8 rlineto closepath fill";
  VFonts vfs = {{"vspec",
                 {{{0, "cmr10"}},
                  {{'s', 0x0C0000, {{'['}, {'h', 0x020000}, {'x', 0, 0, mark}, {'c', 'S'}, {']'}, {'h', 0x0C0000}}}}}}};
  Printed p = print_both(vfs, {"vspec", {'s', 's', 's'}, {'s'}}, true);
  expect_identical(p);
  // The special reaches the output from the packet as often as from the
  // expanded page: once per character set.
  auto count = [](const std::string& ps) {
    size_t n = 0;
    for (size_t at = ps.find("currentpoint newpath moveto"); at != std::string::npos;
         at = ps.find("currentpoint newpath moveto", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(p.vf.ps), count(p.direct.ps));
  if (count(p.direct.ps) > 0) {
    EXPECT_EQ(count(p.vf.ps), 4u);
  }
}

TEST(VirtualFonts, ColourInsideAPacketActsAsOnThePage) {
  // A coloured letter built by a virtual font: the colour is pushed and
  // popped inside the packet, and the page goes on in the colour it had.
  VFonts vfs = {{"vcol",
                 {{{0, "cmr10"}},
                  {{'r', 0x0C0000,
                    {{'['}, {'x', 0, 0, "color push rgb 1 0 0"}, {'c', 'R'}, {'x', 0, 0, "color pop"}, {']'},
                     {'h', 0x0C0000}}}}}}};
  Printed p = print_both(vfs, {"vcol", {'r', 'r', 'r'}, {'r'}}, true);
  expect_identical(p);
  // The page bodies are the same text: each letter red, then Black again.
  auto body = [](const std::string& ps) { return after_line(ps, "%%Page: 1 1"); };
  EXPECT_EQ(body(p.vf.ps), body(p.direct.ps));
  EXPECT_NE(body(p.vf.ps).find("1 0 0 TeXcolorrgb 300 300 a Fa(R)p Black 1 0 0"), std::string::npos) << body(p.vf.ps);
  EXPECT_NE(p.vf.ps.find("%%BeginProcSet: color.pro"), std::string::npos);
}

TEST(VirtualFonts, AVirtualFontOverAReencodedType1Font) {
  // As the standard font packages do: the base font's map line re-encodes
  // Latin Modern; the virtual font's characters select from it.
  const std::string config = "H ;" + kFonts + "/type1\np +" + kFonts + "/type1/lm-ec.map\nm 4000000\n";
  VFonts vfs = {{"vlmr",
                 {{{0, "ec-lmr10"}},
                  {{'A', 0x180000, {{'['}, {'c', 'A'}, {'c', 'V'}, {']'}, {'h', 0x180000}}},
                   {0xE9, 0x071C70, {{'['}, {'c', 'e'}, {']'}, {'['}, {'h', 0x008000}, {'v', -0x008000}, {'c', 1},
                                     {']'}, {'h', 0x071C70}}},
                   {'f', 0x0A0000, {{'['}, {'c', 0x1C}, {'c', 'i'}, {']'}, {'h', 0x0A0000}}}}}}};
  Printed p = print_both(vfs, {"vlmr", {'A', 0xE9, 'f', 'A'}, {0xE9, 0xE9}}, true, config);
  EXPECT_NE(p.vf.ps.find("LMRoman10-Regular"), std::string::npos);
  EXPECT_NE(p.direct.ps.find("LMRoman10-Regular"), std::string::npos);
  expect_identical(p);
}

TEST(VirtualFonts, PacketsThatEndElsewhereStayWithinMaxdrift) {
  // The packets end where their characters' TFM widths take them, short of
  // the virtual character's width; kolmo goes on from the width. (Widths
  // are fractions of the font's size: 0x1C0000 is 1.75 x 10pt.)
  VFonts vfs = {{"vnat",
                 {{{0, "cmr10"}},
                  {{'n', 0x1C0000, {{'c', 'n'}, {'c', 'o'}}},
                   {'m', 0x120008, {{'c', 'm'}}},
                   {'w', 0x160000, {{'c', 'W'}, {'h', 0x010008}}}}}}};
  Printed p = print_both(vfs, {"vnat", {'n', 'm', 'w', 'n', 'm', 'm', 'w'}, {'m', 'n', 'w', 'w', 'm'}}, false);
  expect_within_maxdrift(p);
}

}  // namespace

namespace {

TEST(VirtualFonts, ADamagedFileEndsTheRunWithItsMessage) {
  run("mkdir", {"-p", in_scratch("vf")});
  testkit::VfFile f = vf_file(kTwoFonts);
  f.chars.clear();  // definitions and then the postamble
  ASSERT_TRUE(testkit::save_vf(f, in_scratch("vf/vbad.vf")));
  Converted c = convert_bytes(virtual_document({"vbad", {'a'}, {}}), {"-q"}, fonts_env());
  EXPECT_EQ(c.run.exit_code, 1);
  EXPECT_EQ(c.run.err, "kolmo: ! Bad VF file vbad.vf: unexpected command in preamble\n");
  // a character without a packet
  f = vf_file(kTwoFonts);
  ASSERT_TRUE(testkit::save_vf(f, in_scratch("vf/vbad.vf")));
  c = convert_bytes(virtual_document({"vbad", {'a', 'q'}, {}}), {"-q"}, fonts_env());
  EXPECT_EQ(c.run.exit_code, 1);
  EXPECT_EQ(c.run.err, "kolmo: ! a non-existent virtual character is being used; check vf/tfm files\n");
}

}  // namespace
