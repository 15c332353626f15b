// Inputs that are not regular files: a FIFO without a writer blocks an
// ordinary open for ever, and a directory or a device is never the file
// wanted. Every file kolmo reads is refused, promptly, when it is one of
// these; the run then goes on as for a missing file. (The runner's time
// limit turns a hang into a failure.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

bool make_fifo(const std::string& name) { return mkfifo(in_scratch(name).c_str(), 0600) == 0; }

// A page with a character of the font kt and a figure.
DviWriter page_with_font_and_figure() {
  DviWriter d;
  testkit::DviFont kt;
  kt.name = "kt";
  d.define_font(kt);
  begin_page_with_a(d);
  d.special("psfile=fig.eps");
  d.eop();
  return d;
}

struct SpecialFileCase {
  const char* name;
  const char* fifo;  // made as a FIFO in the scratch directory
  std::vector<std::string> args;
  int exit_code;
  std::string message;  // the start of a line of standard error
  std::string in_output = "";  // text the output holds
};

const SpecialFileCase kCases[] = {
    {"DVI file", "fifo.dvi", {"fifo.dvi"}, 1, "kolmo: ! DVI file <fifo.dvi> can't be opened."},
    {"header file", "fifo.pro", {"-h", "fifo.pro", "doc.dvi"}, 1, "kolmo: ! Couldn't find header file fifo.pro"},
    {"configuration file", "kolmo.ini", {"doc.dvi"}, 0, ""},
    {"font map", "psfonts.map", {"doc.dvi"}, 0, ""},
    // The last-resort size stands in.
    {"PK font", "kt.300pk", {"doc.dvi"}, 0, "", "300 600 dfs"},
    {"figure", "fig.eps", {"doc.dvi"}, 0, ""},
};

void PrintTo(const SpecialFileCase& c, std::ostream* os) { *os << c.name; }

class FifoInput : public testing::TestWithParam<SpecialFileCase> {};

TEST_P(FifoInput, RefusedPromptly) {
  const SpecialFileCase& sc = GetParam();
  DviWriter d = page_with_font_and_figure();
  ASSERT_TRUE(write_bytes(in_scratch("doc.dvi"), d.bytes()));
  // The font at 300 dpi, and at 600 as its last resort.
  testkit::PkFont font;
  font.chars.push_back(testkit::box_char('a', 6, 8, 10));
  ASSERT_TRUE(make_fifo(sc.fifo));
  if (std::string(sc.fifo) != "kt.300pk") {
    ASSERT_TRUE(testkit::save_pk(in_scratch("kt.300pk"), font));
  }
  font.dpi = 600;
  ASSERT_TRUE(testkit::save_pk(in_scratch("kt.600pk"), font));
  if (std::string(sc.fifo) != "kolmo.ini") {
    ASSERT_TRUE(write_file(in_scratch("kolmo.ini"), "R 600\n"));
  }
  RunOptions o;
  o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  std::vector<std::string> args = {"-M"};
  args.insert(args.end(), sc.args.begin(), sc.args.end());
  auto start = std::chrono::steady_clock::now();
  RunResult r = run_kolmo(args, o);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(seconds.count(), 20) << "the open waited for a writer";
  EXPECT_EQ(r.exit_code, sc.exit_code) << r.err;
  if (!sc.message.empty()) {
    EXPECT_FALSE(testkit::lines_starting(r.err, sc.message).empty()) << r.err;
  }
  if (sc.exit_code == 0) {
    std::string ps = read_file(in_scratch("doc.ps"));
    EXPECT_TRUE(ends_with(ps, kClosingLines));
    EXPECT_NE(ps.find(sc.in_output), std::string::npos) << sc.in_output;
  }
}

INSTANTIATE_TEST_SUITE_P(E2E, FifoInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SpecialFileCase>& i) { return case_name(i.param.name); });

// A directory named as the DVI file opens on POSIX, but is not one.
TEST(SpecialFiles, DirectoryAsTheDviFile) {
  ASSERT_EQ(mkdir(in_scratch("dir.dvi").c_str(), 0700), 0);
  RunResult r = run_kolmo({"dir.dvi"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(has_line(r.err, "kolmo: ! DVI file <dir.dvi> can't be opened.")) << r.err;
}

}  // namespace
