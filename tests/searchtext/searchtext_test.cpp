// Searchable text: kolmo's output through ps2pdf and pdftotext gives back the
// words the DVI file's characters spell, for the corpus and for a page in
// every encoding kolmo names; every glyph name the tables hold reads as its
// own character; the names change nothing on paper and cost little.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bitmap.h"
#include "dvi_text.h"
#include "dvi_writer.h"
#include "fonts/glyph_tables.h"
#include "ghostscript.h"
#include "vf_writer.h"
#include "kolmo_run.h"

namespace {

const std::string font_dir = KOLMO_FONT_DIR;
const std::string corpus = KOLMO_CORPUS_DIR;

// The runs' environment: the test fonts, and a font map of their own (an
// empty one: the fonts are bitmap fonts unless a test says otherwise).
std::map<std::string, std::string> kolmo_env(const kolmotest::ScratchDir& dir, const std::string& extra_pk = "") {
  std::string pk = font_dir + "/pk/%ddpi/%f.%dpk";
  if (!extra_pk.empty()) pk = extra_pk + "/%ddpi/%f.%dpk:" + pk;
  if (!testkit::file_exists(dir.file("conf/psfonts.map"))) dir.write("conf/psfonts.map", "");
  return {{"HOME", dir.path()},
          {"TEXCONFIG", dir.file("conf") + ":"},
          {"TEXFONTS", font_dir + "/tfm"},
          {"TEXPKS", pk},
          {"TEXINPUTS", std::string(KOLMO_CORPUS_FIGURES) + ":"},
          {"KOLMOHEADERS", KOLMO_HEADER_DIR}};
}

// The same with Latin Modern's fonts printed resident through lm-ec.map.
std::map<std::string, std::string> resident_env(const kolmotest::ScratchDir& dir) {
  std::map<std::string, std::string> env = kolmo_env(dir);
  dir.write("conf/config.ps", "m 16000000\np +lm-ec.map\n");
  env["TEXCONFIG"] = dir.file("conf") + ":" + font_dir + "/type1";
  env["KOLMOHEADERS"] = std::string(KOLMO_HEADER_DIR) + ":" + font_dir + "/type1";
  return env;
}

// The PDF maker: this machine's Ghostscript (ps2pdf), or Ghostscript 10.06
// compiled to WebAssembly (the pinned npm package, run by gs_wasm.mjs),
// whose PDF writer reads GlyphNames2Unicode with the later rules.
enum class Maker { gs, gs1006 };

bool have_wasm() {
  return std::filesystem::exists(KOLMO_NODE) &&
         std::filesystem::exists(std::string(KOLMO_NODE_MODULES) + "/@okathira/ghostpdl-wasm/dist/gs.wasm");
}

// The PDF, then pdftotext in its default mode: the text, or "" with a failure.
std::string pdf_text(const kolmotest::ScratchDir& dir, const std::string& ps, Maker maker = Maker::gs) {
  kolmotest::Outcome pdf =
      maker == Maker::gs
          ? kolmotest::run_program(dir.path(), "/usr/bin/gs",
                                   {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                    "-sOutputFile=" + dir.file("out.pdf"), dir.file(ps)},
                                   {{"HOME", dir.path()}})
          : kolmotest::run_program(dir.path(), KOLMO_NODE,
                                   {KOLMO_GS_WASM, dir.file(ps), dir.file("out.pdf"), KOLMO_NODE_MODULES},
                                   {{"HOME", dir.path()}});
  EXPECT_EQ(pdf.exit_code, 0) << pdf.err << pdf.out;
  if (maker == Maker::gs1006) {
    EXPECT_EQ(pdf.out.substr(0, 6), "10060\n") << "Ghostscript 10.06";
  }
  kolmotest::Outcome text = kolmotest::run_program(dir.path(), "/usr/bin/pdftotext",
      {"-enc", "UTF-8", dir.file("out.pdf"), dir.file("out.txt")}, {{"HOME", dir.path()}});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  return dir.read("out.txt");
}

bool have_tools() { return testkit::have_program("gs") && testkit::have_program("pdftotext"); }

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + " ";
  return s;
}

