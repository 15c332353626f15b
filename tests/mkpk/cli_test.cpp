// The kolmo-mkpk program: usage and errors, the dump beside the PK file,
// and fonts made from missfont.log and job files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "files.h"
#include "pk_decode.h"
#include "process.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

// Both values are macros that have to be defined as strings when this is compiled.
const std::string tool = MKPK_TOOL;
const std::string font_dir = MKPK_TEST_FONT_DIR;

struct ToolRun {
    int status = -1;
    std::string output;  // standard output and error together
};

// The program runs with dir as its working directory, so relative names in the arguments and the
// files it writes both resolve inside the scratch directory. Standard error is appended after
// standard output, so the text does not show how the two were interleaved; the tests therefore
// only search it for phrases.
ToolRun run_tool(const std::vector<std::string>& args, const fs::path& dir)
{
    testkit::RunOptions how;
    how.cwd = dir.string();
    testkit::RunResult r = testkit::run_program(tool, args, how);
    return {r.exit_code, r.out + r.err};
}

using testkit::read_file;
using testkit::write_file;

class MkpkCli : public ::testing::Test {
protected:
    // Looks for the tfm directory alone and takes the rest of the font set-up for granted when
    // that is there.
    bool have_fonts() const { return fs::is_directory(font_dir + "/tfm"); }
    // Must stay declared before dir, which is initialized from it. Each test gets a new fixture,
    // so no files carry over from one test to the next.
    testkit::ScratchDir scratch;
    fs::path dir = scratch.path();
};

