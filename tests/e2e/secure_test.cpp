// Secure mode (-R) for print servers: every file name a document gives
// (figure, header and plot files, the fonts of figures, font areas of DVI
// and VF definitions) that is absolute or climbs with "..", and every font
// name that is not a plain word, is refused with a warning; the document
// is still written to its end. Without -R the same documents use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdlib.h>
#include <string>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"
#include "vf_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

const char* const kFigure =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n/FIGMARK pop\n0 0 10 10 rectfill\n";
const char* const kHeader = "%!\n/HDRMARK pop\n";

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A short absolute name of the scratch directory (figure names hold at most
// 99 characters): a link in a fresh directory under /tmp, removed with it.
class ShortLink {
 public:
  ShortLink() {
    char tmpl[] = "/tmp/kolmo-R-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    top_ = tmpl;
    std::filesystem::create_directory_symlink(scratch(), top_ + "/s");
  }
  ~ShortLink() {
    if (!top_.empty()) std::filesystem::remove_all(top_);
  }
  std::string path() const { return top_ + "/s"; }

 private:
  std::string top_;
};

// The files the documents name: a figure and a header in the scratch
// directory and below it, a figure declaring a font of an absolute area,
// the box font kt (in fonts/ and as k$t in the scratch directory) and a
// virtual font whose one character comes from kt of an absolute area.
void write_files(const std::string& dir) {
  std::filesystem::create_directories(in_scratch("sub"));
  std::filesystem::create_directories(in_scratch("fonts"));
  ASSERT_TRUE(write_file(in_scratch("fig.eps"), kFigure));
  ASSERT_TRUE(write_file(in_scratch("sub/fig.eps"), kFigure));
  ASSERT_TRUE(write_file(in_scratch("hdr.pro"), kHeader));
  ASSERT_TRUE(write_file(in_scratch("ffont.eps"),
                         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%*Font: " + dir +
                             "/fonts/kt 10 10 61:8\n/FIGMARK pop\n"));
  testkit::PkFont f;
  f.chars.push_back(testkit::box_char('a', 6, 8, 10));
  ASSERT_TRUE(testkit::save_pk(in_scratch("fonts/kt.300pk"), f));
  ASSERT_TRUE(testkit::save_pk(in_scratch("k$t.300pk"), f));
  testkit::VfFile v;
  testkit::VfFontDef local = testkit::vf_font(0, "kt");
  local.area = dir + "/fonts/";
  v.fonts.push_back(local);
  testkit::VfChar c = testkit::vf_char('a', 1 << 19);
  c.packet.set_char('a');
  v.chars.push_back(c);
  ASSERT_TRUE(testkit::save_vf(v, in_scratch("vt.vf")));
}

struct SecureCase {
  const char* what;
  std::function<DviWriter()> document;
  const char* used;  // in the output when the file was used
  bool refused;      // under -R
};

TEST(SecureMode, RefusesNamesOutsideTheSearchedDirectories) {
  ShortLink link;
  const std::string dir = link.path();
  write_files(dir);
  const std::string up = "../" + base_name(scratch());
  const SecureCase cases[] = {
      {"psfile= absolute", [&] { return special_page("psfile=" + dir + "/fig.eps"); }, "FIGMARK", true},
      {"psfile= with ..", [&] { return special_page("psfile=\"" + up + "/fig.eps\" hsize=10"); }, "FIGMARK", true},
      {"backquoted psfile= with ..", [&] { return special_page("psfile=`" + up + "/hdr.pro"); }, "HDRMARK", true},
      {"bare figure name", [&] { return special_page(dir + "/fig.eps"); }, "FIGMARK", true},
      {"header= absolute", [&] { return special_page("header=" + dir + "/hdr.pro"); }, "HDRMARK", true},
      {"header= with ..", [&] { return special_page("header=(" + up + "/hdr.pro)"); }, "HDRMARK", true},
      {"ps: plotfile absolute", [&] { return special_page("ps: plotfile " + dir + "/fig.eps"); }, "FIGMARK", true},
      {"ps: plotfile with ..", [&] { return special_page("ps: plotfile \"" + up + "/sub/fig.eps\""); }, "FIGMARK", true},
      {"%*Font: area absolute", [&] { return special_page("psfile=ffont.eps"); }, "fstore", true},
      {"DVI font area absolute", [&] { return font_page("kt", dir + "/fonts/"); }, "(a)", true},
      {"DVI font area with ..", [&] { return font_page("kt", up + "/fonts/"); }, "(a)", true},
      {"DVI font name not a plain word", [&] { return font_page("k$t", ""); }, "(a)", true},
      {"VF font area absolute", [&] { return font_page("vt", ""); }, "(a)", true},
      // Names below the searched directories are used as ever.
      {"psfile= below", [&] { return special_page("psfile=sub/fig.eps"); }, "FIGMARK", false},
      {"header= here", [&] { return special_page("header=hdr.pro"); }, "HDRMARK", false},
      {"DVI font area below", [&] { return font_page("kt", "fonts/"); }, "(a)", false},
  };
  RunOptions o;
  o.env.push_back("TEXPKS=" + dir + "/%f.%dpk");
  o.env.push_back("VFFONTS=" + dir);
  for (const SecureCase& c : cases) {
    for (bool secure : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (secure ? " with -R" : " without -R"));
      DviWriter d = c.document();
      std::vector<std::string> args = {"-q", "-M"};
      if (secure) args.insert(args.begin(), "-R");
      Converted k = convert(d, args, o);
      const bool refused = secure && c.refused;
      EXPECT_EQ(k.run.exit_code, 0) << k.run.err;
      EXPECT_TRUE(ends_with(k.ps, kClosingLines));
      EXPECT_EQ(k.run.err.find("Secure mode (-R): ") != std::string::npos, refused) << k.run.err;
      if (c.used != nullptr) {
        EXPECT_EQ(k.ps.find(c.used) != std::string::npos, !refused);
      }
      if (refused && have_program("gs")) {
        Render r = render(k.ps_path, 72, 72);
        EXPECT_TRUE(r.ok) << r.messages;
      }
    }
  }
}

// The warning names what was refused; a name with control characters is
// shown with "?" in their place.
TEST(SecureMode, WarningsNameTheRefusedFileOrFont) {
  write_files(scratch());
  DviWriter d = special_page("psfile=/x\033y/../fig.eps");
  Converted k = convert(d, {"-R", "-q"});
  EXPECT_EQ(k.run.exit_code, 0);
  EXPECT_NE(k.run.err.find("Secure mode (-R): file name /x?y/../fig.eps refused"), std::string::npos) << k.run.err;
  DviWriter f = font_page("k$t", "");
  k = convert(f, {"-R", "-q", "-M"});
  EXPECT_EQ(k.run.exit_code, 0);
  EXPECT_NE(k.run.err.find("Secure mode (-R): font k$t refused, characters will be left blank."),
            std::string::npos)
      << k.run.err;
}

}  // namespace
