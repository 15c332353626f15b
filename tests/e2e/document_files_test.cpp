// The files a document names (figures, bare-word figures, plot files,
// em:graph images, the headers its specials ask for, the figures whose
// %*Font: lines the scan reads) are looked for in the current directory,
// then beside the DVI file, where TeX ran and the names are relative to,
// then along their paths. Under -R no relative path element leads out of
// the working directory, while the absolute ones and the DVI file's own
// directory are still searched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"
#include "image_writer.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

std::string figure(const std::string& mark, const std::string& head = "") {
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n" + head + "/" + mark +
         " pop\n0 0 10 10 rectfill\n";
}

// A file below the scratch directory, with the directories it names.
bool put(const std::string& name, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(in_scratch(name)).parent_path());
  return write_file(in_scratch(name), text);
}

bool put_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(in_scratch(name)).parent_path());
  return write_bytes(in_scratch(name), bytes);
}

// One page with each special in turn, a rule after each.
DviWriter page_with(const std::vector<std::string>& specials) {
  DviWriter d;
  d.bop({1});
  for (const std::string& s : specials) {
    d.special(s);
    d.down(inches(0.5));
    d.put_rule(inches(0.1), inches(0.1));
  }
  d.eop();
  return d;
}

void write_dvi(const std::string& path, DviWriter d) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(write_bytes(path, d.bytes()));
}

// The box font kt, which %*Font: lines name, in <scratch>/fonts.
std::string write_box_font() {
  std::filesystem::create_directories(in_scratch("fonts"));
  testkit::PkFont f;
  f.chars.push_back(testkit::box_char('a', 6, 8, 10));
  EXPECT_TRUE(testkit::save_pk(in_scratch("fonts/kt.300pk"), f));
  return "TEXPKS=" + in_scratch("fonts") + "/%f.%dpk";
}

std::vector<uint8_t> small_pcx() {
  testkit::IndexedImage image = testkit::pattern_image(8, 4, {{0, 0, 0}, {255, 255, 255}}, 7);
  return testkit::pcx_file(image, testkit::PcxForm{});
}

// A document in latex/ run from run/ as "kolmo ../latex/report": every file
// beside it is found (a figure of the same name in the current directory
// comes first), and kolmo's own tex.pro is never taken from there.
TEST(DocumentFiles, FilesBesideTheDviAreFoundFromElsewhere) {
  std::string pk = write_box_font();
  std::filesystem::create_directories(in_scratch("run"));
  ASSERT_TRUE(put("latex/fig.eps", figure("FIGBESIDE")));
  ASSERT_TRUE(put("latex/first.eps", figure("FIGFIRST")));
  ASSERT_TRUE(put("run/first.eps", figure("FIGHERE")));
  ASSERT_TRUE(put("latex/bare.eps", figure("FIGBARE")));
  ASSERT_TRUE(put("latex/plot.ps", "/PLOTMARK pop\n"));
  ASSERT_TRUE(put("latex/hdr.pro", "%!\n/HDRMARK pop\n"));
  ASSERT_TRUE(put("latex/fonts.eps", figure("FIGFONTS", "%*Font: kt 10 10 61:8\n")));
  ASSERT_TRUE(put("latex/tex.pro", "%!\n/FAKETEXPRO pop\n"));
  ASSERT_TRUE(put_bytes("latex/img.pcx", small_pcx()));
  write_dvi(in_scratch("latex/report.dvi"),
            page_with({"psfile=fig.eps", "psfile=first.eps", "bare.eps", "ps: plotfile plot.ps",
                       "header=hdr.pro", "psfile=fonts.eps", "em:graph img.pcx"}));
  RunOptions o;
  o.cwd = in_scratch("run");
  o.env.push_back(pk);
  RunResult k = run_kolmo({"-q", "../latex/report"}, o);
  ASSERT_EQ(k.exit_code, 0) << k.err;
  for (const char* missing : {"find", "not found", "Unknown keyword"})
    EXPECT_EQ(k.err.find(missing), std::string::npos) << k.err;
  std::string ps = read_file(in_scratch("run/report.ps"));
  for (const char* mark : {"FIGBESIDE", "FIGHERE", "FIGBARE", "PLOTMARK", "HDRMARK", "FIGFONTS", "fstore",
                           "%%BeginDocument: em:graph img.pcx"})
    EXPECT_NE(ps.find(mark), std::string::npos) << mark;
  for (const char* mark : {"FIGFIRST", "FAKETEXPRO"}) EXPECT_EQ(ps.find(mark), std::string::npos) << mark;
  if (have_program("gs")) {
    Render r = render(in_scratch("run/report.ps"), 72, 72);
    EXPECT_TRUE(r.ok) << r.messages;
  }
}