TEST_F(MkpkCli, UsageAndErrors)
{
    // Serves both as a bad TFM file and as a bad outline font in the cases below.
    write_file(dir / "junk.tfm", "this is not a TFM file at all, not even close");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
        // Set where the tool has to get past cmr10's real files before it can reach the error
        // being tested.
        bool needs_fonts;
    } cases[] = {
        {{}, 1, "usage: kolmo-mkpk", false},
        {{"--help"}, 0, "--missfont FILE", false},
        {{"cmr10"}, 1, "usage: kolmo-mkpk", false},
        {{"cmr10", "abc"}, 1, "the resolution must be a whole number", false},
        {{"cmr10", "0"}, 1, "the resolution must be a whole number", false},
        {{"../cmr10", "300"}, 1, "is not a font name", false},
        {{"--frobnicate", "cmr10", "300"}, 1, "unknown option --frobnicate", false},
        {{"--packet-form=tiny", "cmr10", "300"}, 1, "--packet-form takes", false},
        {{"--layout", "odd", "cmr10", "300"}, 1, "--layout takes", false},
        {{"--dir"}, 1, "needs a value", false},
        {{"-d", "no-such-dir", "cmr10", "300"}, 1, "cannot read the directory no-such-dir", false},
        {{"--missfont", "no-such.log"}, 1, "cannot open no-such.log", false},
        {{"nosuchfont", "300"}, 1, "cannot find nosuchfont.tfm", false},
        {{"--tfm", "junk.tfm", "--font", "junk.tfm", "cmr10", "300"}, 1, "bad TFM file junk.tfm", false},
        {{"-d", font_dir, "--font", "missing.ttf", "cmr10", "300"}, 1, "cannot read outline font missing.ttf", true},
        {{"-d", font_dir, "--font", "junk.tfm", "cmr10", "300"}, 1, "cannot read outline font junk.tfm", true},
        {{"-d", font_dir, "--tfm", "missing.tfm", "cmr10", "300"}, 1, "cannot open missing.tfm", true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        // Without the fonts only these cases drop out; the usage and option errors are still
        // checked.
        if (c.needs_fonts && !have_fonts())
            continue;
        ToolRun r = run_tool(c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

// The dump holds exactly what the PK file holds, character by character.
TEST_F(MkpkCli, DumpDescribesThePkFile)
{
    if (!have_fonts())
        GTEST_SKIP() << "no test fonts in " << font_dir;
    ToolRun r = run_tool({"-q", "-d", font_dir, "--dump", "cmmi10.dump", "cmmi10", "300"}, dir);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string pk_bytes = read_file(dir / "cmmi10.300pk");
    DecodedFont pk;
    std::string error;
    // Everything below compares the dump with this decoded font, so a failed decode ends the test
    // here.
    ASSERT_TRUE(decode_pk(std::vector<uint8_t>(pk_bytes.begin(), pk_bytes.end()), pk, error)) << error;
    std::istringstream dump(read_file(dir / "cmmi10.dump"));
    std::string word, name;
    int version = 0, dpi = 0;
    long long design = 0, checksum = 0;
    dump >> word >> version;
    EXPECT_EQ(word, "kolmo-mkpk-dump");
    EXPECT_EQ(version, 1);
    // The labels are read into word and overwritten unchecked; only the values between them are
    // compared.
    dump >> word >> name >> word >> dpi >> word >> design >> word >> checksum;
    EXPECT_EQ(name, "cmmi10");
    EXPECT_EQ(dpi, 300);
    EXPECT_EQ(design, pk.design_size);
    EXPECT_EQ(checksum, (long long)pk.checksum);
    size_t chars = 0;
    // Stops at the first word other than "char", which the check after the loop requires to be
    // "end". A dump cut off early leaves a different word there and fails.
    while (dump >> word && word == "char") {
        int code;
        DecodedChar d;
        std::string k[7];
        dump >> code >> k[0] >> d.w >> k[1] >> d.h >> k[2] >> d.hoff >> k[3] >> d.voff >> k[4] >> d.dx >> k[5] >>
            d.tfm_width;
        // The six labels are checked in one go: w, h, hoff, voff, dx and tfmwidth run together
        // give this string. A missing or reordered field would shift the words and break it.
        EXPECT_EQ(k[0] + k[1] + k[2] + k[3] + k[4] + k[5], "whhoffvoffdxtfmwidth");
        for (int32_t y = 0; y < d.h; y++) {
            std::string row;
            dump >> row;
            // A row of the wrong length would misplace the pixels after it, so the test stops
            // rather than report a flood of differences.
            ASSERT_EQ(row.size(), size_t(d.w));
            for (char ch : row)
                d.pixels.push_back(ch == '1');
        }
        // Has to be an assertion, because at() below would throw for a code that the PK file
        // lacks.
        ASSERT_EQ(pk.chars.count(code), 1u) << code;
        const DecodedChar& p = pk.chars.at(code);
        EXPECT_EQ(std::make_tuple(d.w, d.h, d.hoff, d.voff, d.dx, d.tfm_width),
                  std::make_tuple(p.w, p.h, p.hoff, p.voff, p.dx, p.tfm_width))
            << code;
        EXPECT_EQ(d.pixels, p.pixels) << code;
        chars++;
    }
    EXPECT_EQ(word, "end");
    // The loop shows that each dumped character is in the PK file; equal counts catch characters
    // that the dump left out.
    EXPECT_EQ(chars, pk.chars.size());
}

TEST_F(MkpkCli, FontsFromMissfontLogAndJobFile)
{
    if (!have_fonts())
        GTEST_SKIP() << "no test fonts in " << font_dir;
    // Two commands with a line of other text between them, which must be passed over. The second
    // command has no mode name at its end, and that must not matter. The resolution wanted is the
    // first number, 329 or 360, not the base resolution 300 that follows it.
    write_file(dir / "missfont.log",
              "command /c MakeTeXP cmr10 329 300  1.095445115 imagen\n"
              "Appending font creation commands to missfont.log\n"
              "command /c MakeTeXP ec-lmr10 360 300  1.200000000\n");
    // The test does not create the directory pk, so the tool has to.
    ToolRun r = run_tool({"-q", "-d", font_dir, "--output-dir", "pk", "--missfont", "missfont.log"}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(dir / "pk/cmr10.329pk"));
    EXPECT_TRUE(fs::exists(dir / "pk/ec-lmr10.360pk"));

    // The output pattern is filled in for each font: 300 times 1.095445 is 328.6, rounded to 329,
    // so cmbx10 lands in fonts/329dpi/cmbx10.pk. The backslashes of the pattern become directory
    // separators.
    write_file(dir / "fonts.job",
              "input[ruvezi];\n{\ndriver=kolmo;\nmode=imagen[300];\noutput=pk[fonts\\@Rrdpi\\@f.pk];\n"
              "{font=cmbx10; mag=1.095445;}\n{font=nosuchfont; mag=1.000000;}\n}\n");
    r = run_tool({"-q", "-d", font_dir, "--job", "fonts.job"}, dir);
    EXPECT_EQ(r.status, 1) << r.output;  // one font cannot be made; the other is
    EXPECT_NE(r.output.find("cannot find nosuchfont.tfm"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir / "fonts/329dpi/cmbx10.pk"));
}

TEST_F(MkpkCli, MissingGlyphsAreNamed)
{
    if (!have_fonts())
        GTEST_SKIP() << "no test fonts in " << font_dir;
    // Only codes 0 and 1 are named. Code 0 has a real glyph, code 1 a name the font lacks, and
    // code 2 onwards lies past the end of the vector, which gives each kind of outcome once.
    write_file(dir / "two.enc", "/Two [ /A /nosuchglyph ] def\n");
    // A made-up TFM would do as well; the Latin Modern one has A and B.
    ToolRun r = run_tool({"-q", "-d", font_dir, "--enc", "two.enc", "--layout", "name", "--font",
                      font_dir + "/type1/lmr10.pfb", "--tfm", font_dir + "/tfm/ec-lmr10.tfm", "ec-lmr10", "300"},
                     dir);
    // Missing glyphs are reported but do not make the run fail, and -q does not silence them.
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("character 1 has no glyph /nosuchglyph in lmr10.pfb"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("character 2 has no glyph in the encoding two.enc"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("character 0 "), std::string::npos) << r.output;
}

}  // namespace