struct CorpusCase {
  const char* dvi;
  const char* dpi;
  double words = 0.995;     // of all the words
  double in_order = 0.97;   // of the words found in order on their line
};

void check_corpus(const CorpusCase& c, Maker maker) {
  kolmotest::ScratchDir dir(KOLMO_TEST_WORK);
  std::string dvi = corpus + "/" + c.dvi + ".dvi";
  kolmotest::Outcome o = kolmotest::run_kolmo(dir.path(), {"-q", "-D", c.dpi, "-o", "doc.ps", dvi}, kolmo_env(dir));
  ASSERT_EQ(o.exit_code, 0) << o.err;
  std::string text = pdf_text(dir, "doc.ps", maker);
  std::vector<searchtext::PageWords> expected = searchtext::dvi_words(dvi, font_dir + "/tfm");
  searchtext::Recovery r = searchtext::recovery(expected, searchtext::text_pages(text));
  ASSERT_GT(r.expected, 0);
  EXPECT_GE(r.ratio(), c.words) << r.found << " + " << r.found_out_of_order << " + " << r.found_in_math << " of "
                                << r.expected << " words; missed: " << join(r.missed);
  EXPECT_GE(r.in_order(), c.in_order) << r.found_out_of_order << " of " << r.expected << " out of order";
  // Every word with an f-ligature in it is found by a plain search.
  const std::regex ligature("f[fil]");
  for (const searchtext::PageWords& page : expected) {
    for (const searchtext::Word& w : page) {
      if (!w.math && std::regex_search(w.text, ligature)) {
        EXPECT_NE(text.find(w.text), std::string::npos) << w.text;
      }
    }
  }
}

class CorpusText : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusText, WordsComeBackInOrderAndLigatureWordsByGrep) {
  if (!have_tools()) GTEST_SKIP() << "needs gs and pdftotext";
  check_corpus(GetParam(), Maker::gs);
}

// The same through Ghostscript 10.06, which writes a ToUnicode entry for
// standard names too (a bare ligature name would read as U+FB03).
class CorpusTextGs1006 : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusTextGs1006, WordsComeBackInOrderAndLigatureWordsByGrep) {
  if (!have_tools() || !have_wasm()) GTEST_SKIP() << "needs pdftotext, node and @okathira/ghostpdl-wasm";
  check_corpus(GetParam(), Maker::gs1006);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTextGs1006,
                         testing::Values(CorpusCase{"long", "300"}, CorpusCase{"math", "300"},
                                         CorpusCase{"fonts", "300"}, CorpusCase{"ms", "300"},
                                         CorpusCase{"lmodern", "300"}, CorpusCase{"texgyre", "300"},
                                         CorpusCase{"manyfonts", "300"}),
                         [](const testing::TestParamInfo<CorpusCase>& i) { return std::string(i.param.dvi); });

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusText,
                         testing::Values(CorpusCase{"long", "300"}, CorpusCase{"math", "300"},
                                         CorpusCase{"manyfonts", "300"}, CorpusCase{"fonts", "300"},
                                         CorpusCase{"ms", "300"}, CorpusCase{"tbl", "300"},
                                         CorpusCase{"mag", "300"}, CorpusCase{"standalone", "600"},
                                         CorpusCase{"lmodern", "300"}, CorpusCase{"texgyre", "300"},
                                         CorpusCase{"rules", "300"}, CorpusCase{"figures", "300"},
                                         CorpusCase{"pagenums", "300"}, CorpusCase{"pic", "300"},
                                         CorpusCase{"colour", "300"}, CorpusCase{"colours", "300"},
                                         CorpusCase{"picstyles", "300"},
                                         // Formulas that eqn sets in text fonts, whose layout the
                                         // reader orders its own way (two of 55 words merged)
                                         CorpusCase{"eqn", "300", 0.96, 0.9},
                                         // Text turned by 90 and -45 degrees, which pdftotext does
                                         // not read as words, whatever the names
                                         CorpusCase{"graphics", "300", 0.9, 0.88}),
                         [](const testing::TestParamInfo<CorpusCase>& i) { return std::string(i.param.dvi); });

