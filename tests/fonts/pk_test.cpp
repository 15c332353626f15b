// PK loading: standard resolutions, the order of the file search with its
// last-resort sizes, the three packet forms, the checks on the preamble and
// the zero-escapement repair, and the fatal errors of bad files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/config.h"
#include "base/settings.h"
#include "fixtures.h"
#include "fonts/compress.h"
#include "fonts/pk.h"
#include "fonts/records.h"

using namespace fonttest;

namespace {

// Fixture of the PK tests. Each test begins with default settings and an empty PK state, then
// writes the files it needs through install() and loads them with load_pk_font(). Nothing written
// is shared between tests, because the directory carries the name of the running test.
class PkTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_fonts(); }
  // Installs the PK file as <scratch>/<test>/<name>.<dpi>pk, the path there.
  void install(const char* name, int dpi, const Bytes& bytes) {
    write_file(dir_name() + "/" + name + "." + std::to_string(dpi) + "pk", bytes);
    // config.pk_path is a bare pointer into this string, so the string must be a member that lives
    // as long as the test, and the pointer must be set again after each assignment, which may move
    // the characters. A later reset_fonts() drops the pointer, so install() has to follow the
    // reset, not precede it.
    path = scratch_dir() + "/" + dir_name();
    config.pk_path = path.c_str();
  }
  // Valid only while a test is running, since current_test_info() is null otherwise. The suite
  // name is not part of the result, so tests of the same name in two suites would share a
  // directory.
  std::string dir_name() const {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::string path;
};

// Four pixels by three, 12 bits run together without row alignment: 0110 1001 0110 becomes the
// bytes 69 60, the last nybble being padding. The byte counts expected below rest on this two-byte
// raster.
const Picture glyph = {"0110", "1001", "0110"};

// A wanted size moves to a standard one only when it is close, and the allowed distance grows with
// the size: at 300 dpi, 302 stays although 300 is two away, while 1551 still goes to 1548, three
// away, and 1553 stays.
TEST_F(PkTest, SnapDpiToStandardResolutions) {
  const struct {
    int hres;
    uint16_t wanted, snapped;
  } cases[] = {
      {300, 301, 300}, {300, 302, 302}, {300, 299, 300}, {300, 330, 329}, {300, 1549, 1548},
      {300, 1551, 1548}, {300, 1553, 1553}, {300, 0, 0}, {300, 1, 0}, {300, 2, 2}, {600, 657, 657}, {600, 658, 657},
      {600, 720, 720}, {1200, 1315, 1315},
  };
  for (const auto& c : cases) {
    // The standard sizes derive from the output resolution, so each case needs a reset with its
    // own: 657 and 1315 are the half steps of 600 and 1200.
    reset_fonts(c.hres);
    EXPECT_EQ(snap_dpi(c.wanted), c.snapped) << c.hres << " " << c.wanted;
  }
  reset_fonts(300);
  // The result is dropped; the table is inspected after a lookup made since the reset. From 360
  // on, its entries are 300 times powers of 1.2, rounded, and 329 is 300 times the square root of
  // 1.2. The outer entries 0 and 99999999 bracket every size that can be asked for, which is also
  // why 1 snaps to 0.
  snap_dpi(300);
  std::vector<uint32_t> list(pk.standard_resolutions, pk.standard_resolutions + pk.standard_count);
  EXPECT_EQ(list, (std::vector<uint32_t>{0, 300, 329, 360, 432, 518, 622, 746, 896, 1075, 1290,
                                         1548, 99999999}));
}

// The candidates search_pk tried, from its trace.
std::vector<std::string> tried(const std::string& trace) {
  std::vector<std::string> names;
  const std::string key = "Trying to open ";
  // Each search resumes one character past the previous match, so the names come out in the order
  // they were tried. If the last line had no newline, end would be npos and substr would simply
  // take the rest of the text.
  for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1)) {
    size_t end = trace.find('\n', at);
    names.push_back(trace.substr(at + key.size(), end - at - key.size()));
  }
  return names;
}