// Whether the -d 64 trace shows a file of spool/other opened.
bool opened_sibling(const std::string& trace) {
  for (const std::string& line : lines_of(trace))
    if (line.find("other/secret") != std::string::npos && line.find("succeeded") != std::string::npos) return true;
  return false;
}

// The second hostile campaign's case: a job in spool/job names files of
// spool/other by names that climb nowhere themselves, found through the
// ".." of the compiled-in figure path (or a climbing element of the
// environment). Under -R none of them is read; without it they are, so the
// fixture does reach them.
TEST(DocumentFiles, SecureModeReadsNothingOfASiblingDirectory) {
  std::string pk = write_box_font();
  ASSERT_TRUE(put("spool/other/secret.eps",
                  figure("SECRETMARK", "%*Font: kt 10 10 61:8\n")));
  ASSERT_TRUE(put("spool/other/secret.pro", "%!\n/SECRETMARK pop\n"));
  ASSERT_TRUE(put_bytes("spool/other/secret.pcx", small_pcx()));
  std::filesystem::create_directories(in_scratch("spool/job/sub"));
  struct Case {
    const char* special;
    const char* env;   // a path variable that climbs, or null
    const char* used;  // in the output when the sibling's file was read
  };
  const Case cases[] = {
      {"psfile=other/secret.eps", nullptr, "SECRETMARK"},
      {"psfile=other/secret.eps", nullptr, "fstore"},  // the %*Font: scan
      {"other/secret.eps", nullptr, "SECRETMARK"},
      {"ps: plotfile other/secret.eps", nullptr, "SECRETMARK"},
      {"em:graph other/secret.pcx", nullptr, "em:graph other/secret.pcx"},
      {"psfile=secret.eps", "TEXINPUTS=../other:", "SECRETMARK"},
      {"psfile=secret.eps", "TEXINPUTS=sub/../../other:", "SECRETMARK"},
      {"em:graph secret.pcx", "RUVEZIGRAPH=../other", "em:graph secret.pcx"},
      {"header=other/secret.pro", "KOLMOHEADERS=..:", "SECRETMARK"},
  };
  for (const Case& c : cases) {
    for (bool secure : {false, true}) {
      SCOPED_TRACE(std::string(c.special) + (c.env ? std::string(" ") + c.env : "") +
                   (secure ? " with -R" : " without -R"));
      write_dvi(in_scratch("spool/job/doc.dvi"), page_with({c.special}));
      RunOptions o;
      o.cwd = in_scratch("spool/job");
      o.env.push_back(pk);
      if (c.env != nullptr) o.env.push_back(c.env);
      std::vector<std::string> args = {"-q", "-d", "64", "doc"};
      if (secure) args.insert(args.begin(), "-R");
      std::filesystem::remove(in_scratch("spool/job/doc.ps"));
      RunResult k = run_kolmo(args, o);
      std::string ps = read_file(in_scratch("spool/job/doc.ps"));
      EXPECT_EQ(ps.find(c.used) != std::string::npos, !secure);
      EXPECT_EQ(opened_sibling(k.err), !secure) << k.err;
      // A header that cannot be found stops the run before the output, as ever.
      bool header = std::string(c.special).rfind("header=", 0) == 0;
      EXPECT_EQ(k.exit_code, secure && header ? 1 : 0) << k.err;
      if (k.exit_code == 0) {
        EXPECT_TRUE(ends_with(ps, kClosingLines));
      }
    }
  }
}

// Under -R the absolute elements of the paths stay, and the DVI file's own
// directory is searched, also when it lies above the working directory.
TEST(DocumentFiles, SecureModeKeepsAbsoluteElementsAndTheDviDirectory) {
  ASSERT_TRUE(put("spool/other/secret.eps", figure("ABSMARK")));
  ASSERT_TRUE(put("spool/job/fig.eps", figure("BESIDEMARK")));
  write_dvi(in_scratch("spool/job/doc.dvi"), page_with({"psfile=secret.eps", "psfile=fig.eps"}));
  std::filesystem::create_directories(in_scratch("spool/run"));
  RunOptions o;
  o.cwd = in_scratch("spool/run");
  o.env.push_back("TEXINPUTS=" + in_scratch("spool/other") + ":");
  RunResult k = run_kolmo({"-R", "-q", "../job/doc"}, o);
  EXPECT_EQ(k.exit_code, 0) << k.err;
  EXPECT_EQ(k.err, "");
  std::string ps = read_file(in_scratch("spool/run/doc.ps"));
  EXPECT_NE(ps.find("ABSMARK"), std::string::npos);
  EXPECT_NE(ps.find("BESIDEMARK"), std::string::npos);
}

}  // namespace
