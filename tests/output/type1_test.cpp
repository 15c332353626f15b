// Partial downloads of Type 1 fonts: subsets of Latin Modern, TeX Gyre and
// a small font of our own (flex, hint replacement both ways, seac) rendered
// by Ghostscript glyph by glyph against the whole font, read by t1disasm and
// t1lint, and the damaged fonts that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files.h"
#include "ghostscript.h"
#include "output/type1.h"
#include "process.h"
#include "scratch.h"

namespace {

// Both macros supply paths. The fonts under font_dir are finished PFB files, while own_font is a
// disassembly, so it has to go through assembled before parse_type1 can read it.
const std::string font_dir = KOLMO_FONT_DIR;
const std::string own_font = KOLMO_TEST_FONT_SOURCE;

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The test font (its disassembly, edited by `edit`) assembled by t1asm.
std::string assembled(const testkit::ScratchDir& dir, const std::string& source, const char* how = "-b") {
  // Each call overwrites the same two scratch files. That is harmless because the result is read
  // into a string before returning, so a caller can hold several assembled fonts from one
  // directory.
  dir.write("font.txt", source);
  testkit::RunResult r = testkit::run_program("t1asm", {how, dir.file("font.txt"), dir.file("font.out")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return testkit::read_file(dir.file("font.out"));
}

// Changes the first occurrence only. A pattern that is not found fails the test and returns the
// text unchanged, so an edit to the source font cannot silently turn a damaged case into an intact
// one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A PFB file's segments put together as they are (the .t1 form: clear
// text, the encrypted part in binary, the closing text).
std::string t1_form(const std::string& pfb) {
  std::string out;
  // Walks the segment headers, six bytes each: a marker, a type and a length with the low byte
  // first. Type 3 marks the end and has no length; the bound also stops the walk when fewer than
  // six bytes remain.
  for (size_t i = 0; i + 6 <= pfb.size() && pfb[i + 1] != 3;) {
    // The casts keep bytes above 127 from being sign-extended. Length bytes 2C 01 00 give 44 + 256
    // = 300, and i then moves on by 306. The fourth length byte is not read, so a segment must be
    // shorter than 16 MB.
    size_t length = static_cast<uint8_t>(pfb[i + 2]) | static_cast<uint8_t>(pfb[i + 3]) << 8 |
                    static_cast<size_t>(static_cast<uint8_t>(pfb[i + 4])) << 16;
    out += pfb.substr(i + 6, length);
    i += 6 + length;
  }
  return out;
}

// The flags run parallel to font.glyphs and font.subrs, true for what is kept; text is the
// finished subset font.
struct Subset {
  std::vector<bool> glyphs, subrs;
  std::string text;
};

// Marks the named glyphs, lets close_subset add whatever they depend on, then writes the font. The
// flags returned are those after closing, so they can cover more glyphs than were named.
Subset subset_of(Type1Font& font, const std::vector<std::string>& names) {
  Subset s;
  s.glyphs.assign(font.glyphs.size(), false);
  for (const std::string& n : names) {
    auto found = font.glyph_index.find(n);
    EXPECT_NE(found, font.glyph_index.end()) << n;
    // EXPECT_NE reports an unknown name but does not stop the function, so the end iterator has to
    // be kept from being dereferenced here.
    if (found != font.glyph_index.end()) s.glyphs[static_cast<size_t>(found->second)] = true;
  }
  std::string fault;
  EXPECT_TRUE(close_subset(font, s.glyphs, s.subrs, fault)) << fault;
  s.text = write_type1_subset(font, s.glyphs, s.subrs);
  return s;
}

// A page program showing each named glyph of the font in a grid, 12 to a
// row, 10 rows to a page.
std::string glyph_pages(const std::string& font_name, const std::vector<std::string>& names) {
  std::string ps = "/" + font_name + " findfont 36 scalefont setfont\n";
  for (size_t i = 0; i < names.size(); i++) {
    // Glyph 125 is cell 5 of the second page: column 5, row 0, thus x = 20 + 48 * 5 = 260 and y =
    // 740. Cell 13 starts the second row's column 1, at 68, 668.
    size_t cell = i % 120;
    ps += std::to_string(20 + 48 * (cell % 12)) + " " + std::to_string(740 - 72 * (cell / 12)) + " moveto /" +
          names[i] + " glyphshow\n";
    // Ends a page when it is full or the names run out. Exactly 120 names meet both conditions at
    // once and still give one page, with no blank one after it.
    if (cell == 119 || i + 1 == names.size()) ps += "showpage\n";
  }
  return ps;
}

// Renders the glyphs from the whole font and from the subset at each
// resolution; the pages must be the same, pixel for pixel.
void expect_same_glyphs(const testkit::ScratchDir& dir, const std::string& whole_pfa, const Subset& s,
                        const Type1Font& font) {
  // The names come from the closed flags, so glyphs that close_subset added are drawn and compared
  // as well.
  std::vector<std::string> names;
  for (size_t g = 0; g < font.glyphs.size(); g++)
    if (s.glyphs[g]) names.push_back(font.glyphs[g].name);
  std::string pages = glyph_pages(font.font_name, names);
  // Both files define a font of the same name and share one page program. They go to separate
  // Ghostscript runs, so neither run can draw with the other's font.
  dir.write("whole.ps", whole_pfa + "\n" + pages);
  dir.write("subset.ps", s.text + "\n" + pages);
  for (int dpi : {300, 600}) {
    testkit::GsOptions o;
    o.xdpi = o.ydpi = dpi;
    testkit::GsRender a = testkit::ghostscript(dir.file("whole.ps"), o);
    testkit::GsRender b = testkit::ghostscript(dir.file("subset.ps"), o);
    ASSERT_TRUE(a.ok) << a.messages;
    ASSERT_TRUE(b.ok) << b.messages;
    // The loop below indexes both page lists by one counter, so their lengths must agree first. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.pages.size(), b.pages.size());
    for (size_t p = 0; p < a.pages.size(); p++)
      EXPECT_TRUE(a.pages[p] == b.pages[p]) << font.font_name << " page " << p + 1 << " at " << dpi << " dpi";
  }
}

// A PFB's binary segment headers are not PostScript, so the font is turned into PFA text before a
// page program can follow it in one file.
std::string pfa_of(const testkit::ScratchDir& dir, const std::string& pfb_path) {
  testkit::RunResult r = testkit::run_program("t1ascii", {pfb_path, dir.file("whole.pfa")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return testkit::read_file(dir.file("whole.pfa"));
}

// t1lint's findings with the file's name taken out.
std::string lint(const testkit::ScratchDir& dir, const std::string& name, const std::string& text) {
  dir.write(name, text);
  testkit::RunResult r = testkit::run_program("t1lint", {dir.file(name)});
  std::string out = r.out + r.err, path = dir.file(name);
  // The subset and the whole font are linted under different file names, which would make equal
  // findings differ. The search restarts from the front each time, so the replacement must never
  // contain the path.
  for (size_t at; (at = out.find(path)) != std::string::npos;) out.replace(at, path.size(), "FONT");
  return out;
}

// Every finding of t1lint on the subset must be one it has for the whole font.
void expect_no_new_findings(const std::string& subset, const std::string& whole, const char* font) {
  // Lines are matched as whole text and their number is ignored: a finding repeated in the subset
  // passes if the whole font has it once.
  std::vector<std::string> known = testkit::lines_of(whole);
  for (const std::string& line : testkit::lines_of(subset))
    EXPECT_NE(std::find(known.begin(), known.end(), line), known.end()) << font << ": " << line;
}

// t1asm also answers for t1ascii and t1disasm, which belong to the same t1utils package.
bool tools_present() {
  return testkit::have_ghostscript() && testkit::have_program("t1asm") && testkit::have_program("t1lint");
}

TEST(Type1Subset, EveryGlyphOfLatinModernAndTeXGyreRendersAsFromTheWholeFont) {
  if (!tools_present()) GTEST_SKIP() << "needs gs, t1utils and lcdf-typetools";
  for (const char* file : {"lmr10.pfb", "lmbx10.pfb", "lmri10.pfb", "qplr.pfb"}) {
    testkit::ScratchDir dir;
    std::string path = font_dir + "/type1/" + file;
    std::string whole = testkit::read_file(path);
    ASSERT_FALSE(whole.empty()) << path;
    Type1Font font = parse_type1(bytes_of(whole));
    ASSERT_EQ(font.fault, "") << file;
    std::string whole_pfa = pfa_of(dir, path);
    // Every glyph, in one of two subsets that each leave out the other
    // half: Subrs are dropped and renumbered in both.
    for (size_t half = 0; half < 2; half++) {
      std::vector<std::string> names;
      // Half 0 takes glyphs 0, 2, 4 and so on, half 1 takes 1, 3, 5; closing may bring some of the
      // other half back in.
      for (size_t g = half; g < font.glyphs.size(); g += 2) names.push_back(font.glyphs[g].name);
      Subset s = subset_of(font, names);
      // Strictly fewer Subrs must be kept than the font has, or the rendering below would say
      // nothing about renumbering.
      EXPECT_LT(std::count(s.subrs.begin(), s.subrs.end(), true), static_cast<long>(font.subrs.size())) << file;
      expect_same_glyphs(dir, whole_pfa, s, font);
      expect_no_new_findings(lint(dir, "subset.pfa", s.text), lint(dir, "whole.pfa", whole_pfa), file);
      // Reads the subset.pfa that lint wrote just above, so this has to come after that call.
      testkit::RunResult d = testkit::run_program("t1disasm", {dir.file("subset.pfa")});
      EXPECT_EQ(d.exit_code, 0) << d.err;
    }
  }
}

TEST(Type1Subset, SeacPartsFlexAndHintReplacementAreKeptAndRenumbered) {
  if (!tools_present()) GTEST_SKIP() << "needs gs, t1utils and lcdf-typetools";
  testkit::ScratchDir dir;
  std::string source = testkit::read_file(own_font);
  for (const char* how : {"-b", "-a", "t1"}) {  // PFB, PFA, PFA with a binary part
    // The std::string makes this a comparison of contents, not of pointers. t1_form needs the
    // default PFB, the only form with segment headers to strip.
    std::string file = how == std::string("t1") ? t1_form(assembled(dir, source)) : assembled(dir, source, how);
    Type1Font font = parse_type1(bytes_of(file));
    ASSERT_EQ(font.fault, "");
    EXPECT_EQ(font.font_name, "KolmoTest-Regular");
    Subset s = subset_of(font, {"Aacute", "B", "C"});
    // The seac parts and .notdef join the glyphs asked for; Subr 6 (only
    // the unused glyph calls it) is left out and Subr 7 becomes 6.
    std::vector<std::string> kept;
    for (size_t g = 0; g < font.glyphs.size(); g++)
      if (s.glyphs[g]) kept.push_back(font.glyphs[g].name);
    EXPECT_EQ(kept, (std::vector<std::string>{".notdef", "A", "B", "C", "acute", "Aacute"}));
    dir.write("subset.pfa", s.text);
    testkit::RunResult d = testkit::run_program("t1disasm", {dir.file("subset.pfa")});
    ASSERT_EQ(d.exit_code, 0) << d.err;
    // Seven Subrs remain, numbered 0 to 6. The next checks look for old Subr 7's body under number
    // 6, and for its new number in the operand of the hint replacement call through Subr 4.
    EXPECT_NE(d.out.find("/Subrs 7 array"), std::string::npos);
    EXPECT_NE(d.out.find("dup 6 {\n\t540 60 hstem"), std::string::npos);
    EXPECT_NE(d.out.find("\t6 4 callsubr\n"), std::string::npos);
    // The other way of replacing hints passes the Subr number straight to OtherSubr 3. Number 5
    // lies below the dropped Subr and so stays as it was.
    EXPECT_NE(d.out.find("\t5 1 3 callothersubr\n"), std::string::npos);
    EXPECT_NE(d.out.find("/CharStrings 6 dict"), std::string::npos);
    // Interpreters may cache glyphs under a UniqueID or XUID, so a subset carrying the whole
    // font's number could be mixed up with it.
    EXPECT_EQ(d.out.find("UniqueID 4999999"), std::string::npos);
    EXPECT_EQ(d.out.find("/XUID"), std::string::npos);
    EXPECT_EQ(d.out.find("/unused"), std::string::npos);
    // The encoding keeps the codes of kept glyphs only.
    EXPECT_NE(d.out.find("dup 197 /Aacute put\n"), std::string::npos);
    EXPECT_EQ(d.out.find("/unused put"), std::string::npos);
    EXPECT_NE(d.out.find("cleartomark\n{restore}if"), std::string::npos);
    dir.write("whole.pfa", assembled(dir, source, "-a"));
    expect_same_glyphs(dir, testkit::read_file(dir.file("whole.pfa")), s, font);
    // Stricter than for the Latin Modern fonts: here the subset must give no findings at all.
    EXPECT_EQ(lint(dir, "subset.pfa", s.text), "");
  }
}

TEST(Type1Subset, DamagedAndUnusualFontsAreRefusedWithTheirReason) {
  if (!testkit::have_program("t1asm")) GTEST_SKIP() << "needs t1utils";
  testkit::ScratchDir dir;
  const std::string source = testkit::read_file(own_font);
  const std::string pfb = assembled(dir, source);
  const std::string pfa = assembled(dir, source, "-a");
  struct Case {
    const char* what;
    std::string file;
    const char* fault;
  };
  // The PFA is cut 300 characters before the first run of ten zeros, which takes away at most 150
  // bytes at two hex digits each. The edited sources still assemble, so their damage is met only
  // when the font is read.
  const Case cases[] = {
      {"PFB cut in its encrypted part", pfb.substr(0, pfb.size() / 2), "its encrypted part is cut short"},
      {"PFA cut inside its CharStrings", pfa.substr(0, pfa.find("0000000000") - 300),
       "a charstring runs past the end of its data"},
      {"a callsubr to a Subr that does not exist",
       assembled(dir, replaced(source, "\t50 0 rmoveto", "\t12 callsubr\n\t50 0 rmoveto")),
       "a callsubr calls a Subr the font lacks (glyph A)"},
      {"Subrs calling each other in a loop",
       assembled(dir, replaced(source, "\t0 60 hstem\n\treturn", "\t0 60 hstem\n\t5 callsubr\n\treturn")),
       "its Subrs call each other without end (glyph A)"},
      {"a computed callsubr operand",
       assembled(dir, replaced(source, "\t50 0 rmoveto", "\t10 2 div callsubr\n\t50 0 rmoveto")),
       "a callsubr's Subr number is not a plain number (glyph A)"},
      {"a seac part the font lacks", assembled(dir, replaced(source, "65 194 seac", "90 194 seac")),
       "a seac names a glyph the font lacks (glyph Aacute)"},
      {"a Multiple Master font",
       assembled(dir, replaced(source, "/PaintType 0 def", "/PaintType 0 def\n/WeightVector [1 0] def")),
       "it is a Multiple Master font"},
      {"Subrs not followed by CharStrings",
       assembled(dir, replaced(source, "2 index /CharStrings", "/Other 1 def 2 index /Other 0 def 0 def 0 def 0 def 0 def /CharStrings")),
       "its Subrs are not followed by CharStrings"},
      {"a Subr entry that cannot be read", assembled(dir, replaced(source, "dup 3 {", "dup 3 -| {")),
       "an entry of its Subrs or CharStrings cannot be read"},
      {"a synthetic font without CharStrings",
       "%!PS-AdobeFont-1.0: Slanted\n/LMRoman10-Regular findfont [1 0 .2 1 0 0] makefont\n/Slanted exch definefont pop\n",
       "it has no encrypted part"},
  };
  for (const Case& c : cases) {
    Type1Font font = parse_type1(bytes_of(c.file));
    std::string fault = font.fault;
    if (fault.empty()) {
      // A font that parses may still be refused when its charstrings are followed. Every glyph is
      // marked, so the damage is reached whichever glyph holds it.
      std::vector<bool> glyphs(font.glyphs.size(), true), subrs;
      close_subset(font, glyphs, subrs, fault);
    }
    EXPECT_EQ(fault, c.fault) << c.what;
  }
}

TEST(Type1Subset, StandardEncodingIsThePrintersAndEncodingFilesAreRead) {
  if (!testkit::have_ghostscript()) GTEST_SKIP() << "needs gs";
  testkit::RunResult r = testkit::run_program(
      "gs", {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-c", "StandardEncoding { =only ( ) print } forall"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string ours;
  // Our table leaves codes without a glyph empty where the printer has .notdef. The space after
  // each name matches what the PostScript loop prints, so order and length are compared too.
  for (const std::string& n : standard_encoding_names()) ours += (n.empty() ? ".notdef" : n) + " ";
  EXPECT_EQ(ours, r.out);
  std::array<std::string, 256> ec;
  std::string enc = testkit::read_file(font_dir + "/type1/lm-ec.enc");
  ASSERT_TRUE(read_encoding_vector(enc, "enclmec", ec));
  // Besides a letter, codes 0 and 255 are checked, so a table shifted by one or cut short at
  // either end would show.
  EXPECT_EQ(ec[65], "A");
  EXPECT_EQ(ec[0], "grave");
  EXPECT_EQ(ec[255], "germandbls");
  EXPECT_FALSE(read_encoding_vector(enc, "nosuchencoding", ec));
  // The vector's name matches here, so the refusal is due to its contents: 3 is a number where a
  // glyph name belongs.
  EXPECT_FALSE(read_encoding_vector("/broken [ /a /b 3 ] def", "broken", ec));
}

}  // namespace