// The exact size comes first, then its neighbours, upper before lower, to a distance that grows
// with the size: 1 at 300, 2 at 500, 3 at 1200. Last-resort sizes follow, those below the wanted
// size from the largest down and then those above: 360, 300, 600 for 500, although 600 is the
// nearest. The entry 32000 ends the list and is not tried. With font making allowed, the exact
// name is tried once more after the request.
TEST_F(PkTest, SearchOrderOfResolutions) {
  const struct {
    uint16_t dpi;
    bool no_font_making;
    std::vector<int16_t> last_resort;
    std::vector<std::string> expected;
  } cases[] = {
      {300, true, {}, {"p/300/cmr10", "p/301/cmr10", "p/299/cmr10"}},
      {300, false, {}, {"p/300/cmr10", "p/301/cmr10", "p/299/cmr10", "p/300/cmr10"}},
      {1200,
       true,
       {},
       {"p/1200/cmr10", "p/1201/cmr10", "p/1199/cmr10", "p/1202/cmr10", "p/1198/cmr10",
        "p/1203/cmr10", "p/1197/cmr10"}},
      {500,
       true,
       {300, 360, 600, 32000},
       {"p/500/cmr10", "p/501/cmr10", "p/499/cmr10", "p/502/cmr10", "p/498/cmr10",
        "p/360/cmr10", "p/300/cmr10", "p/600/cmr10"}},
  };
  // A generator that cannot be started, whatever kolmo-mkpk an installation
  // has put along PATH: the search after the request still runs.
  setenv("MAKETEXPK", "kolmo-test-no-such-generator %n %d", 1);
  for (const auto& c : cases) {
    // Also clears the last-resort sizes, so that one case's list cannot leak into the next; an
    // empty list then leaves the defaults in place.
    reset_fonts();
    settings.no_font_making = c.no_font_making;
    // The "Trying to open" lines that tried() collects are written under this flag; without it the
    // list would be empty.
    settings.debug_flags = D_PATHS;
    config.pk_path = "p/%d/%f";
    for (size_t i = 0; i < c.last_resort.size(); ++i) config.last_resort_sizes[i] = c.last_resort[i];
    FontRecord* f = define("cmr10");
    f->dpi = f->loaded_dpi = c.dpi;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(find_pk_file(f));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(tried(err), c.expected) << c.dpi;
    // The message names the size that was asked for, not the last candidate tried.
    EXPECT_NE(err.find("kolmo: Font cmr10." + std::to_string(c.dpi) +
                       "pk not found, characters will be left blank: no PK file (no directory of its path "
                       "exists), no virtual font (looked in .), no font map was read; a map line or the font's "
                       "files are missing.\n"),
              std::string::npos)
        << err;
  }
  // The environment belongs to the whole process and reset_fonts() is not relied on to restore it,
  // so later tests would otherwise see this generator.
  unsetenv("MAKETEXPK");
}

// Both 360 and 600 are installed for a wanted 500, so the test also shows that the smaller size
// wins. The two fonts differ only in their scaled size, which gives two records that load the same
// file, enough to tell a warning given per font from one given per run.
TEST_F(PkTest, LastResortSizeIsLoadedWithWarningsOnce) {
  install("cmr10", 360, pk_bytes({.chars = {bitmap_char(65, glyph)}}));
  install("cmr10", 600, pk_bytes({.chars = {bitmap_char(65, glyph)}}));
  const int16_t sizes[] = {300, 360, 600, 32000};
  std::copy(std::begin(sizes), std::end(sizes), config.last_resort_sizes);
  FontRecord* a = define("cmr10");
  a->dpi = 500;
  FontRecord* b = define("cmr10", 655360 * 2);
  b->dpi = 500;
  ::testing::internal::CaptureStderr();
  load_pk_font(a);
  load_pk_font(b);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(a->loaded_dpi, 360);
  EXPECT_EQ(a->state, FONT_LOADED);
  // Loading keeps the widths of the 360 dpi file. They are scaled later, once, when the font is
  // downloaded, so a flag already set here would leave them at the wrong size.
  EXPECT_EQ(a->widths_rescaled, 0);
  EXPECT_TRUE(a->chars[65].flags & CHAR_LONG) << "short form sent as numbers after scaling";
  const std::string scaling = "kolmo: Font cmr10.360pk at 500 not found; scaling 360 instead.\n";
  EXPECT_NE(err.find(scaling), std::string::npos) << err;
  // The second search starts one past the first match, so it succeeds only if the message appears
  // twice, once for a and once for b.
  EXPECT_NE(err.find(scaling, err.find(scaling) + 1), std::string::npos) << "once per font";
  const std::string poor = "Such scaling will generate extremely poor output.";
  EXPECT_NE(err.find(poor), std::string::npos);
  // First and last occurrence coincide exactly when there is one.
  EXPECT_EQ(err.find(poor), err.rfind(poor)) << "once per run";
}

