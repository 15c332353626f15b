// Packing without fonts: made-up glyphs written to PK and read back by the
// test's own decoder, in every raster and packet form.
#include <gtest/gtest.h>

#include <random>

#include "pk_decode.h"
#include "pk_write.h"

using namespace mkpk;

namespace {

// Turns text rows into a glyph, '#' for black and any other character for white. The width comes
// from the first row alone, so all rows must have the same length or pixels no longer holds w * h
// entries. The fixed code 65 is what the tests look up after decoding, and an empty list gives a 0
// by 0 glyph that the other builders fill in.
Glyph glyph_from_rows(const std::vector<std::string>& rows, int32_t hoff = 0, int32_t voff = 0)
{
    Glyph g;
    g.code = 65;
    g.tfm_width = 500000;
    g.dx = 20;
    g.h = int32_t(rows.size());
    g.w = rows.empty() ? 0 : int32_t(rows[0].size());
    g.hoff = hoff;
    g.voff = voff;
    for (const std::string& r : rows)
        for (char c : r)
            g.pixels.push_back(c == '#');
    return g;
}

// Calls pixel(x, y) row by row, the order in which the decoder returns pixels. The callback must
// return 0 or 1, because expect_same compares the values directly. It is a plain function pointer,
// so a lambda passed here cannot capture.
Glyph filled(int32_t w, int32_t h, uint8_t (*pixel)(int32_t, int32_t))
{
    Glyph g = glyph_from_rows({});
    g.w = w;
    g.h = h;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            g.pixels.push_back(pixel(x, y));
    return g;
}

// Random pixels that hardly form runs, which keeps the raster large in either form. The fixed seed
// gives the same glyph on each run.
Glyph noise(int32_t w, int32_t h)
{
    Glyph g = glyph_from_rows({});
    std::mt19937 random(7);
    g.w = w;
    g.h = h;
    for (int32_t i = 0; i < w * h; i++)
        g.pixels.push_back(uint8_t(random() & 1));
    return g;
}

// Wraps glyphs in a complete PK file. FileFraming checks the decoded file against the constants
// set here, so the two must change together.
std::vector<uint8_t> pk_with(const std::vector<Glyph>& glyphs, PackOptions options)
{
    PkFont font;
    // 10 points in units of 2^-20, the fixed-point form used for design sizes.
    font.design_size = 10 << 20;
    font.checksum = 0x12345678;
    font.dpi = 600;
    font.comment = "test";
    font.glyphs = glyphs;
    return write_pk(font, options);
}

void expect_same(const Glyph& g, const DecodedChar& c)
{
    EXPECT_EQ(c.w, g.w);
    EXPECT_EQ(c.h, g.h);
    EXPECT_EQ(c.hoff, g.hoff);
    EXPECT_EQ(c.voff, g.voff);
    EXPECT_EQ(c.dx, g.dx);
    // Only the long form carries a dy field; in the two shorter forms the decoder leaves its
    // default of 0.
    EXPECT_EQ(c.dy, 0);
    EXPECT_EQ(c.tfm_width, g.tfm_width);
    EXPECT_EQ(c.pixels, g.pixels);
}

struct PackCase {
    const char* what;
    Glyph glyph;
    // A floor, not an exact answer: asking for a smaller form than this must still give this one.
    int least_form;  // 0 short, 1 extended short, 2 long: what the numbers need
};

std::vector<PackCase> pack_cases()
{
    // Most entries sit at a limit of some field. Offsets are signed, so -128 and 127 still fit the
    // short form while 128 and -129 do not, and 40000 exceeds 32767, the most the extended form
    // holds. The 100 by 100 noise takes 10000 bits, or 1250 bytes, more than the 1023 a short
    // packet length can express. A height of 70000 exceeds 65535 and so needs the long form.
    std::vector<PackCase> cases = {
        {"single pixel", glyph_from_rows({"#"}), 0},
        {"blank glyph", glyph_from_rows({}), 0},
        {"white first, runs across rows", glyph_from_rows({"..##", "#...", "...#"}, 2, 2), 0},
        {"width 17, last bits of each row", glyph_from_rows({"#...............#", ".###############."}), 0},
        {"repeated row in the middle",
         glyph_from_rows({"######", "#....#", "#....#", "#....#", "######"}), 0},
        {"repeated rows at the end", glyph_from_rows({"......", ".#..#.", ".#..#.", ".#..#."}), 0},
        {"one repeat then another",
         glyph_from_rows({"#..#", "#..#", ".##.", ".##.", ".##.", "#..#"}), 0},
        {"uniform rows between repeats",
         glyph_from_rows({"#.#.", "#.#.", "####", "####", "....", "....", ".#.#", ".#.#"}), 0},
        {"run ending where a repeated row ends",
         glyph_from_rows({"##..", "##..", "..##", "..##"}), 0},
        {"negative offsets", glyph_from_rows({"#.#", ".#."}, -128, 127), 0},
        {"all black square", filled(40, 40, [](int32_t, int32_t) -> uint8_t { return 1; }), 0},
        {"checkerboard", filled(40, 40, [](int32_t x, int32_t y) -> uint8_t { return (x + y) & 1; }), 0},
        {"wider than 255", filled(300, 3, [](int32_t x, int32_t) -> uint8_t { return x > 100; }), 1},
        {"bit map over 1024 bytes", noise(100, 100), 1},
        {"hoff beyond a byte", glyph_from_rows({"#"}, 128, 0), 1},
        {"voff below a byte", glyph_from_rows({"#"}, 0, -129), 1},
        {"hoff beyond 16 bits", glyph_from_rows({"#"}, 40000, 0), 2},
        {"tall stripe of runs", filled(2, 70000, [](int32_t x, int32_t) -> uint8_t { return x == 0; }), 2},
    };
    // The short form has one unsigned byte for the escapement, so 300 needs the two-byte field of
    // the extended form.
    Glyph wide_dx = glyph_from_rows({"#"});
    wide_dx.dx = 300;
    cases.push_back({"escapement over 255", wide_dx, 1});
    Glyph huge_dx = wide_dx;
    huge_dx.dx = 30000;
    cases.push_back({"escapement of 30000 pixels fits the extended form", huge_dx, 1});
    // Both shorter forms store the escapement unsigned, so even a small negative value needs the
    // long form.
    Glyph negative = glyph_from_rows({"#"});
    negative.dx = -5;
    cases.push_back({"negative escapement", negative, 2});
    // The shorter forms store the TFM width as three unsigned bytes; only the long form has a
    // signed four-byte field.
    Glyph negative_width = glyph_from_rows({"#"});
    negative_width.tfm_width = -1000;
    cases.push_back({"negative TFM width", negative_width, 2});
    return cases;
}

TEST(MkpkPack, EveryFormReadsBackExactly)
{
    // The order matters: after automatic, the index less one is the form number the decoder
    // reports.
    const PacketForm forms[] = {PacketForm::automatic, PacketForm::short_form, PacketForm::extended_short,
                                PacketForm::long_form};
    const RasterForm rasters[] = {RasterForm::automatic, RasterForm::bitmap, RasterForm::runs};
    for (const PackCase& c : pack_cases())
        for (int f = 0; f < 4; f++)
            for (RasterForm raster : rasters) {
                SCOPED_TRACE(std::string(c.what) + ", form " + std::to_string(f) + ", raster " +
                             std::to_string(int(raster)));
                std::vector<uint8_t> file = pk_with({c.glyph}, {forms[f], raster});
                DecodedFont font;
                std::string error;
                ASSERT_TRUE(decode_pk(file, font, error)) << error;
                // Stops here if the character is absent, since at() below would throw.
                ASSERT_EQ(font.chars.count(65), 1u);
                const DecodedChar& d = font.chars.at(65);
                expect_same(c.glyph, d);
                // The larger of the form needed and the form asked for. A 300 pixel wide glyph
                // with the short form requested (f = 1) gives max(1, 0) = 1; a single pixel with
                // the long form requested (f = 3) gives max(0, 2) = 2.
                EXPECT_EQ(d.form, std::max(c.least_form, f == 0 ? 0 : f - 1));
                bool has_pixels = c.glyph.w > 0 && c.glyph.h > 0;
                // A glyph without pixels has no runs to code, so it is expected as a bit map even
                // when runs were requested. The automatic choice for other glyphs is left
                // unchecked here.
                if (raster == RasterForm::bitmap || !has_pixels) {
                    EXPECT_EQ(d.dyn_f, 14);
                }
                if (raster == RasterForm::runs && has_pixels) {
                    EXPECT_LT(d.dyn_f, 14);
                }
            }
}

// Glyphs made of a few row patterns, each repeated a random number of
// times (so repeat counts meet uniform rows, runs across rows and rows at
// the edges in many combinations), read back exactly in both raster forms.
TEST(MkpkPack, RandomRowPatternsReadBack)
{
    // One generator serves all rounds, so an added or removed draw changes every later glyph. The
    // fixed seed lets a failing round be repeated from its number.
    std::mt19937 random(2024);
    for (int round = 0; round < 400; round++) {
        Glyph g = glyph_from_rows({});
        g.w = int32_t(1 + random() % 40);
        std::vector<std::vector<uint8_t>> patterns(1 + random() % 4);
        for (auto& row : patterns) {
            int kind = int(random() % 4);  // white, black, a few blocks, noise
            // For the blocks, x * 3 / w numbers the thirds of the row and the low bit blackens the
            // middle one: with w = 6 the row is 0 0 1 1 0 0.
            for (int32_t x = 0; x < g.w; x++)
                row.push_back(kind == 0   ? 0
                              : kind == 1 ? 1
                              : kind == 2 ? uint8_t((x * 3 / g.w) & 1)
                                          : uint8_t(random() & 1));
        }
        int pieces = int(1 + random() % 6);
        // Neighbouring pieces may draw the same pattern, so a row can occur more than five times
        // in succession, up to 6 * 5 = 30.
        for (int i = 0; i < pieces; i++) {
            const auto& row = patterns[random() % patterns.size()];
            int copies = int(1 + random() % 5);
            for (int c = 0; c < copies; c++)
                g.pixels.insert(g.pixels.end(), row.begin(), row.end());
            g.h += copies;
        }
        for (RasterForm raster : {RasterForm::automatic, RasterForm::runs}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", raster " + std::to_string(int(raster)));
            DecodedFont font;
            std::string error;
            ASSERT_TRUE(decode_pk(pk_with({g}, {PacketForm::automatic, raster}), font, error)) << error;
            expect_same(g, font.chars.at(65));
        }
    }
}

