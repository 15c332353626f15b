// The readers of outside text and metrics: TFM, encoding vectors, font-map
// lines, missfont.log lines and job files.
#include <gtest/gtest.h>

#include "encoding.h"
#include "font_map.h"
#include "requests.h"
#include "tfm_metrics.h"

using namespace mkpk;

namespace {

// Appends the low 16 bits, high byte first, the byte order of TFM files.
void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xffff);
}

// A TFM with characters bc..ec; character c gets width index index_of(c).
std::vector<uint8_t> make_tfm(uint32_t bc, uint32_t ec, const std::vector<uint32_t>& widths,
                              uint32_t (*index_of)(uint32_t))
{
    // Unsigned arithmetic lets the broken case bc = 5, ec = 2 through: chars wraps to minus two,
    // bc + chars is 3, and the character loop below never runs. The sums in lf still agree, so the
    // range is what is wrong with that file.
    uint32_t chars = ec + 1 - bc, nw = uint32_t(widths.size());
    // The file length in four-byte words: six for the twelve counts, then header, characters,
    // widths, one height and one depth. Characters 65 to 67 with three widths give 6 + 2 + 3 + 3 +
    // 2 = 16.
    uint32_t lh = 2, lf = 6 + lh + chars + nw + 1 + 1;  // one height, one depth
    std::vector<uint8_t> b;
    // The twelve counts in TFM order; the tables after the depths are left empty.
    for (uint32_t v : {lf, lh, bc, ec, nw, 1u, 1u, 0u, 0u, 0u, 0u, 0u})
        put16(b, v);
    put32(b, 0xCAFEBABE);
    put32(b, 10u << 20);
    // The width index is the top byte of a character's word, so index_of must return less than
    // 256. The other three bytes stay zero.
    for (uint32_t c = bc; c < bc + chars; c++)
        put32(b, index_of(c) << 24);
    for (uint32_t w : widths)
        put32(b, w);
    // The single height and the single depth, both zero.
    put32(b, 0);
    put32(b, 0);
    return b;
}

TEST(MkpkTfm, ReadsChecksumDesignSizeAndWidths)
{
    // Character 65 takes width 1, 67 takes width 2, and 66 takes index 0, which marks it as absent
    // although it lies between bc and ec.
    std::vector<uint8_t> b = make_tfm(65, 67, {0, 300000, 400000},
                                      [](uint32_t c) -> uint32_t { return c == 66 ? 0 : c == 65 ? 1 : 2; });
    TfmMetrics m;
    std::string error;
    ASSERT_TRUE(parse_tfm(b, m, error)) << error;
    EXPECT_EQ(m.checksum, 0xCAFEBABEu);
    EXPECT_EQ(m.design_size, 10 << 20);
    EXPECT_TRUE(m.exists[65]);
    EXPECT_FALSE(m.exists[66]);  // width index 0: no such character
    EXPECT_TRUE(m.exists[67]);
    // Just below bc, so there is no entry for it at all.
    EXPECT_FALSE(m.exists[64]);
    EXPECT_EQ(m.width[65], 300000);
    EXPECT_EQ(m.width[67], 400000);
}

TEST(MkpkTfm, RejectsBrokenFiles)
{
    auto one = [](uint32_t) -> uint32_t { return 1; };
    // Three characters and two widths make 15 words, or 60 bytes. Cutting at 40 therefore loses
    // part of the tables, and raising the low byte of lf claims 16 words for a file of 15.
    std::vector<uint8_t> good = make_tfm(0, 2, {0, 5}, one);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"ec above 255", make_tfm(0, 256, {0, 5}, one)},
        {"bc beyond ec + 1", make_tfm(5, 2, {0, 5}, one)},
        {"width index beyond the table", make_tfm(0, 2, {0, 5}, [](uint32_t) -> uint32_t { return 2; })},
        {"lf disagrees", [&] { auto b = good; b[1]++; return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmMetrics m;
        std::string error;
        EXPECT_FALSE(parse_tfm(c.bytes, m, error));
        // A refusal must also come with a reason.
        EXPECT_FALSE(error.empty());
    }
}

TEST(MkpkEncoding, ReadsNamesAndComments)
{
    EncodingVector e;
    std::string error;
    // The first line would supply a false name and bracket if comments were not skipped, and %/b
    // would add a glyph. /Gamma/Delta has no space between the names, so a slash must also end the
    // name before it.
    ASSERT_TRUE(parse_encoding("% header /notme [\n/TestEnc [ % first two\n/Gamma/Delta\n"
                               "/.notdef /a %/b\n/c ] def\n",
                               e, error))
        << error;
    EXPECT_EQ(e.name, "TestEnc");
    EXPECT_EQ(e.glyph[0], "Gamma");
    EXPECT_EQ(e.glyph[1], "Delta");
    EXPECT_EQ(e.glyph[2], ".notdef");
    EXPECT_EQ(e.glyph[3], "a");
    EXPECT_EQ(e.glyph[4], "c");
    // Slots past the end of the list read as .notdef, up to the last one, 255.
    EXPECT_EQ(e.glyph[5], ".notdef");
    EXPECT_EQ(e.glyph[255], ".notdef");
}

