// Real fonts from the test font set-up: generated PK files read back to
// exactly FreeType's rasters, and the BaKoMa and Latin Modern mappings.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "files.h"
#include "font_map.h"
#include "make_font.h"
#include "pk_decode.h"
#include "scratch.h"

using namespace mkpk;
namespace fs = std::filesystem;

namespace {

const std::string font_dir = MKPK_TEST_FONT_DIR;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and so
// must be expanded in the test body itself. The do-while makes it a single statement.
#define NEED_FONTS()                                                                \
    do {                                                                            \
        if (!fs::is_directory(font_dir + "/tfm"))                                   \
            GTEST_SKIP() << "no test fonts in " << font_dir << " (run the set-up)"; \
    } while (0)

// Merges the entries of every .map file in the type1 directory whose file name the predicate
// accepts, keyed by font name.
std::map<std::string, MapEntry> read_maps(bool (*wanted)(const std::string&))
{
    std::map<std::string, MapEntry> entries;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(font_dir + "/type1"))
        if (e.path().extension() == ".map" && wanted(e.path().filename().string()))
            files.push_back(e.path().string());
    // Directory order is unspecified. Sorting makes the maps merge in the same order on every run,
    // which matters if two of them name the same font.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        std::vector<uint8_t> bytes;
        std::string error;
        // A map that cannot be read is left out without a failure here. Its fonts show up later,
        // as a throw from maps.at or as a count that is too low.
        if (read_file(f, bytes, 1 << 24, error))
            parse_font_map(std::string(bytes.begin(), bytes.end()), entries);
    }
    return entries;
}

// The TFM and the TrueType file share the font's name, and this layout needs no encoding file.
FontSource bakoma_source(const std::string& name)
{
    FontSource s;
    s.name = name;
    s.tfm_file = font_dir + "/tfm/" + name + ".tfm";
    s.outline_file = font_dir + "/ttf/" + name + ".ttf";
    s.layout = Layout::bakoma;
    return s;
}

// The outline name comes from the map, since it can differ from the TFM name: ec-lmr10 uses
// lmr10.pfb. When the map gives no encoding, encoding_file is left holding just the directory, and
// the builtin layout tells freetype_rasters below not to open it.
FontSource type1_source(const std::string& name, const MapEntry& entry)
{
    FontSource s;
    s.name = name;
    s.tfm_file = font_dir + "/tfm/" + name + ".tfm";
    s.outline_file = font_dir + "/type1/" + entry.outline_file;
    s.encoding_file = font_dir + "/type1/" + entry.encoding_file;
    s.layout = entry.encoding_file.empty() ? Layout::builtin : Layout::by_name;
    return s;
}

bool is_latin_modern_map(const std::string& f)
{
    // rfind with position 0 is a test for a prefix. A name starting with lm-rep- passes the first
    // half as an lm name and is turned away by the second.
    return (f.rfind("lm", 0) == 0 || f == "cork-lm.map") && f.rfind("lm-rep-", 0) != 0;
}

bool is_text_map(const std::string& f)
{
    return f.rfind("lm-rep-", 0) != 0;
}

// A raster reduced to its black pixels: the bounding box of the black
// pixels (relative to the reference point, device rows down) and the
// pixels inside it. Two rasters put the same pixels on the page exactly
// when these are equal.
struct Placed {
    int32_t left = 0, top = 0, w = 0, h = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const Placed&) const = default;
};

// Pixels are one byte each, row by row; left and top place the raster's first pixel relative to
// the reference point. Trimming white margins lets rasters with different borders compare equal.
// For example, one row 0 1 1 0 with left -1 becomes left 0, width 2, pixels 1 1.
Placed placed(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, int32_t left, int32_t top)
{
    // The box starts inside out, so the first black pixel sets all four edges. If x1 is still -1
    // afterwards there was no black pixel, and the result is the default Placed whatever the
    // raster's size or position.
    int32_t x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            if (pixels[size_t(y) * w + x]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    Placed p;
    if (x1 < 0)
        return p;
    p.left = left + x0;
    p.top = top + y0;
    p.w = x1 - x0 + 1;
    p.h = y1 - y0 + 1;
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++)
            p.pixels.push_back(pixels[size_t(y) * w + x]);
    return p;
}