// The solid square is a single run of 1600 pixels. The checkerboard has 1561 runs, as the pixels
// on either side of a row boundary match; at a nybble or more per run that is at least 781 bytes,
// against 200 for the bit map.
TEST(MkpkPack, SmallerRasterFormIsChosen)
{
    struct Case {
        const char* what;
        Glyph glyph;
        bool runs;
    } cases[] = {
        {"a solid square packs to runs", filled(40, 40, [](int32_t, int32_t) -> uint8_t { return 1; }), true},
        {"a checkerboard stays a bit map",
         filled(40, 40, [](int32_t x, int32_t y) -> uint8_t { return (x + y) & 1; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackedRaster r = pack_raster(c.glyph, RasterForm::automatic);
        EXPECT_EQ(r.dyn_f < 14, c.runs);
        EXPECT_LE(r.bytes.size(), pack_bitmap(c.glyph).bytes.size());
    }
}

// Run lengths at the edges of the one-, two- and many-nybble numbers, for
// every dyn_f, in a single row (so in the long form: it is wider than
// 65535 pixels).
TEST(MkpkPack, PackedNumbersForEveryDynF)
{
    for (int dyn_f = 1; dyn_f <= 13; dyn_f++) {
        SCOPED_TRACE("dyn_f " + std::to_string(dyn_f));
        // The largest number that fits two nybbles. For dyn_f 10 it is 3 * 16 + 10 = 58, so 59 is
        // the first to need the longer coding.
        uint32_t limit = uint32_t(13 - dyn_f) * 16 + uint32_t(dyn_f);
        std::vector<uint32_t> runs = {1, uint32_t(dyn_f), uint32_t(dyn_f) + 1, limit, limit + 1,
                                      limit + 2, 255, 256, 4095, 4096, 70000, 1};
        Glyph g = glyph_from_rows({});
        g.h = 1;
        uint8_t colour = 1;
        for (uint32_t n : runs) {
            g.pixels.insert(g.pixels.end(), n, colour);
            // Neighbouring runs must differ in colour, or they would merge into one run of another
            // length.
            colour ^= 1;
        }
        g.w = int32_t(g.pixels.size());
        PackedRaster raster;
        // dyn_f is passed in rather than chosen by size, so the coding under test is certain to be
        // the one used.
        ASSERT_TRUE(pack_runs(g, dyn_f, raster));
        EXPECT_EQ(raster.dyn_f, dyn_f);
        std::vector<uint8_t> file = pk_with({}, {});
        // Keeps only the preamble of a file without glyphs: three bytes up to and including the
        // comment length, the comment, and four four-byte fields. With the comment "test" that is
        // 3 + 4 + 16 = 23 bytes.
        size_t preamble = 3 + file[2] + 16;
        file.resize(preamble);
        write_char_packet(file, g, raster, packet_form_for(g, raster.bytes.size(), PacketForm::automatic));
        // Ends the hand-built file as the decoder requires: the postamble command, then no-ops up
        // to a multiple of four bytes.
        file.push_back(245);
        while (file.size() % 4)
            file.push_back(246);
        DecodedFont font;
        std::string error;
        ASSERT_TRUE(decode_pk(file, font, error)) << error;
        expect_same(g, font.chars.at(65));
    }
}

TEST(MkpkPack, FileFraming)
{
    Glyph a = glyph_from_rows({"#"});
    Glyph b = glyph_from_rows({"##"});
    // The decoder refuses two packets with one code, so the second glyph needs its own.
    b.code = 7;
    std::vector<uint8_t> file = pk_with({a, b}, {});
    DecodedFont font;
    std::string error;
    ASSERT_TRUE(decode_pk(file, font, error)) << error;
    EXPECT_EQ(font.comment, "test");
    EXPECT_EQ(font.design_size, 10 << 20);
    EXPECT_EQ(font.checksum, 0x12345678u);
    // 600 / 72.27 pixels per point, in 2^-16 units.
    EXPECT_EQ(font.hppp, 544093);
    EXPECT_EQ(font.vppp, 544093);
    EXPECT_EQ(font.chars.size(), 2u);
    EXPECT_EQ(file.size() % 4, 0u);
}

// Offsets shrink by the columns removed on the left and the rows removed at the top. In the first
// case one of each goes, so 10, 20 becomes 9, 19; margins on the right and at the bottom leave
// them alone. A glyph with no black pixel ends with zero size and zero offsets.
TEST(MkpkPack, TrimKeepsEveryPixelInPlace)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<std::string> trimmed;
        int32_t hoff, voff;  // after trimming, from 10, 20
    } cases[] = {
        {"margins on all sides", {".....", "..#..", ".##..", "....."}, {".#", "##"}, 9, 19},
        {"nothing to trim", {"#.", ".#"}, {"#.", ".#"}, 10, 20},
        {"blank glyph", {"...", "..."}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Glyph g = glyph_from_rows(c.rows, 10, 20);
        trim_glyph(g);
        Glyph want = glyph_from_rows(c.trimmed, c.hoff, c.voff);
        EXPECT_EQ(g.w, want.w);
        EXPECT_EQ(g.h, want.h);
        EXPECT_EQ(g.hoff, want.hoff);
        EXPECT_EQ(g.voff, want.voff);
        EXPECT_EQ(g.pixels, want.pixels);
    }
}

}  // namespace