TEST(MkpkEncoding, RejectsBrokenVectors)
{
    std::string many = "/E [";
    // 257 names, one more than an encoding has slots.
    for (int i = 0; i < 257; i++)
        many += " /g" + std::to_string(i);
    many += " ] def";
    // In order: no opening bracket, no closing bracket, a number where a name belongs, and too
    // many names. The last pointer refers into many, which must not change from here on.
    const char* cases[] = {"/E /a /b", "/E [ /a /b", "/E [ /a 12 ] def", many.c_str()};
    for (const char* text : cases) {
        SCOPED_TRACE(std::string(text).substr(0, 30));
        EncodingVector e;
        std::string error;
        EXPECT_FALSE(parse_encoding(text, e, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(MkpkFontMap, FindsOutlineAndEncoding)
{
    std::map<std::string, MapEntry> m;
    // Covers the ways a file can be attached: <, << and < followed by a space, with or without
    // quoted instructions in front. A line without a font file makes no entry.
    parse_font_map("% comment line\n"
                   "ec-lmr10 LMRoman10-Regular \"enclmec ReEncodeFont\" <lm-ec.enc <lmr10.pfb\n"
                   "plain-a FontA <<a.pfa\n"
                   "lone-b FontB \"0.167 SlantFont\" < b.pfb\n"
                   "resident Times-Roman\n"
                   "ec-lmr10 Other <other.enc <other.pfb\n",
                   m);
    // Must come before the lookups below, since operator[] adds an entry for a missing name. The
    // resident font is checked with count for the same reason.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m["ec-lmr10"].outline_file, "lmr10.pfb");  // the first entry wins
    EXPECT_EQ(m["ec-lmr10"].encoding_file, "lm-ec.enc");
    EXPECT_EQ(m["plain-a"].outline_file, "a.pfa");
    EXPECT_EQ(m["plain-a"].encoding_file, "");
    EXPECT_EQ(m["lone-b"].outline_file, "b.pfb");
    EXPECT_EQ(m.count("resident"), 0u);
}

TEST(MkpkRequests, MissfontLines)
{
    // The command and its options vary, so the name has to be found in front of the numbers:
    // ljfour must not be taken for the font. The first number is the wanted resolution and the
    // second the base one, so cmr10 gives 329 and not 300. A path in place of a name, a resolution
    // of 0 and a missing magnification are all refused.
    struct Case {
        const char* line;
        const char* name;  // nullptr: no request
        int dpi;
    } cases[] = {
        {"command /c MakeTeXP cmr10 329 300  1.095445115 imagen", "cmr10", 329},
        {"kolmo-mkpk ec-lmr10 600 600 1.000000000", "ec-lmr10", 600},
        {"mktexpk --mfmode ljfour cmr10 300 300 1.0", "cmr10", 300},
        {"Appending font creation commands to missfont.log", nullptr, 0},
        {"MakeTeXP ../../etc 300 300 1.0", nullptr, 0},
        {"MakeTeXP cmr10 0 300 1.0", nullptr, 0},
        {"MakeTeXP cmr10 300 300", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FontRequest r;
        bool found = parse_missfont_line(c.line, r);
        EXPECT_EQ(found, c.name != nullptr);
        // With a null name there is nothing to compare, and a wrong result has already been
        // reported above.
        if (found && c.name) {
            EXPECT_EQ(r.name, c.name);
            EXPECT_EQ(r.dpi, c.dpi);
        }
    }
}

TEST(MkpkRequests, JobFile)
{
    std::vector<FontRequest> r;
    std::string error;
    // The resolution is the mode's times the magnification, rounded: 300 * 1.095445 = 328.6 gives
    // 329. In the output pattern @Rr becomes that number and @f the font name, and backslashes
    // turn into slashes.
    ASSERT_TRUE(parse_job_file("input[ruvezi];\n{\ndriver=kolmo;\nmode=imagen[300];\n"
                               "output=pk[c:\\texfonts\\pixel.lj\\@Rrdpi\\@f.pk];\n"
                               "{font=cmr10; mag=1.095445;}\n{font=cmbx10; mag=1.000000;}\n}\n",
                               r, error))
        << error;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "cmr10");
    EXPECT_EQ(r[0].dpi, 329);
    EXPECT_EQ(r[0].output, "c:/texfonts/pixel.lj/329dpi/cmr10.pk");
    EXPECT_EQ(r[1].dpi, 300);

    // Empties the list so the size check below counts the second job alone.
    r.clear();
    // Two equal resolutions are accepted as one. 600 * 0.833333 is just under 500, so cutting off
    // the fraction would give 499.
    ASSERT_TRUE(parse_job_file("mode=ljfour[600 600];\noutput=pk[fonts];\n{font=cmr10; mag=0.833333;}\n",
                               r, error))
        << error;
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].dpi, 500);
    EXPECT_EQ(r[0].output, "fonts/cmr10.500pk");  // a directory without @f
}

TEST(MkpkRequests, BrokenJobFiles)
{
    const char* cases[] = {
        "{font=cmr10; mag=1.0;}\nmode=imagen[300];\n",        // request before the mode
        "mode=imagen[300 600];\n{font=cmr10; mag=1.0;}\n",    // different resolutions
        "mode=imagen[300];\n{font=../x; mag=1.0;}\n",         // not a font name
        "mode=imagen[300];\n{font=cmr10; mag=abc;}\n",        // unreadable magnification
        "mode=imagen[300];\n{font=cmr10; mag=1000.0;}\n",     // resolution out of range
        "mode=imagen;\n{font=cmr10; mag=1.0;}\n",             // no resolution
        "input[ruvezi];\n{\ndriver=kolmo;\n}\n",               // no requests
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        std::vector<FontRequest> r;
        std::string error;
        // The reason is checked only for being present, so its wording may change freely.
        EXPECT_FALSE(parse_job_file(text, r, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