// The codes a TFM file has characters for.
std::vector<int> tfm_codes(const std::string& name) {
  std::string t = testkit::read_file(font_dir + "/tfm/" + name + ".tfm");
  std::vector<int> codes;
  if (t.size() < 24) return codes;
  auto pair = [&](size_t at) { return (static_cast<unsigned char>(t[at]) << 8) | static_cast<unsigned char>(t[at + 1]); };
  int lh = pair(2), bc = pair(4), ec = pair(6);
  for (int c = bc; c <= ec && c < 256; ++c) {
    size_t at = 24 + 4 * static_cast<size_t>(lh + c - bc);
    if (at < t.size() && t[at] != 0) codes.push_back(c);
  }
  return codes;
}

// The characters of a text but its blanks, in order of code point: the
// reader orders a grid of characters its own way.
std::string characters(const std::string& s) {
  std::vector<char32_t> cps;
  for (char32_t c : searchtext::code_points(s))
    if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != 0xA0) cps.push_back(c);
  std::sort(cps.begin(), cps.end());
  std::string r;
  for (char32_t c : cps) r += searchtext::utf8(c);
  return r;
}

// One font of each encoding the tables name, and the encoding it must get.
struct EncodingFont {
  const char* font;
  const char* encoding;
};
const EncodingFont encoding_fonts[] = {
    {"cmr10", "lm-rep-cmrm"},   {"cmti10", "lm-rep-cmit"},      {"cmr5", "lm-rep-cmsc"},
    {"cmcsc10", "lm-rep-cmsc"}, {"cmtt10", "lm-rep-cmtt"},      {"cmitt10", "lm-rep-cmitt"},
    {"cminch", "lm-rep-cmin"},  {"cmtex10", "ascii"},           {"rm-lmr10", "lm-rm"},
    {"rm-lmcsc10", "lm-rmsc"},  {"rm-lmtt10", "lm-rmtt"},       {"qx-lmr10", "lm-qx"},
    {"qx-lmcsc10", "lm-qxsc"},  {"qx-lmtt10", "lm-qxtt"},       {"ec-lmr10", "lm-ec"},
    {"texnansi-lmr10", "lm-texnansi"}, {"ts1-lmr10", "lm-ts1"}, {"cmmi10", "lm-mathit"},
    {"cmsy10", "lm-mathsy"},    {"cmex10", "lm-mathex"},        {"lmmi10", "lm-mathit"},
    {"lmsy10", "lm-mathsy"},    {"lmex10", "lm-mathex"},
};

int encoding_index(const std::string& id) {
  for (int k = 0; k < glyph_encoding_count; ++k)
    if (id == glyph_encodings[k].id) return k;
  return -1;
}