TEST_F(PkTest, PacketFormsAndStoredBytes) {
  PkChar s = bitmap_char(65, glyph, Form::short_form, 0x80000, 5);
  PkChar e = bitmap_char(66, glyph, Form::extended, 0x80000, 6);
  PkChar l = bitmap_char(200, glyph, Form::long_form, 0x80000, 7);
  // Commands the loader has to step over: specials whose lengths take one, two, three and four
  // bytes (texts "hi", "x", none and "y"), a 244 with its four parameter bytes, and the no-op 246.
  // One miscounted length would make it read data as a command and end the run.
  Bytes specials = {240, 2, 'h', 'i', 241, 0, 1, 'x', 242, 0, 0, 0, 243, 0, 0, 0, 1, 'y',
                    244, 1, 2, 3, 4, 246};
  install("cmr10", 300, pk_bytes({.chars = {s, e, l}, .before_post = specials}));
  FontRecord* f = define("cmr10");
  load_pk_font(f);
  ASSERT_EQ(f->state, FONT_LOADED);
  // One more than the highest code in the file, 200.
  EXPECT_EQ(f->char_limit, 201);
  // Half the 10pt design size, scaled to 10pt: 5pt in sp.
  for (int code : {65, 66, 200}) EXPECT_EQ(f->chars[code].tfm_width, 327680) << code;
  EXPECT_EQ(f->chars[65].pixel_width, 5);
  EXPECT_EQ(f->chars[66].pixel_width, 6);
  EXPECT_EQ(f->chars[200].pixel_width, 7);
  EXPECT_EQ(f->chars[65].flags & CHAR_LONG, 0);
  EXPECT_TRUE(f->chars[66].flags & CHAR_LONG);
  EXPECT_TRUE(f->chars[200].flags & CHAR_LONG);
  // Stored: the flag byte, the glyph fields of the form, the raster.
  const uint8_t* p = f->chars[65].packet;
  // Flag byte E0 (dyn_f 14, a bit map), width 4, height 3, hoff -1 as FF, voff 2, then the raster.
  // The TFM width and the escapement are not kept in the packet; they live in the character
  // record.
  EXPECT_EQ(Bytes(p, p + 7), (Bytes{0xE0, 4, 3, 0xFF, 2, 0x69, 0x60}));
  EXPECT_EQ(f->chars[65].packet_length, 7);
  // The extended form keeps four fields of two bytes: 1 + 8 + 2 = 11. The long form keeps four of
  // four bytes: 1 + 16 + 2 = 19.
  EXPECT_EQ(f->chars[66].packet_length, 11);
  EXPECT_EQ(f->chars[200].packet_length, 19);
  EXPECT_STREQ(f->pk_file_name, "cmr10.300pk");
  for (int code : {65, 66, 200}) {
    // The decoder is handed nothing but the packet, so the form must be recognisable from the
    // stored bytes, and all three forms must yield the same fields.
    GlyphFields g = glyph_fields(f->chars[code].packet);
    EXPECT_EQ(g.w, 4);
    EXPECT_EQ(g.h, 3);
    EXPECT_EQ(g.hoff, -1);
    EXPECT_EQ(g.voff, 2);
    EXPECT_EQ(Bytes(g.raster, g.raster + 2), (Bytes{0x69, 0x60}));
  }
  // Characters the file does not hold stay empty.
  EXPECT_EQ(f->chars[67].packet, nullptr);
  EXPECT_EQ(f->chars[67].tfm_width, 0);
  EXPECT_EQ(f->chars[67].pixel_width, 0);
}