// FreeType's own monochrome raster of every character, rendered here with
// the settings kolmo-mkpk promises: at the design size in pixels, unhinted
// unless hinting was asked for.
std::map<int, Placed> freetype_rasters(const FontSource& source, int dpi, const PkFont& font)
{
    std::map<int, Placed> out;
    FT_Library lib;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, source.outline_file.c_str(), 0, &face), 0);
    // The design size is in units of 2^-20 point, and there are 72.27 points to the inch. A 10 pt
    // font at 300 dpi gives 10 * 300 / 72.27 = 41.51 pixels to the em.
    double ppem = font.design_size / 1048576.0 * dpi / 72.27;
    // FreeType takes the size in 64ths of a point. At 72 dpi its point is one pixel, so the pixel
    // size can be passed directly: 41.51 becomes 2657.
    EXPECT_EQ(FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(ppem * 64)), 72, 72), 0);
    // Opened from the same file as face, so the glyph indexes found through it are valid there.
    // The mapping is shared with the code under test; whether it picks the right glyphs is what
    // the layout tests further down check.
    OutlineFont lookup;  // only for the code-to-glyph mapping
    std::string error;
    EXPECT_TRUE(open_outline(source.outline_file, lookup, error)) << error;
    EncodingVector encoding;
    if (source.layout == Layout::by_name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(read_file(source.encoding_file, bytes, 1 << 20, error));
        EXPECT_TRUE(parse_encoding(std::string(bytes.begin(), bytes.end()), encoding, error));
    }
    for (const Glyph& g : font.glyphs) {
        std::string label;
        unsigned index = find_glyph(lookup, source.layout, &encoding, g.code, label);
        // Bitmaps embedded in the font are ignored, so the raster always comes from the outline.
        FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO | (source.hinting ? 0 : FT_LOAD_NO_HINTING);
        EXPECT_EQ(FT_Load_Glyph(face, index, flags), 0);
        EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        std::vector<uint8_t> pixels;
        // FreeType packs eight pixels to a byte, leftmost in the highest bit, and pitch is the
        // number of bytes from one row to the next. Pixel x = 10 is in byte 1, shifted down by 7 -
        // 2 = 5.
        for (unsigned y = 0; y < bm.rows; y++)
            for (unsigned x = 0; x < bm.width; x++)
                pixels.push_back((bm.buffer[y * unsigned(bm.pitch) + x / 8] >> (7 - x % 8)) & 1);
        // Row 0 is bitmap_top pixels above the baseline; the reference
        // row (device row 0) is the one just above it.
        out[g.code] = placed(pixels, int32_t(bm.width), int32_t(bm.rows), face->glyph->bitmap_left,
                             1 - face->glyph->bitmap_top);
    }
    // The face belongs to the library, so it has to be released first.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out;
}

struct RoundTrip {
    const char* name;
    int dpi;
    bool hinting;
};