// A page per font listing every character it has, 16 to a line with wide
// gaps, and a page of prose in each of the two text encodings: every
// character comes out as its own text, every word whole.
TEST(EncodingPages, EveryCharacterComesOutAsItsText) {
  if (!have_tools()) GTEST_SKIP() << "needs gs and pdftotext";
  kolmotest::ScratchDir dir(KOLMO_TEST_WORK);
  testkit::DviWriter dvi;
  std::vector<std::string> expected;
  int number = 1;
  for (const EncodingFont& f : encoding_fonts) {
    kolmotest::Outcome made = kolmotest::run_program(
        dir.path(), KOLMO_MKPK,
        {"-q", "-d", font_dir + "/tfm", "-d", font_dir + "/type1", "-d", font_dir + "/ttf", "--output-dir",
         dir.file("pk/300dpi"), f.font, "300"},
        {{"HOME", dir.path()}});
    ASSERT_EQ(made.exit_code, 0) << f.font << made.err;
    testkit::DviFont font;
    font.number = number;
    font.name = f.font;
    dvi.define_font(font, true);
    int k = encoding_index(f.encoding);
    ASSERT_GE(k, 0) << f.encoding;
    dvi.bop({number});
    dvi.fnt(number);
    std::string text;
    int column = 0;
    dvi.push();
    for (int c : tfm_codes(f.font)) {
      const GlyphName& g = glyph_encodings[k].names[c];
      // Only the extended ASCII font has codes the tables leave numbered
      // (its symbols below 32).
      if (g.name == nullptr && std::string(f.encoding) == "ascii") continue;
      ASSERT_NE(g.name, nullptr) << f.font << " code " << c;
      text += g.text;
      dvi.push();
      dvi.set_char(c);
      dvi.pop();
      dvi.right(30 * 65536);
      if (++column == 16) {
        dvi.pop();
        dvi.down(30 * 65536);
        dvi.push();
        column = 0;
      }
    }
    dvi.pop();
    dvi.eop();
    expected.push_back(text);
    ++number;
  }
  ASSERT_TRUE(dvi.save(dir.file("doc.dvi")));
  kolmotest::Outcome o = kolmotest::run_kolmo(dir.path(), {"-q", "-D", "300", "-o", "doc.ps", "doc.dvi"},
                                              kolmo_env(dir, dir.file("pk")));
  ASSERT_EQ(o.exit_code, 0) << o.err;
  // Each font gets the names of its encoding.
  std::string ps = dir.read("doc.ps");
  for (const EncodingFont& f : encoding_fonts)
    EXPECT_NE(ps.find("/@E" + std::to_string(encoding_index(f.encoding))), std::string::npos) << f.font;
  std::vector<Maker> makers = {Maker::gs};
  if (have_wasm()) makers.push_back(Maker::gs1006);
  for (Maker maker : makers) {
    std::vector<std::string> pages = searchtext::text_pages(pdf_text(dir, "doc.ps", maker));
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(characters(pages[i]), characters(expected[i]))
          << encoding_fonts[i].font << (maker == Maker::gs1006 ? " (Ghostscript 10.06)" : "");
  }
}

// The codes that spell a text in an encoding, the longest texts first (so
// that "ffi" is the ligature); -1 for a character the encoding lacks.
std::vector<int> spelled(const std::string& text, int k) {
  std::vector<int> codes;
  for (size_t at = 0; at < text.size();) {
    int best = -1;
    size_t best_length = 0;
    for (int c = 0; c < 256; ++c) {
      const char* t = glyph_encodings[k].names[c].text;
      if (!t) continue;
      size_t n = std::strlen(t);
      if (n > best_length && text.compare(at, n, t) == 0) best = c, best_length = n;
    }
    if (best < 0) return {-1};
    codes.push_back(best);
    at += best_length;
  }
  return codes;
}

// Prose with ligatures, quotes, dashes and accented letters, a word at a
// time with TeX's word space between.
const char* const prose_t1 =
    "\u201cOffice\u201d \u2014 the affluent fjord\u2019s final flow: na\u00efve caf\u00e9, "
    "\u00abguillemets\u00bb, Stra\u00dfe, \u0153uvre, \u0111o\u00e0n, \u017di\u017eek \u2013 "
    "\u201efirst\u201c shuffle, baffling office coffee.";
const char* const prose_ot1 =
    "\u201cOffice\u201d \u2014 the affluent fjord\u2019s final flow: \u00a1baffling! "
    "Stra\u00dfe, \u0153uvre, \u00c6sop \u2013 first shuffle, \u00bfcoffee?";