// Stored packets share 8192-byte blocks; a packet above 240 bytes that does
// not fit the block left (and, with -Z, every such packet) gets an
// allocation of its own and leaves the block as it was; a small packet that
// does not fit starts a new block. Each new allocation is traced under -d 4.
TEST_F(PkTest, RasterPoolBlocks) {
  const Picture big(50, std::string(40, '1'));  // 250 raster bytes: 255 stored
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    reset_fonts();
    // Code 0 is small so that it opens the first block; its packet then marks the block's start,
    // from which the other offsets are measured.
    std::vector<PkChar> chars{bitmap_char(0, glyph)};  // 7 bytes stored
    for (int code = 1; code <= 33; ++code) chars.push_back(bitmap_char(code, big));
    for (int code = 34; code <= 37; ++code) chars.push_back(bitmap_char(code, glyph));
    install("cmr10", 300, pk_bytes({.chars = chars}));
    FontRecord* f = define("cmr10");
    settings.debug_flags = D_FONTS;
    settings.compress_fonts = compress;
    ::testing::internal::CaptureStderr();
    load_pk_font(f);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string allocations;
    for (size_t at = err.find("Allocating"); at != std::string::npos; at = err.find("Allocating", at + 1))
      allocations += err.substr(at, err.find('\n', at) + 1 - at);
    const uint8_t* block = f->chars[0].packet;
    // The difference means something only for packets in the same block, so codes with storage of
    // their own, or in a later block, are left out of the offset checks.
    auto at = [&](int code) { return f->chars[code].packet - block; };
    if (!compress) {
      // 7 + 32 x 255 bytes fill the block to 25 bytes; the 33rd large
      // packet is alone, the next three small ones take 21 of the 25 and the
      // fourth starts a block.
      for (int code = 1; code <= 32; ++code) EXPECT_EQ(at(code), 7 + 255 * (code - 1)) << code;
      // 7 + 32 x 255 = 8167. Codes 34 to 36 end at 8188, which leaves the 4 bytes reported when
      // code 37 asks for 7.
      EXPECT_EQ(at(34), 8167);
      EXPECT_EQ(at(36), 8181);
      EXPECT_EQ(allocations,
                "Allocating new raster memory (7 req, 0 left)\n"
                "Allocating new raster memory (255 req, 25 left)\n"
                "Allocating new raster memory (7 req, 4 left)\n");
      EXPECT_EQ(pk.raster_pool.left, 8192 - 7);
    } else {
      // No large packet takes room here, so the small ones follow one another at 7, 14 and 21, and
      // each large request finds the same 8192 - 7 = 8185 bytes left.
      for (int code = 34; code <= 36; ++code) EXPECT_EQ(at(code), 7 * (code - 33)) << code;
      std::string expected = "Allocating new raster memory (7 req, 0 left)\n";
      for (int i = 0; i < 33; ++i) expected += "Allocating new raster memory (255 req, 8185 left)\n";
      EXPECT_EQ(allocations, expected);
      EXPECT_EQ(pk.raster_pool.left, 8192 - 5 * 7);
    }
    // Reads every packet, wherever it was placed. The mask drops the low three bits, so only dyn_f
    // 14 and the clear black-first bit are compared.
    for (int code = 0; code <= 37; ++code) EXPECT_EQ(f->chars[code].packet[0] & 0xF8, 14 * 16) << code;
  }
}

TEST_F(PkTest, NoStringTrickMakesShortFormLong) {
  install("cmr10", 300, pk_bytes({.chars = {bitmap_char(65, glyph)}}));
  // Must precede the load, which is when CHAR_LONG is decided; by default a short form at its own
  // size is left without the flag.
  settings.no_string_trick = true;
  FontRecord* f = define("cmr10");
  load_pk_font(f);
  EXPECT_TRUE(f->chars[65].flags & CHAR_LONG);
}

TEST_F(PkTest, ConserveMemoryKeepsOnlyMarkedRasters) {
  install("cmr10", 300, pk_bytes({.chars = {bitmap_char(65, glyph), bitmap_char(66, glyph)}}));
  settings.conserve_memory = true;
  FontRecord* f = define("cmr10");
  // This state is what gives the marks their meaning. With it, code 65, unmarked, loses its raster
  // and code 66 keeps its own.
  f->state = FONT_PRESCANNED;
  f->chars[66].flags = CHAR_PRESENT;
  load_pk_font(f);
  EXPECT_EQ(f->chars[65].packet, nullptr);
  EXPECT_NE(f->chars[66].packet, nullptr);
  // Equality, not a bit test: the mark survives the load and no other flag joins it.
  EXPECT_EQ(f->chars[66].flags, CHAR_PRESENT);
  EXPECT_EQ(f->chars[65].tfm_width, 327680) << "widths are kept for every character";
}

