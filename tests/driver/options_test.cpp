// Option parsing: each option's setting, its bounds and messages, -p/-l
// page values and -pp lists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scratch.h"
#include "config/config.h"
#include "base/messages.h"
#include "driver/options.h"
#include "driver/run.h"
#include "base/settings.h"

namespace {

using testing::ExitedWithCode;

// Feeds word lists to the real option parser and then inspects the global settings and run state
// it fills in. That state outlives a parse, so tests call this function before an independent
// case, then parse(), then read the globals. Leaving it out between two parse() calls makes the
// second build on the first, which the landscape test uses on purpose. Fatal cases run in a child
// process, because the parser ends the process on a bad option.
void reset() {
  reset_run_state();
  pool_new_block();
}

// Parses the words as a command line (element 0 is the program).
void parse(std::vector<std::string> words) {
  // The program name goes in before any pointer is taken, since inserting can move the strings.
  // They are destroyed on return while tests read names such as settings.paper_format afterwards,
  // so the tests depend on the parser not keeping pointers into argv.
  words.insert(words.begin(), "kolmo");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // As for main, argv ends in a null pointer that argc does not count.
  argv.push_back(nullptr);
  parse_options(static_cast<int>(words.size()), argv.data());
}

// One table row: holds is called after the parse and reads the globals, and what labels the row in
// a failure message.
struct Accepted {
  std::vector<std::string> args;
  std::function<bool()> holds;
  const char* what;
};

// Order inside a row matters where options affect each other: -o clears the control-D setting, so
// -F counts only after it. Lengths are in scaled points, 65536 to the point. An inch is cut to
// 4736286, so 8.5in gives 8.5 * 4736286 = 40258431, and -2cm gives -2 * 1864680 = -3729360.
TEST(Options, SettingsOfAcceptedOptions) {
  const Accepted cases[] = {
      {{"-b", "1000"}, [] { return settings.page_copies == 1000; }, "-b 1000"},
      {{"-b1"}, [] { return settings.page_copies == 1; }, "-b1"},
      {{"-c", "3"}, [] { return settings.uncollated_copies == 3; }, "-c"},
      {{"-C3"}, [] { return settings.collated_copies == 3; }, "-C"},
      {{"-d", "66"}, [] { return settings.debug_flags == 66; }, "-d"},
      {{"-D", "10"}, [] { return settings.hres == 10 && settings.vres == 10; }, "-D 10"},
      {{"-D10000"}, [] { return settings.hres == 10000 && settings.vres == 10000; }, "-D 10000"},
      {{"-X", "600", "-Y", "1200"}, [] { return settings.hres == 600 && settings.vres == 1200; }, "-X -Y"},
      {{"-e", "0"}, [] { return settings.maxdrift_h == 0 && settings.maxdrift_v == 0; }, "-e 0"},
      {{"-x", "10"}, [] { return settings.magnification == 10 && settings.mag_mode == 1; }, "-x 10"},
      {{"-y100000"}, [] { return settings.magnification == 100000 && settings.mag_mode == -1; }, "-y"},
      {{"-n", "70000"}, [] { return settings.max_pages == 70000; }, "-n is 32-bit"},
      {{"-S", "5"}, [] { return settings.max_section_pages == 5; }, "-S"},
      {{"-E"}, [] { return settings.try_epsf; }, "-E"},
      {{"-E1"}, [] { return settings.try_epsf; }, "-E1"},
      {{"-E", "-E0"}, [] { return !settings.try_epsf; }, "-E0 after -E"},
      {{"-K0"}, [] { return !settings.remove_comments; }, "-K0"},
      {{"-a", "-i", "-k", "-m", "-M", "-N", "-r", "-s", "-U", "-Z"},
       [] {
         return settings.conserve_memory && settings.separate_sections && settings.crop_marks &&
                settings.manual_feed && settings.no_font_making && settings.no_structured_comments &&
                settings.reverse_order && settings.safety_enclosure && settings.no_string_trick &&
                settings.compress_fonts;
       },
       "suffix flags"},
      {{"-q"}, [] { return settings.quiet; }, "-q"},
      {{"-Q", "-q0"}, [] { return !settings.quiet; }, "-Q and -q are one option"},
      {{"-A", "-B", "-R"}, [] { return settings.odd_pages_only && settings.even_pages_only && settings.secure; }, "plain flags"},
      {{"--"}, [] { return settings.ask_more_options; }, "--"},
      {{"-o", "out.ps"}, [] { return strcmp(settings.output_name, "out.ps") == 0 && settings.output_chosen; }, "-o name"},
      {{"-o", "-q"}, [] { return settings.output_name[0] == '\0' && settings.quiet && settings.output_chosen; }, "-o before an option"},
      {{"-o-"}, [] { return strcmp(settings.output_name, "-") == 0; }, "-o-"},
      {{"-F", "-o", "x"}, [] { return !settings.send_ctrl_d; }, "-o turns control-D off"},
      {{"-o", "x", "-F"}, [] { return settings.send_ctrl_d; }, "-F after -o"},
      {{"-o", "x", "-f"},
       [] { return settings.filter_mode && settings.output_name[0] == '\0' && settings.output_chosen; },
       "-f empties the output name"},
      {{"-o", "x", "-f0"},
       [] { return !settings.filter_mode && strcmp(settings.output_name, "x") == 0 && settings.output_chosen; },
       "-f0 keeps it"},
      {{"-pj=jobs"}, [] { return strcmp(settings.font_job_file, "jobs") == 0; }, "-pj="},
      {{"-pjjobs"}, [] { return strcmp(settings.font_job_file, "jobs") == 0; }, "-pj"},
      {{"-p", "=3"},
       [] { return settings.first_page == 3 && settings.first_page_seq == 0 && settings.absolute_page_numbers && settings.first_page_given; },
       "-p =3"},
      {{"-p3"}, [] { return settings.first_page == 3 && !settings.absolute_page_numbers; }, "-p 3"},
      {{"-p", "3.2"}, [] { return settings.first_page == 3 && settings.first_page_seq == 2; }, "-p 3.2"},
      {{"-p-4"}, [] { return settings.first_page == -4; }, "-p negative"},
      {{"-l", "=7.1"},
       [] { return settings.last_page == 7 && settings.last_page_seq == 1 && settings.absolute_page_numbers && settings.last_page_given; },
       "-l"},
      {{"-t", "a4"}, [] { return strcmp(settings.paper_format, "a4") == 0 && !settings.landscape; }, "-t paper"},
      {{"-t", "landscape"}, [] { return settings.landscape && settings.paper_format == nullptr; }, "-t landscape"},
      {{"-T", "8.5in,11in"},
       [] { return settings.paper_width == 40258431 && settings.paper_height == 52099146; },
       "-T"},
      {{"-O", "1in,-2cm"}, [] { return settings.offset_h == 4736286 && settings.offset_v == -3729360; }, "-O"},
      {{"-h", "-"}, [] { return settings.no_headers; }, "-h -"},
  };
  for (const Accepted& c : cases) {
    // Rows would otherwise leak into each other: "-t landscape" expects a null paper_format, but
    // the row before it sets "a4".
    reset();
    parse(c.args);
    EXPECT_TRUE(c.holds()) << c.what;
  }
}

// An explicit paper size beats landscape, whether both come in one command line or the size
// arrives in a later parse. Each such clash warns once.
TEST(Options, LandscapeAndPaperSize) {
  reset();
  testing::internal::CaptureStderr();
  parse({"-T", "8in,10in", "-t", "landscape"});
  EXPECT_FALSE(settings.landscape);
  // No reset before this parse: landscape was already dropped, so giving the size again must not
  // add a warning to the two expected below.
  parse({"-T", "8in,10in"});
  reset();
  parse({"-t", "landscape"});
  EXPECT_TRUE(settings.landscape);
  parse({"-T", "8in,10in"});
  EXPECT_FALSE(settings.landscape);
  const std::string warning = "kolmo: both landscape and papersize specified; ignoring landscape\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), warning + warning);
}

TEST(Options, PrinterNamesItsConfiguration) {
  reset();
  testkit::ScratchDir scratch;
  scratch.write("config.lj", "% an empty printer configuration\n");
  // -P reads config.lj while parsing, so the file and the search path must both be in place before
  // parse().
  config.config_path = scratch.path().c_str();
  parse({"-P", "lj"});
  EXPECT_STREQ(settings.printer_name, "lj");
  // The configuration holds only a comment line, so it is -P itself that counts as choosing an
  // output.
  EXPECT_TRUE(settings.output_chosen);
}

// Parsing appends ".dvi" even to a name that already ends in it. The whole-program tests show that
// a run given paper.dvi still finds that file.
TEST(Options, DviName) {
  reset();
  parse({"paper"});
  EXPECT_STREQ(run.dvi_name, "paper.dvi");
  reset();
  parse({"paper.dvi"});
  EXPECT_STREQ(run.dvi_name, "paper.dvi.dvi");
}

// The message is a regular expression searched for in the child's standard error, hence the
// escaped parentheses, dots and question mark.
struct Refused {
  std::vector<std::string> args;
  const char* message;
};

// Bounds are probed one step outside the accepted values: 0 and 1001 for -b, 9 and 10001 for the
// resolution. Some options share a message: -X and -Y report -D, -y reports -x, and -l names -p. A
// separate "-" after -o is refused as an option, unlike the joined "-o-".
TEST(Options, FatalMessages) {
  const Refused cases[] = {
      {{"-d", "-f"}, "! Bad debug option \\(-d\\)\\."},
      {{"-d"}, "! Bad debug option \\(-d\\)\\."},
      {{"-bx"}, "! Bad number of page copies option \\(-b\\)\\."},
      {{"-b", "0"}, "! can only print one to a thousand page copies"},
      {{"-b", "1001"}, "! can only print one to a thousand page copies"},
      {{"-c", "x"}, "! Bad number of copies option \\(-c\\)\\."},
      {{"-C", "x"}, "! Bad number of collated copies option \\(-C\\)\\."},
      {{"-D", "9"}, "! Bad dpi parameter \\(-D\\)\\."},
      {{"-D", "10001"}, "! Bad dpi parameter \\(-D\\)\\."},
      {{"-X", "10001"}, "! Bad dpi parameter \\(-D\\)\\."},
      {{"-Y", "9"}, "! Bad dpi parameter \\(-D\\)\\."},
      {{"-e", "-1"}, "! Bad maxdrift option \\(-e\\)\\."},
      {{"-x", "9"}, "! Bad magnification parameter \\(-x\\)\\."},
      {{"-y", "100001"}, "! Bad magnification parameter \\(-x\\)\\."},
      {{"-n", "many"}, "! Bad number of pages option \\(-n\\)\\."},
      {{"-S", "s"}, "! Bad section size arg \\(-S\\)\\."},
      {{"-p", "x"}, "! Bad first page option \\(-p\\)\\."},
      {{"-l", "=x"}, "! Bad last page option \\(-p\\)\\."},
      {{"-pp", "1x"}, "! Bad page list specifier \\(-pp\\)\\."},
      {{"-pp1-2-3"}, "! Bad page list specifier \\(-pp\\)\\."},
      {{"-"}, "! Bad option, not one of abcdefhijklmnopqrstxyABCDEFHKMNOPQRSTUXYZ\\?"},
      {{"-w"}, "! Bad option, not one of abcdefhijklmnopqrstxyABCDEFHKMNOPQRSTUXYZ\\?"},
      {{"-o", "-"}, "! Bad option"},
      {{"a", "b"}, "! Two input file names specified\\."},
  };
  for (const Refused& c : cases) {
    reset();
    // The parse runs in a child process, so its exit does not stop the loop and its changes to the
    // globals do not reach this process.
    EXPECT_EXIT(parse(c.args), ExitedWithCode(1), c.message) << c.args[0];
  }
}

// The unknown-option message lists exactly the letters that are options:
// each listed letter is taken (with a value where it needs one), every
// other letter is refused with the message.
TEST(Options, TheBadOptionMessageListsEveryOptionLetter) {
  // The same letters appear twice because this copy is searched as plain text, while the message
  // is a pattern and needs its question mark escaped.
  const std::string listed = "abcdefhijklmnopqrstxyABCDEFHKMNOPQRSTUXYZ?";
  const std::string message = "! Bad option, not one of abcdefhijklmnopqrstxyABCDEFHKMNOPQRSTUXYZ\\?";
  // Values must be within bounds, as a fatal error would end the test process itself: 1 is below
  // the minimum of 10 for resolution and magnification. After a letter that takes no value, the
  // word is simply read as the one permitted input name.
  auto value_for = [](char letter) -> std::string {
    switch (letter) {
      case 'D': case 'X': case 'Y': return "300";
      case 'x': case 'y': return "1000";
      case 'O': case 'T': return "1in,1in";
      case 'h': case 'H': return "x.pro";
      case 't': return "a4";
      case 'o': return "x.ps";
      default: return "1";
    }
  };
  // Codes 33 to 126 are the printable ASCII characters without the space.
  for (int c = 33; c < 127; c++) {
    const char letter = static_cast<char>(c);
    if (letter == '-') continue;  // "--" asks for more options
    const std::string arg = std::string("-") + letter;
    reset();
    if (listed.find(letter) == std::string::npos) {
      EXPECT_EXIT(parse({arg}), ExitedWithCode(1), message) << arg;
    } else if (letter != 'P') {  // -P reads a printer's file at once
      // Other output is allowed here, such as the usage text from "-?"; only the unknown-option
      // message counts as a failure.
      testing::internal::CaptureStderr();
      parse({arg, value_for(letter)});
      EXPECT_EQ(testing::internal::GetCapturedStderr().find("Bad option"), std::string::npos) << arg;
    }
  }
}

using Ranges = std::vector<std::pair<int32_t, int32_t>>;

// Copies the linked list in its own order, head first, so that it can be compared with a literal.
Ranges listed() {
  Ranges out;
  for (PageRange* r = settings.page_ranges; r != nullptr; r = r->next) out.push_back({r->low, r->high});
  return out;
}

TEST(Options, PageRangeLists) {
  // An open end becomes one of these limits: "10-" gives {10, hi} and ":5" gives {lo, 5}.
  const int32_t lo = -1000000000, hi = 1000000000;
  struct Case {
    const char* text;
    int result;
    Ranges ranges;  // newest first
  };
  // A leading dash is a sign, not an open range, so "-5" is the single page -5 and "-3:-1" runs
  // from -3 to -1. Commas, spaces and tabs all separate entries, and an empty text succeeds
  // without adding a range.
  const Case cases[] = {
      {"1-3,7", 0, {{7, 7}, {1, 3}}},
      {"10-", 0, {{10, hi}}},
      {":5", 0, {{lo, 5}}},
      {"-3:-1", 0, {{-3, -1}}},
      {"-5", 0, {{-5, -5}}},
      {" 2 , 4\t6 ", 0, {{6, 6}, {4, 4}, {2, 2}}},
      {"", 0, {}},
      {"1:", 0, {{1, hi}}},
      {"1-2-3", -1, {}},
      {"1x", -1, {}},
  };
  for (const Case& c : cases) {
    reset();
    EXPECT_EQ(parse_page_ranges(c.text), c.result) << c.text;
    // The list is compared only after success; what a refused text leaves behind is not checked.
    if (c.result == 0) {
      EXPECT_EQ(listed(), c.ranges) << c.text;
    }
  }
}

// Both spellings, joined and separate, add to one list instead of replacing it, with the later 3
// ahead of 1-2.
TEST(Options, PageListsAccumulate) {
  reset();
  parse({"-pp", "1-2", "-pp3"});
  EXPECT_EQ(listed(), (Ranges{{3, 3}, {1, 2}}));
  EXPECT_TRUE(settings.page_ranges_given);
}

TEST(Options, UsageText) {
  testing::internal::CaptureStderr();
  write_usage();
  std::string usage = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(usage.rfind("     Usage: kolmo [options] filename[.dvi]\n", 0), 0u);
  EXPECT_NE(usage.find("\n s*  Enclose output in save/restore X # Horizontal resolution\n"), std::string::npos);
  // The last line is 62 characters long including its newline; rewording it means changing this
  // number too.
  EXPECT_EQ(usage.substr(usage.size() - 62), "     c = comma-separated dimension pair (e.g., 3.2in,-32.1cm)\n");
  // Adding or removing a usage line changes this count, as well as the full copy of the text in
  // the program tests.
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 22);
}

}  // namespace