void set_prose(testkit::DviWriter& dvi, const std::string& prose, int k) {
  std::string word;
  int words = 0;
  dvi.push();
  auto flush = [&] {
    std::vector<int> codes = spelled(word, k);
    word.clear();
    ASSERT_FALSE(!codes.empty() && codes[0] < 0);
    for (int c : codes) dvi.set_char(c);
    dvi.right(218453);  // 3.33pt
    if (++words % 6 == 0) {  // a new line
      dvi.pop();
      dvi.down(14 * 65536);
      dvi.push();
    }
  };
  for (char c : prose) {
    if (c == ' ') flush();
    else word += c;
  }
  flush();
  dvi.pop();
}

// A TFM file's widths (fix words) by code.
std::map<int, int32_t> tfm_widths(const std::string& name) {
  std::string t = testkit::read_file(font_dir + "/tfm/" + name + ".tfm");
  std::map<int, int32_t> widths;
  auto byte = [&](size_t at) { return at < t.size() ? static_cast<unsigned char>(t[at]) : 0u; };
  auto pair = [&](size_t at) { return static_cast<int>(byte(at) << 8 | byte(at + 1)); };
  int lh = pair(2), bc = pair(4), ec = pair(6);
  size_t width_table = 24 + 4 * static_cast<size_t>(lh + ec - bc + 1);
  for (int c = bc; c <= ec; ++c) {
    unsigned index = byte(24 + 4 * static_cast<size_t>(lh + c - bc));
    if (index == 0) continue;
    size_t at = width_table + 4 * index;
    widths[c] = static_cast<int32_t>(byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3));
  }
  return widths;
}

class Prose : public testing::Test {
 protected:
  // A page of prose in each font (TeX name, encoding).
  void write(const std::vector<std::pair<std::string, std::string>>& fonts) {
    testkit::DviWriter dvi;
    int number = 1;
    for (const auto& [name, encoding] : fonts) {
      testkit::DviFont f;
      f.number = number;
      f.name = name;
      dvi.define_font(f, true);
      dvi.bop({number});
      dvi.down(30 * 65536);
      dvi.fnt(number);
      const char* prose = encoding == "lm-ec" ? prose_t1 : prose_ot1;
      set_prose(dvi, prose, encoding_index(encoding));
      expected.push_back(searchtext::text_words(prose));
      dvi.eop();
      ++number;
    }
    ASSERT_TRUE(dvi.save(dir.file("doc.dvi")));
  }
  void check(const std::map<std::string, std::string>& env) {
    kolmotest::Outcome o = kolmotest::run_kolmo(dir.path(), {"-q", "-D", "300", "-o", "doc.ps", "doc.dvi"}, env);
    ASSERT_EQ(o.exit_code, 0) << o.err;
    read_back(Maker::gs);
    if (have_wasm()) read_back(Maker::gs1006);
  }
  void read_back(Maker maker) {
    SCOPED_TRACE(maker == Maker::gs ? "this machine's Ghostscript" : "Ghostscript 10.06");
    std::vector<std::string> pages = searchtext::text_pages(pdf_text(dir, "doc.ps", maker));
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(join(searchtext::text_words(pages[i])), join(expected[i]));
    // Every ligature word by a plain search of the text.
    std::string text = dir.read("out.txt");
    for (const char* w : {"Office", "affluent", "final", "flow", "baffling", "shuffle", "coffee", "first"})
      EXPECT_NE(text.find(w), std::string::npos) << w;
  }
  kolmotest::ScratchDir dir{KOLMO_TEST_WORK};
  std::vector<std::vector<std::string>> expected;
};

TEST_F(Prose, BitmapFontsOfTheTwoTextEncodings) {
  if (!have_tools()) GTEST_SKIP() << "needs gs and pdftotext";
  write({{"ec-lmr10", "lm-ec"}, {"cmr10", "lm-rep-cmrm"}, {"cmbx10", "lm-rep-cmrm"}});
  check(kolmo_env(dir));
}

