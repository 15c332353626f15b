// With a fresh home and no configuration, documents in the PostScript-font
// virtual fonts, Latin Modern T1 and TeX Gyre print every character, as the
// same documents do under explicit configuration (rendered by Ghostscript),
// with the maps the installation enables, without that list (every map of
// the trees), and with a generated psfonts.map; a Computer Modern document
// still prints its PK fonts (Latin Modern's replacement maps are not read).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "ghostscript.h"
#include "machine.h"

namespace {

using machine::Machine;

enum class Maps { enabled, every, generated };

struct Document {
  const char* name;
  const char* font;       // the font the DVI file names
  const char* tfm;        // whose characters it sets (below the layout or the packages)
  const char* map;        // the map with its line, for the explicit configuration
  const char* resident;   // the PostScript font it prints with; "" for PK fonts
};

const Document documents[] = {
    {"newcentury", "pncr7t", "usr/share/texlive/texmf-dist/fonts/tfm/adobe/pncr/pncr7t.tfm", "", "C059-Roman"},
    {"courier", "pcrr7t", "usr/share/texlive/texmf-dist/fonts/tfm/adobe/pcrr/pcrr7t.tfm", "", "NimbusMonoPS-Regular"},
    {"latinmodern", "ec-lmr10", "usr/share/texmf/fonts/tfm/public/lm/ec-lmr10.tfm", "lm.map", "LMRoman10-Regular"},
    {"texgyre", "ec-qplr", "usr/share/texmf/fonts/tfm/public/tex-gyre/ec-qplr.tfm", "qpl.map",
     "TeXGyrePagella-Regular"},
    {"computermodern", "cmr10", "usr/share/texlive/texmf-dist/fonts/tfm/public/cm/cmr10.tfm", "", ""},
};

const std::vector<std::string> enabled = {"lm.map", "qpl.map", "unc.map", "ucr.map"};

struct Case {
  Maps maps;
  Document document;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.document.name; }

std::string case_name(const testing::TestParamInfo<Case>& i) {
  const char* maps[] = {"enabled", "every", "generated"};
  return std::string(maps[static_cast<int>(i.param.maps)]) + "_" + i.param.document.name;
}

// The map line of a font in a map file.
std::string line_of(const std::string& map_text, const std::string& font) {
  for (const std::string& line : testkit::lines_of(map_text))
    if (line.rfind(font + " ", 0) == 0) return line + "\n";
  return "";
}

// The kolmo: lines of a run (progress has no program name).
std::vector<std::string> messages(const std::string& err) { return testkit::lines_starting(err, "kolmo: "); }

testkit::GsRender render(const std::string& ps) {
  testkit::GsOptions o;
  o.xdpi = o.ydpi = 150;
  return testkit::ghostscript(ps, o);
}

// The document's grid at 150 dpi: rows of 16 cells two ems (20pt) apart,
// the first baseline two ems below the origin an inch in from the corner.
bool cell_has_ink(const Bitmap& page, size_t i) {
  const double cell = 20 / 72.27 * 150;
  int x0 = static_cast<int>(150 + static_cast<double>(i % 16) * cell);
  int baseline = static_cast<int>(150 + static_cast<double>(i / 16 + 1) * cell);
  for (int y = baseline - static_cast<int>(cell * 0.7); y < baseline + static_cast<int>(cell * 0.3); y++)
    for (int x = x0; x < x0 + static_cast<int>(cell); x++)
      if (page.inside(x, y) && page.at(x, y) != 0) return true;
  return false;
}

class MachineDocument : public testing::TestWithParam<Case> {};

TEST_P(MachineDocument, PrintsAsWithExplicitConfiguration) {
  const Case& c = GetParam();
  const Document& doc = c.document;
  Machine m;
  if (c.maps == Maps::enabled) m.enable_maps(enabled);
  if (c.maps == Maps::generated) m.generate_psfonts_map(enabled);
  std::vector<int> codes = machine::tfm_characters(m.root(doc.tfm));
  ASSERT_GT(codes.size(), 60u) << doc.tfm;
  ASSERT_TRUE(machine::every_character(doc.font, codes).save(m.file("doc.dvi")));

  kolmotest::Outcome run = m.kolmo({"-D", "600", "doc"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> said = messages(run.err);
  if (c.maps == Maps::generated) {
    EXPECT_TRUE(said.empty()) << run.err;
  } else {
    ASSERT_EQ(said.size(), 1u) << run.err;
    std::string expected = c.maps == Maps::enabled
                               ? "kolmo: No psfonts.map found; read the 4 font maps that machine-root/var/lib/texmf/"
                                 "updmap.cfg-DEBIAN enables: lm.map, qpl.map, unc.map, ucr.map. "
                               : "kolmo: No psfonts.map found; read every font map of the TeX trees (";
    EXPECT_EQ(said[0].rfind(expected, 0), 0u) << said[0];
    EXPECT_EQ(said[0].find("lm-rep"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("The standard PostScript fonts under their Adobe names (2, such as p"), std::string::npos)
        << said[0];
  }
  std::string ps = m.file("doc.ps");
  std::string output = testkit::read_file(ps);
  if (doc.resident[0] != '\0') {
    EXPECT_NE(output.find("%%DocumentFonts: " + std::string(doc.resident)), std::string::npos);
  } else {
    EXPECT_EQ(output.find("%%DocumentFonts:"), std::string::npos);
    EXPECT_NE(output.find("/Fa "), std::string::npos);  // a downloaded bitmap font
  }

  // The expectation: every directory and the font's map line named.
  std::string map;
  if (doc.map[0] != '\0') map = line_of(testkit::read_file(m.map_file(doc.map)), doc.font);
  for (const machine::PostScriptFamily& f : machine::postscript_families)
    map += std::string(f.raw_font) + " " + f.ps_name + " \"TeXBase1Encoding ReEncodeFont\" <8r.enc <" + f.outline + "\n";
  kolmotest::Outcome explicit_run = m.kolmo_explicit({"-q", "-D", "600", "-o", "doc.ps", m.file("doc.dvi")}, map);
  ASSERT_EQ(explicit_run.exit_code, 0) << explicit_run.err;
  EXPECT_EQ(explicit_run.err, "");

  testkit::GsRender got = render(ps);
  testkit::GsRender expected = render(m.file("explicit/doc.ps"));
  ASSERT_TRUE(got.ok && expected.ok) << got.messages << expected.messages;
  EXPECT_EQ(got.run.out.find("Substitut"), std::string::npos) << got.run.out;
  ASSERT_EQ(got.pages.size(), 1u);
  ASSERT_EQ(expected.pages.size(), 1u);
  // Every character shows in its cell of the grid (a few of Latin
  // Modern's and TeX Gyre's have no ink: the compound word mark, ...).
  size_t inked = 0;
  for (size_t i = 0; i < codes.size(); i++)
    if (cell_has_ink(expected.pages[0], i)) inked++;
  EXPECT_GE(inked + 3, codes.size()) << "characters of the expectation with ink";
  EXPECT_TRUE(got.pages[0] == expected.pages[0]) << "the page differs from the explicit configuration's";
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (Maps maps : {Maps::enabled, Maps::every, Maps::generated})
    for (const Document& d : documents) all.push_back({maps, d});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Machine, MachineDocument, testing::ValuesIn(cases()), case_name);

}  // namespace
