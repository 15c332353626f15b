// A fatal error in the middle of the output: the file is closed with lines
// that leave nothing open, so that a printer reads it to its end without an
// error: with the safety enclosure (-s), whose restore needs the stacks as
// its save found them, in a file of several sections, inside a figure and
// with characters waiting to be shown.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// A figure whose binary section is cut short: the code in it reads 60
// bytes of data, of which the file holds 10.
std::string short_binary_figure() {
  std::string code = "currentfile 60 string readstring\n";
  std::string after = " pop pop\n";
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n/figdict 5 dict def figdict begin\n"
         "%%BeginBinary: " + std::to_string(code.size() + 60 + after.size()) + "\n" + code +
         "0123456789";
}

// The same cut inside a procedure the figure is defining.
const char* const kProcedureFigure =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n/figproc { (a string)\n"
    "%%BeginBinary: 100\n0 0 moveto";

void write_files() {
  testkit::PkFont f;
  f.chars.push_back(testkit::box_char('a', 6, 8, 10));
  ASSERT_TRUE(testkit::save_pk(in_scratch("kt.300pk"), f));
  ASSERT_TRUE(write_file(in_scratch("short.eps"), short_binary_figure()));
  ASSERT_TRUE(write_file(in_scratch("proc.eps"), kProcedureFigure));
}

// A page that sets a few characters and a rule, inside a push.
void good_page(DviWriter& d, int number) {
  d.bop({number});
  d.push();
  d.down(inches(1));
  d.right(inches(1));
  d.fnt(0);
  d.set_char('a');
  d.set_char('a');
  d.set_rule(20000, 400000);
  d.pop();
}

// A good first page, then a second whose pop has no push of its own.
void pop_on_second_page(DviWriter& d) {
  good_page(d, 1);
  d.eop();
  good_page(d, 2);
  d.pop();
  d.eop();
}

struct FatalCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(DviWriter&)> pages;  // after the font definition
  std::string message;
  int pages_printed;
};

const FatalCase kFatalCases[] = {
    {"in a page", {}, [](DviWriter& d) { good_page(d, 1); d.pop(); d.eop(); },
     "! More pops than pushes", 0},
    {"in a page with -s", {"-s"}, [](DviWriter& d) { good_page(d, 1); d.pop(); d.eop(); },
     "! More pops than pushes", 0},
    {"characters waiting with -s", {"-s"},
     [](DviWriter& d) {
       good_page(d, 1);
       d.fnt(0);
       d.set_char('a');
       d.pop();
       d.eop();
     },
     "! More pops than pushes", 0},
    {"second page with -s", {"-s"},
     pop_on_second_page,
     "! More pops than pushes", 1},
    {"second section with -s", {"-s", "-S", "1"},
     pop_on_second_page,
     "! More pops than pushes", 1},
    {"in a figure", {},
     [](DviWriter& d) {
       good_page(d, 1);
       d.special("psfile=short.eps");
       d.eop();
     },
     "! premature end of file in binary section", 0},
    {"in a figure with -s", {"-s"},
     [](DviWriter& d) {
       good_page(d, 1);
       d.special("psfile=short.eps");
       d.eop();
     },
     "! premature end of file in binary section", 0},
    {"in a figure's procedure with -s", {"-s"},
     [](DviWriter& d) {
       good_page(d, 1);
       d.special("psfile=proc.eps");
       d.eop();
     },
     "! premature end of file in binary section", 0},
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalOutput : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalOutput, GhostscriptReadsToTheEnd) {
  const FatalCase& fc = GetParam();
  write_files();
  DviWriter d;
  d.define_font({0, "kt", "", 0, 655360, 655360}, true);
  fc.pages(d);
  RunOptions o;
  o.env.push_back("TEXPKS=" + scratch() + "/%f.%dpk");
  Converted c = convert(d, fc.args, o);
  EXPECT_EQ(c.run.exit_code, 1) << c.run.err;
  EXPECT_NE(c.run.err.find("kolmo: " + fc.message + "\n"), std::string::npos) << c.run.err;
  bool safety = std::find(fc.args.begin(), fc.args.end(), "-s") != fc.args.end();
  EXPECT_TRUE(ends_with(c.ps, safety ? "\nuserdict /end-hook known{end-hook}if\nSafetyEnclosure restore\n%%EOF\n"
                                     : kClosingLines));
  E2E_NEED("gs");
  // A sentinel after the file shows that Ghostscript read all of it.
  const std::string sentinel = "(kolmo-test: read to the end) print flush\n";
  ASSERT_TRUE(write_file(in_scratch("alone.ps"), c.ps + sentinel));
  // Run inside another program, as an included figure or by a spooler:
  // what that program has on its stacks is still there after the file.
  ASSERT_TRUE(write_file(in_scratch("inside.ps"),
                         "%!\n/outerdict 5 dict def outerdict begin 7 (kept)\n" + c.ps +
                             "(kept) ne{(kolmo-test: operand lost) print}if\n"
                             "7 ne{(kolmo-test: operand lost) print}if\n"
                             "currentdict outerdict ne{(kolmo-test: dictionary lost) print}if end\n" +
                             sentinel));
  for (const char* name : {"alone.ps", "inside.ps"}) {
    SCOPED_TRACE(name);
    Render r = render(in_scratch(name), 72, 72);
    EXPECT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.run.out, "kolmo-test: read to the end") << r.messages;
    EXPECT_EQ(static_cast<int>(r.pages.size()), fc.pages_printed);
  }
}

INSTANTIATE_TEST_SUITE_P(E2E, FatalOutput, testing::ValuesIn(kFatalCases),
                         [](const testing::TestParamInfo<FatalCase>& i) { return case_name(i.param.name); });

}  // namespace