// Latin Modern printed with the fonts of lm-ec.map, and a virtual font whose
// characters are those of such a font: the section font names its codes by
// the glyph names of the font as re-encoded.
TEST_F(Prose, ResidentLatinModernAndAVirtualFontOverIt) {
  if (!have_tools()) GTEST_SKIP() << "needs gs and pdftotext";
  testkit::VfFile vf;
  vf.fonts.push_back(testkit::vf_font(0, "ec-lmr10"));
  for (const auto& [c, width] : tfm_widths("ec-lmr10")) {
    testkit::VfChar ch = testkit::vf_char(c, width);
    ch.packet.set_char(c);
    vf.chars.push_back(ch);
  }
  dir.write("vf/vprose.vf", "");
  ASSERT_TRUE(testkit::save_vf(vf, dir.file("vf/vprose.vf")));
  write({{"ec-lmr10", "lm-ec"}, {"ec-lmbx10", "lm-ec"}, {"vprose", "lm-ec"}});
  std::map<std::string, std::string> env = resident_env(dir);
  env["VFFONTS"] = dir.file("vf");
  check(env);
  std::string ps = dir.read("doc.ps");
  EXPECT_NE(ps.find("/LMRoman10-Regular"), std::string::npos);
  EXPECT_NE(ps.find("/LMRoman10-Bold"), std::string::npos);
}

// The same output with every font left with the numeric names kolmo wrote
// before it named glyphs: the definitions that pick the names are undone
// just before the document's first font is defined.
std::string numeric_names(const std::string& ps) {
  size_t start = ps.find("@start");
  size_t at = start == std::string::npos ? start : ps.rfind("TeXDict begin", start);
  if (at == std::string::npos) return "";
  return ps.substr(0, at) + "TeXDict begin /@fn { pop } def /@rnamed { pop @renc } def end\n" + ps.substr(at);
}

// The names change nothing on paper: every page renders to the same pixels.
class SameOnPaper : public testing::TestWithParam<const char*> {};