// Every character of each font, in every packet and raster form, decodes
// to FreeType's raster at the PK offsets; widths and escapements are the
// TFM's.
TEST(MkpkFonts, PkFilesReadBackToFreeTypeRasters)
{
    NEED_FONTS();
    // Needed for the fonts below that have no TrueType file; maps.at throws if one of them is in
    // no map.
    auto maps = read_maps(is_text_map);
    const RoundTrip cases[] = {{"cmr10", 300, false},    {"cmr10", 600, false},    {"cmex10", 1200, false},
                               {"cmmi5", 300, false},    {"ec-lmr10", 600, false}, {"ec-lmbx12", 1200, false},
                               {"ec-qplr", 300, false},  {"cmr10", 300, true},     {"ec-lmr10", 300, true}};
    const PacketForm forms[] = {PacketForm::automatic, PacketForm::extended_short, PacketForm::long_form};
    const RasterForm rasters[] = {RasterForm::automatic, RasterForm::bitmap, RasterForm::runs};
    // Collects the packet forms met in the decoded files, over all fonts and settings, for the
    // check at the end.
    std::set<int> forms_seen;
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.dpi) + (c.hinting ? ", hinted" : ""));
        // A TrueType file under the font's own name takes precedence over a map entry.
        FontSource source = fs::exists(font_dir + "/ttf/" + c.name + ".ttf")
                                ? bakoma_source(c.name)
                                : type1_source(c.name, maps.at(c.name));
        source.hinting = c.hinting;
        PkFont font;
        BuildReport report;
        std::string error;
        ASSERT_TRUE(build_pk_font(source, c.dpi, font, report, error)) << error;
        ASSERT_FALSE(font.glyphs.empty());
        // Rendered once per font, because the expected pixels do not depend on how the file is
        // packed. All nine combinations of packet and raster form are compared with it.
        std::map<int, Placed> want = freetype_rasters(source, c.dpi, font);
        for (PacketForm form : forms)
            for (RasterForm raster : rasters) {
                DecodedFont decoded;
                ASSERT_TRUE(decode_pk(write_pk(font, {form, raster}), decoded, error)) << error;
                EXPECT_EQ(decoded.design_size, font.design_size);
                EXPECT_EQ(decoded.checksum, font.checksum);
                // With equal counts, finding every glyph's code in the loop below also shows that
                // the file has no extra characters.
                ASSERT_EQ(decoded.chars.size(), font.glyphs.size());
                for (const Glyph& g : font.glyphs) {
                    const DecodedChar& d = decoded.chars.at(g.code);
                    forms_seen.insert(d.form);
                    // PK offsets run from the raster's top left pixel to the reference pixel, so
                    // they are negated to give its position. A voff of 27 gives top -27, the same
                    // as a FreeType bitmap_top of 28, since 1 - 28 = -27.
                    EXPECT_TRUE(placed(d.pixels, d.w, d.h, -d.hoff, -d.voff) == want.at(g.code))
                        << "character " << g.code;
                    EXPECT_EQ(d.tfm_width, g.tfm_width);
                    // The TFM width is a fraction of the design size, also in units of 2^-20. A
                    // width of 524288 is half of it: for 10 pt at 300 dpi, 0.5 * 41.51 = 20.76
                    // pixels, and the escapement must be 21.
                    double tfm_pixels = g.tfm_width / 1048576.0 * font.design_size / 1048576.0 * c.dpi / 72.27;
                    EXPECT_EQ(d.dx, int32_t(std::floor(tfm_pixels + 0.5))) << "character " << g.code;
                }
            }
    }
    // All three packet forms must have turned up, or part of the decoding above was never
    // exercised.
    EXPECT_EQ(forms_seen, (std::set<int>{0, 1, 2}));
}

// Glyphs whose advance in the BaKoMa font itself is zero although the TFM
// width is not: their names show they are the right glyphs; the TrueType
// files lack their metrics.
const std::set<std::pair<std::string, int>> bakoma_zero_advances = {
    {"msam5", 33},  {"msbm10", 91}, {"msbm10", 92}, {"msbm10", 93}, {"msbm10", 94}, {"msbm5", 91},
    {"msbm5", 92},  {"msbm5", 93},  {"msbm5", 94},  {"msbm6", 91},  {"msbm6", 92},  {"msbm6", 93},
    {"msbm6", 94},  {"msbm7", 92},  {"msbm7", 94},  {"msbm8", 92},  {"msbm8", 94},  {"msbm9", 91},
    {"msbm9", 92},  {"msbm9", 93},  {"msbm9", 94},
};
// Keyed by code alone, which works because a code stands for the same glyph in every font listed
// above. Each code used in that set needs an entry here, or at() throws.
const std::map<int, std::string> zero_advance_glyph = {
    {33, "squiggleleftright"}, {91, "hatwide"}, {92, "hatwider"}, {93, "tildewide"}, {94, "tildewider"}};

TEST(MkpkFonts, BakomaLayoutMatchesEveryTfm)
{
    NEED_FONTS();
    int fonts = 0;
    // There is no filter on the extension: every entry in the directory is taken for a font whose
    // TFM file has the same stem.
    for (const auto& e : fs::directory_iterator(font_dir + "/ttf")) {
        std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        fonts++;
        PkFont font;
        BuildReport report;
        std::string error;
        ASSERT_TRUE(build_pk_font(bakoma_source(name), 600, font, report, error, false)) << error;
        for (const CharIssue& m : report.missing)
            ADD_FAILURE() << "character " << m.code << " has no glyph " << m.label;
        for (const CharIssue& m : report.advance_off) {
            // The listed pairs are excused only while the advance is exactly zero and the glyph
            // has the expected name. An entry that no longer turns up in the report is not an
            // error.
            if (bakoma_zero_advances.count({name, m.code})) {
                EXPECT_EQ(m.advance, 0.0) << "character " << m.code;
                EXPECT_EQ(m.glyph, zero_advance_glyph.at(m.code)) << "character " << m.code;
            }
            else
                ADD_FAILURE() << "character " << m.code << " " << m.label << ": advance " << m.advance
                              << " pixels, TFM " << m.tfm;
        }
    }
    // Guards against an empty or partial font directory, with which the loop would pass having
    // checked little or nothing.
    EXPECT_GT(fonts, 100);
}

