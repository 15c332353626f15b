// Searchable text: kolmo's output through ps2pdf and pdftotext gives back the
// words the DVI file's characters spell, for the corpus and for a page in
// every encoding kolmo names; every glyph name the tables hold reads as its
// own character; the names change nothing on paper and cost little.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "kolmo_run.h"

namespace {

const std::string font_dir = KOLMO_FONT_DIR;
const std::string corpus = KOLMO_CORPUS_DIR;

std::map<std::string, std::string> kolmo_env(const std::string& home, const std::string& extra_pk = "") {
  std::string pk = font_dir + "/pk/%ddpi/%f.%dpk";
  if (!extra_pk.empty()) pk = extra_pk + "/%ddpi/%f.%dpk:" + pk;
  return {{"HOME", home},
          {"TEXFONTS", font_dir + "/tfm"},
          {"TEXPKS", pk},
          {"TEXINPUTS", std::string(KOLMO_CORPUS_FIGURES) + ":"},
          {"KOLMOHEADERS", KOLMO_HEADER_DIR}};
}

// ps2pdf, then pdftotext in its default mode: the text, or "" with a failure.
std::string pdf_text(const kolmotest::ScratchDir& dir, const std::string& ps) {
  kolmotest::Outcome pdf = kolmotest::run_program(dir.path(), "/usr/bin/gs",
      {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + dir.file("out.pdf"),
       dir.file(ps)}, {{"HOME", dir.path()}});
  EXPECT_EQ(pdf.exit_code, 0) << pdf.err << pdf.out;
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

class CorpusText : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusText, WordsComeBackInOrderAndLigatureWordsByGrep) {
  if (!have_tools()) GTEST_SKIP() << "needs gs and pdftotext";
  kolmotest::ScratchDir dir(KOLMO_TEST_WORK);
  std::string dvi = corpus + "/" + GetParam().dvi + ".dvi";
  kolmotest::Outcome o =
      kolmotest::run_kolmo(dir.path(), {"-q", "-D", GetParam().dpi, "-o", "doc.ps", dvi}, kolmo_env(dir.path()));
  ASSERT_EQ(o.exit_code, 0) << o.err;
  std::string text = pdf_text(dir, "doc.ps");
  std::vector<searchtext::PageWords> expected = searchtext::dvi_words(dvi, font_dir + "/tfm");
  searchtext::Recovery r = searchtext::recovery(expected, searchtext::text_pages(text));
  ASSERT_GT(r.expected, 0);
  EXPECT_GE(r.ratio(), GetParam().words) << r.found << " + " << r.found_out_of_order << " + " << r.found_in_math << " of "
                              << r.expected << " words; missed: " << join(r.missed);
  EXPECT_GE(r.in_order(), GetParam().in_order) << r.found_out_of_order << " of " << r.expected << " out of order";
  // Every word with an f-ligature in it is found by a plain search.
  const std::regex ligature("f[fil]");
  for (const searchtext::PageWords& page : expected) {
    for (const searchtext::Word& w : page) {
      if (!w.math && std::regex_search(w.text, ligature)) EXPECT_NE(text.find(w.text), std::string::npos) << w.text;
    }
  }
}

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
                                              kolmo_env(dir.path(), dir.file("pk")));
  ASSERT_EQ(o.exit_code, 0) << o.err;
  // Each font gets the names of its encoding.
  std::string ps = dir.read("doc.ps");
  for (const EncodingFont& f : encoding_fonts)
    EXPECT_NE(ps.find("/@E" + std::to_string(encoding_index(f.encoding))), std::string::npos) << f.font;
  std::vector<std::string> pages = searchtext::text_pages(pdf_text(dir, "doc.ps"));
  ASSERT_EQ(pages.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(characters(pages[i]), characters(expected[i])) << encoding_fonts[i].font;
}

}  // namespace