TEST_F(PkTest, ConserveMemoryKeepsEveryRasterOfAFontThePrescanDidNotMark) {
  // A font first met after the prescan (one an included figure declares)
  // has no marks: all its rasters are kept.
  install("cmr10", 300, pk_bytes({.chars = {bitmap_char(65, glyph), bitmap_char(66, glyph)}}));
  settings.conserve_memory = true;
  FontRecord* f = define("cmr10");
  load_pk_font(f);
  EXPECT_NE(f->chars[65].packet, nullptr);
  EXPECT_NE(f->chars[66].packet, nullptr);
}

TEST_F(PkTest, ZeroEscapementsAreRepairedAndExplainedOncePerRun) {
  // 5pt at 300 dpi is 20.76 pixels.
  PkChar zero = bitmap_char(65, glyph, Form::short_form, 0x80000, 0);
  // Both the TFM width and the escapement are zero, so there is nothing to repair, and the
  // character is not counted in the message, which reports 1.
  PkChar none = bitmap_char(66, glyph, Form::short_form, 0, 0);
  install("circle10", 300, pk_bytes({.chars = {zero, none}}));
  install("line10", 300, pk_bytes({.chars = {zero}}));
  FontRecord* a = define("circle10");
  FontRecord* b = define("line10");
  ::testing::internal::CaptureStderr();
  load_pk_font(a);
  load_pk_font(b);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(a->chars[65].pixel_width, 21);
  EXPECT_EQ(a->chars[66].pixel_width, 0) << "a zero width stays zero";
  // The whole of stderr is compared, so a stray warning fails the test too. The second font adds
  // only its own first line; the count and the explanation are not repeated.
  EXPECT_EQ(err,
            "kolmo: Font circle10 at 300 dpi has most likely been made improperly;\n"
            "kolmo: 1 characters have 0 escapements but non-trivial TFM widths.\n"
            "kolmo: I'm stumbling along as best I can, but I recommend regenerating\n"
            "kolmo: these fonts; the problem is probably that they are non-CM fonts\n"
            "kolmo: (such as circle10 or line10) created with a MF with the CM base\n"
            "kolmo: preloaded .\n"
            "kolmo: Font line10 at 300 dpi has most likely been made improperly;\n");
}