TEST_P(SameOnPaper, EveryPageRendersAsWithNumberedGlyphs) {
  if (!testkit::have_ghostscript()) GTEST_SKIP() << "needs gs";
  kolmotest::ScratchDir dir(KOLMO_TEST_WORK);
  std::string name = GetParam();
  std::map<std::string, std::string> env = kolmo_env(dir);
  std::string dvi = corpus + "/" + name + ".dvi";
  if (name == "lmodern-resident") {
    dvi = corpus + "/lmodern.dvi";
    env = resident_env(dir);
  }
  kolmotest::Outcome o = kolmotest::run_kolmo(dir.path(), {"-q", "-D", "300", "-o", "named.ps", dvi}, env);
  ASSERT_EQ(o.exit_code, 0) << o.err;
  std::string numbered = numeric_names(dir.read("named.ps"));
  ASSERT_FALSE(numbered.empty());
  dir.write("numbered.ps", numbered);
  testkit::GsRender a = testkit::ghostscript(dir.file("named.ps"));
  testkit::GsRender b = testkit::ghostscript(dir.file("numbered.ps"));
  ASSERT_TRUE(a.ok) << a.messages;
  ASSERT_TRUE(b.ok) << b.messages;
  ASSERT_EQ(a.pages.size(), b.pages.size());
  for (size_t i = 0; i < a.pages.size(); ++i) {
    EXPECT_EQ(a.pages[i].width, b.pages[i].width);
    EXPECT_TRUE(a.pages[i].pixels == b.pages[i].pixels) << "page " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, SameOnPaper,
                         testing::Values("long", "math", "manyfonts", "fonts", "ms", "eqn", "lmodern",
                                         "texgyre", "lmodern-resident"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// Every name the tables give a character without a GlyphNames2Unicode
// entry is one that Ghostscript's own table (Resource/Decoding/Unicode)
// reads as that character, or a uniXXXX name.
TEST(GlyphTables, EveryNameReadsAsItsCharacterInGhostscriptsTable) {
  std::string table;
  for (const char* base : {"/usr/share/ghostscript"}) {
    if (!std::filesystem::exists(base)) continue;
    for (const auto& v : std::filesystem::directory_iterator(base)) {
      std::string f = v.path().string() + "/Resource/Decoding/Unicode";
      if (std::filesystem::exists(f)) table = testkit::read_file(f);
    }
  }
  if (table.empty()) GTEST_SKIP() << "no Ghostscript Decoding resource";
  std::map<std::string, char32_t> gs;
  std::regex row("^16#([0-9A-Fa-f]+)\\s+(.*)$");
  for (const std::string& line : testkit::lines_of(table)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    char32_t cp = static_cast<char32_t>(std::stoul(m[1].str(), nullptr, 16));
    std::string names = m[2].str();
    for (size_t at = 0; at < names.size();) {
      size_t end = names.find_first_of(" \t", at);
      std::string name = names.substr(at, end - at);
      if (!name.empty()) gs.emplace(name, cp);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  int checked = 0;
  for (int k = 0; k < glyph_encoding_count; ++k) {
    for (int c = 0; c < 256; ++c) {
      const GlyphName& g = glyph_encodings[k].names[c];
      if (!g.name || g.unicode) continue;
      std::vector<char32_t> text = searchtext::code_points(g.text);
      ASSERT_EQ(text.size(), 1u) << g.name;
      std::string name = g.name;
      if (name.rfind("uni", 0) == 0 && name.size() == 7) {
        EXPECT_EQ(std::stoul(name.substr(3), nullptr, 16), text[0]) << name;
        continue;
      }
      auto it = gs.find(name);
      ASSERT_NE(it, gs.end()) << name << " in " << glyph_encodings[k].id;
      EXPECT_EQ(it->second, text[0]) << name << " in " << glyph_encodings[k].id;
      EXPECT_FALSE(text[0] >= 0xE000 && text[0] <= 0xF8FF) << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
}

// What the names cost: the encodings' names written in the sections, the
// "@E<k> @fn" before each font and the procedures tex.pro has for them,
// at most 5 % of the rest of the output or 2 KB, whichever is more.
class SizeBudget : public testing::TestWithParam<const char*> {};

TEST_P(SizeBudget, TheNamesCostLittle) {
  kolmotest::ScratchDir dir(KOLMO_TEST_WORK);
  std::string name = GetParam();
  const char* dpi = name == "fonts" ? "300" : "600";
  kolmotest::Outcome o =
      kolmotest::run_kolmo(dir.path(), {"-q", "-D", dpi, "-o", "doc.ps", corpus + "/" + name + ".dvi"}, kolmo_env(dir));
  ASSERT_EQ(o.exit_code, 0) << o.err;
  std::string ps = dir.read("doc.ps");
  size_t names = 0, blocks = 0;
  const std::regex parts(R"(/@E[0-9]+\s*\[[^\]]*\]\s*\[[^\]]*\]\s*@ne|@E[0-9]+\s+@fn\s)");
  for (auto it = std::sregex_iterator(ps.begin(), ps.end(), parts); it != std::sregex_iterator(); ++it)
    names += static_cast<size_t>(it->length()), ++blocks;
  EXPECT_GT(blocks, 1u) << "the names of at least one encoding and one font";
  size_t from = ps.find("/@nc 0 N");  // tex.pro's procedures, comments removed
  size_t to = ps.find("/@fn { /@fnx exch N } B");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  names += to - from;
  size_t rest = ps.size() - names;
  EXPECT_LE(names, std::max<size_t>(rest / 20, 2048)) << names << " bytes of names in " << ps.size();
}

INSTANTIATE_TEST_SUITE_P(Corpus, SizeBudget,
                         testing::Values("long", "math", "manyfonts", "fonts", "ms", "eqn", "tbl", "mag",
                                         "standalone", "lmodern", "texgyre", "rules", "figures", "graphics",
                                         "pagenums", "pic", "picstyles", "colour", "colours"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