// Latin Modern and TeX Gyre through their encoding vectors: every TFM
// character has its glyph, with the TFM's advance.
TEST(MkpkFonts, EncodingVectorsMatchEveryTfm)
{
    NEED_FONTS();
    int latin_modern = 0;
    for (const auto& [name, entry] : read_maps(is_text_map)) {
        // Maps may name fonts that are not installed, and those are skipped. Fonts with a TrueType
        // file are left to the BaKoMa test above.
        if (!fs::exists(font_dir + "/tfm/" + name + ".tfm") || fs::exists(font_dir + "/ttf/" + name + ".ttf"))
            continue;
        SCOPED_TRACE(name);
        // Goes by the outline file and not the font name, which may start with an encoding prefix,
        // as in ec-lmr10.
        if (entry.outline_file.rfind("lm", 0) == 0)
            latin_modern++;
        PkFont font;
        BuildReport report;
        std::string error;
        ASSERT_TRUE(build_pk_font(type1_source(name, entry), 600, font, report, error, false)) << error;
        for (const CharIssue& m : report.missing)
            ADD_FAILURE() << "character " << m.code << " has no glyph " << m.label;
        for (const CharIssue& m : report.advance_off)
            ADD_FAILURE() << "character " << m.code << " " << m.label << ": advance " << m.advance
                          << " pixels, TFM " << m.tfm;
    }
    // Shows that the maps were really read and that their fonts were not all skipped.
    EXPECT_GT(latin_modern, 100);
}

TEST(MkpkFonts, MissingGlyphsAreReportedByName)
{
    NEED_FONTS();
    auto maps = read_maps(is_latin_modern_map);
    FontSource source = type1_source("ec-lmr10", maps.at("ec-lmr10"));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(read_file(source.encoding_file, bytes, 1 << 20, error));
    EncodingVector encoding;
    ASSERT_TRUE(parse_encoding(std::string(bytes.begin(), bytes.end()), encoding, error));
    // The test depends on code 65 being A in this encoding, so that is settled before the name is
    // replaced.
    ASSERT_EQ(encoding.glyph[65], "A");
    std::string text = "/Broken [";
    // Writes out the whole vector again in the same order with only entry 65 changed. Every other
    // character keeps its glyph, so exactly one can be missing.
    for (int i = 0; i < 256; i++)
        text += " /" + (i == 65 ? std::string("nosuchglyph") : encoding.glyph[size_t(i)]);
    text += " ] def\n";
    testkit::ScratchDir scratch;
    std::string enc = scratch.file("broken.enc");
    ASSERT_TRUE(testkit::write_file(enc, text));
    // The TFM and outline files stay the real ones, so the altered name is the only cause of a
    // report.
    source.encoding_file = enc;
    PkFont font;
    BuildReport report;
    bool built = build_pk_font(source, 300, font, report, error);
    // A missing glyph is no reason to refuse the font; it is listed in the report instead.
    ASSERT_TRUE(built) << error;
    ASSERT_EQ(report.missing.size(), 1u);
    EXPECT_EQ(report.missing[0].code, 65);
    EXPECT_EQ(report.missing[0].label, "/nosuchglyph");
    // The character must be left out of the font altogether, not kept as an empty glyph.
    for (const Glyph& g : font.glyphs)
        EXPECT_NE(g.code, 65);
}

}  // namespace

namespace {

// A design size that would make rasters of gigabytes is refused.
TEST(MkpkFonts, HugeSizesAreRefused)
{
    NEED_FONTS();
    FontSource source = bakoma_source("cmr10");
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(read_file(source.tfm_file, bytes, 1 << 20, error));
    // The design size follows 24 bytes of lengths and the 4-byte checksum, so this is its highest
    // byte. The 10 pt of cmr10, 0x00a00000, becomes 0x7fa00000, which is 2042 pt.
    bytes[28] = 0x7f;  // design size word: about 2048 pt
    testkit::ScratchDir scratch;
    std::string tfm = scratch.file("huge.tfm");
    ASSERT_TRUE(testkit::write_bytes(tfm, bytes));
    source.tfm_file = tfm;
    PkFont font;
    BuildReport report;
    // At 10000 dpi that makes about 282,500 pixels to the em.
    bool built = build_pk_font(source, 10000, font, report, error);
    EXPECT_FALSE(built);
    // Checks the reason as well, so that a refusal of the altered TFM file on other grounds does
    // not pass.
    EXPECT_NE(error.find("pixels to the em"), std::string::npos) << error;
}

}  // namespace