// Checksums are compared only when both are nonzero, so 0 against 7 passes silently either way
// round and 7 against 8 warns. A design size may be off by the tolerance itself, 66 DVI units, but
// not by 67 in either direction.
TEST_F(PkTest, ChecksumAndDesignSizeWarnings) {
  const struct {
    uint32_t file_checksum, font_checksum;
    int32_t design_offset;  // DVI units added to the file's design size
    bool checksum_warning, design_warning;
  } cases[] = {
      {0, 0, 0, false, false},       {0, 7, 0, false, false},  {7, 0, 0, false, false},
      {7, 7, 0, false, false},       {7, 8, 0, true, false},   {0, 0, 66, false, false},
      {0, 0, 67, false, true},       {0, 0, -67, false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    reset_fonts();
    // The offsets 66 and 67 lie on the two sides of this value; if the units changed, the cases
    // would no longer test the boundary.
    ASSERT_EQ(dvi_units.size_tolerance, 66);
    std::string name = "cs" + std::to_string(n++);
    // fix_to_dvi is 1/16, so 16 fix units are one DVI unit.
    install(name.c_str(), 300,
            pk_bytes({.design_size = (10 << 20) + 16 * c.design_offset,
                      .checksum = c.file_checksum,
                      .chars = {bitmap_char(65, glyph)}}));
    FontRecord* f = define(name.c_str(), 655360, c.font_checksum);
    ::testing::internal::CaptureStderr();
    load_pk_font(f);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string file = name + ".300pk";
    EXPECT_EQ(err.find("Checksum mismatch in font " + file) != std::string::npos, c.checksum_warning)
        << name << err;
    EXPECT_EQ(err.find("Design size mismatch in font " + file) != std::string::npos,
              c.design_warning)
        << name << err;
  }
}

using PkDeathTest = PkTest;

TEST_F(PkDeathTest, BadFilesEndTheRun) {
  Bytes good = pk_bytes({.chars = {bitmap_char(65, glyph)}});
  PkChar tiny = bitmap_char(65, glyph);
  tiny.pl_adjust = -8;  // n = 0
  // One past the largest code, 255. Only the long form can express it, as the others store the
  // code in a single byte.
  PkChar far_code = bitmap_char(256, glyph, Form::long_form);
  PkChar lying = bitmap_char(65, glyph, Form::long_form);
  lying.pl_adjust = 0x7fff0000;  // a packet of 2 GB in a file of 60 bytes
  const struct {
    const char* what;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"no pre", Bytes{246, 89}, "expected pre"},
      {"wrong id", Bytes{247, 90}, "wrong id byte"},
      {"ends in preamble", Bytes(good.begin(), good.begin() + 10), "unexpected eof"},
      {"ends in a packet", Bytes(good.begin(), good.end() - 3), "unexpected eof"},
      {"no post", pk_bytes({.chars = {bitmap_char(65, glyph)}, .post = false}), "unexpected eof"},
      {"code out of range", pk_bytes({.chars = {far_code}}), "character code out of range"},
      {"packet length 0", pk_bytes({.chars = {tiny}}), "packet length too small"},
      {"packet length past the file", pk_bytes({.chars = {lying}}), "unexpected eof"},
      {"command 247", pk_bytes({.before_post = {247}}), "unexpected command"},
      {"special longer than file", pk_bytes({.before_post = {243, 0x7f, 0, 0, 0}, .post = false}),
       "unexpected eof"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install("cmr10", 300, c.bytes);
    FontRecord* f = define("cmr10");
    std::string expected = "kolmo: ! Bad PK file cmr10.300pk: " + std::string(c.reason);
    // The load runs in a child process, so the exit and whatever it did to the font tables leave
    // this process untouched, and the next case can go on without a reset.
    EXPECT_EXIT(load_pk_font(f), ::testing::ExitedWithCode(1), regex_literal(expected));
  }
}

// A raster that needs more bytes than its packet holds is loaded like any
// other: it is refused when the character is first unpacked, by the
// download or the compressor, with the PK file's name, and not before.
TEST_F(PkDeathTest, RasterBeyondPacketEndsTheRunWhenUsed) {
  for (Form form : {Form::short_form, Form::extended, Form::long_form}) {
    PkChar cut = bitmap_char(66, glyph, form);
    // Drops the byte 60, leaving 8 bits where 4 x 3 pixels need 12. The packet length is computed
    // from the shortened raster, so the file itself reads without error and the load succeeds.
    cut.raster.pop_back();  // the raster needs one byte more than the packet has
    SCOPED_TRACE(static_cast<int>(form));
    install("cmr10", 300, pk_bytes({.chars = {bitmap_char(65, glyph), cut}}));
    // A different scaled size for each form (655360, 656360, 657360) gives each its own record,
    // rather than the one already loaded from the previous form's file.
    FontRecord* f = define("cmr10", 655360 + 1000 * static_cast<int>(form));
    load_pk_font(f);
    ASSERT_EQ(f->state, FONT_LOADED);
    ASSERT_NE(f->chars[66].packet, nullptr);
    const std::string expected = "kolmo: ! Bad PK file cmr10.300pk: packet length too small";
    Bytes out(64, 0);
    const GlyphFields good = glyph_fields(f->chars[65].packet);
    EXPECT_EQ(unpack_char(&f->chars[65], good, out.data()), 1);  // 12 bits
    const GlyphFields bad = glyph_fields(f->chars[66].packet);
    EXPECT_EXIT(unpack_char(&f->chars[66], bad, out.data()), ::testing::ExitedWithCode(1),
                regex_literal(expected));
    settings.compress_fonts = true;
    EXPECT_EXIT(compress_char(&f->chars[66]), ::testing::ExitedWithCode(1), regex_literal(expected));
    // Restored because the loop does not reset the settings: the next form would otherwise be
    // loaded with compression on.
    settings.compress_fonts = false;
  }
}

}  // namespace
