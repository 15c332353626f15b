// Configuration lines one at a time, and whole files through the reader:
// value forms, the paper and last-resort lines, and the lines that end the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "config/config.h"
#include "config/config_file.h"
#include "config/resident_map.h"
#include "base/budget.h"
#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "kolmo_run.h"
#include "output/headers.h"
#include "output/paper.h"

namespace {

class ConfigLines : public testing::Test {
 protected:
  void SetUp() override {
    // The run state and pool are renewed before the defaults are set, so the defaults start from
    // clean ground and are not wiped again. The tests rely on them, for example on a resolution of
    // 300.
    reset_run_state();
    pool_new_block();
    set_config_defaults();
  }
  // Reads text as one configuration file.
  void read(const std::string& text) {
    scratch.write("c.cfg", text);
    FILE* f = fopen(scratch.file("c.cfg").c_str(), "r");
    // A failed assertion here leaves this helper only; the calling test goes on.
    ASSERT_NE(f, nullptr);
    // Goes through the reader, so joining, cutting and ending of lines are tested too, which
    // apply_config_line alone does not cover. The stream remains the caller's to close.
    read_config_stream(f);
    fclose(f);
  }
  static std::string paper_names() {
    std::string names;
    // Follows the list in its stored order and puts a blank after each name, so the expected texts
    // end in one.
    for (PaperSize* p = config.paper_list; p != nullptr; p = p->next) names += std::string(p->name) + " ";
    return names;
  }
  kolmotest::ScratchDir scratch;
};

TEST_F(ConfigLines, FlagsAreOffOnlyWithZeroRightAfterTheLetter) {
  struct Case {
    const char* line;
    bool* flag;
    bool expected;
  };
  // The zero must touch the letter: "K0" turns the flag off, but "K 0" turns it on, and so does
  // any other digit, as in "q1". The letter "s" turns its flag on even with a zero behind it.
  const Case cases[] = {
      {"K0", &settings.remove_comments, false},  {"K 0", &settings.remove_comments, true},
      {"K", &settings.remove_comments, true},    {"Z", &settings.compress_fonts, true},
      {"Z0", &settings.compress_fonts, false},   {"q1", &settings.quiet, true},
      {"Q0", &settings.quiet, false},            {"f", &settings.filter_mode, true},
      {"I", &settings.output_chosen, true},      {"N", &settings.no_structured_comments, true},
      {"r", &settings.reverse_order, true},      {"U", &settings.no_string_trick, true},
      {"a", &settings.conserve_memory, true},    {"s0", &settings.safety_enclosure, true},
  };
  for (const Case& c : cases) {
    *c.flag = !c.expected;
    // The flag starts at the opposite of what is expected, so a line that did nothing would fail.
    apply_config_line(c.line);
    EXPECT_EQ(*c.flag, c.expected) << c.line;
  }
}

TEST_F(ConfigLines, NumbersAndTexts) {
  apply_config_line("D 600");
  EXPECT_EQ(settings.hres, 600);
  EXPECT_EQ(settings.vres, 600);
  // D sets both resolutions and Y the vertical one alone, here on top of the D line before it.
  apply_config_line("Y1200");
  EXPECT_EQ(settings.vres, 1200);
  apply_config_line("e 0");
  EXPECT_EQ(settings.maxdrift_h, 0);
  apply_config_line("b 1000");
  EXPECT_EQ(settings.page_copies, 1000);
  apply_config_line("y 1200");
  EXPECT_EQ(settings.magnification, 1200);
  // The sign records which letter gave the magnification: -1 for "y" and 1 for "x".
  EXPECT_EQ(settings.mag_mode, -1);
  apply_config_line("m 400000");
  EXPECT_EQ(printer_memory.swmem, 400000);
  // Without a number the sections are still separated and the page limit is 0.
  apply_config_line("i");
  EXPECT_TRUE(settings.separate_sections);
  EXPECT_EQ(settings.max_section_pages, 0);
  apply_config_line("i 7");
  EXPECT_EQ(settings.max_section_pages, 7);
  // Comes after "i 7" on purpose: text that is no number must reset the limit to 0, not leave the
  // 7.
  apply_config_line("i x");
  EXPECT_EQ(settings.max_section_pages, 0);
  // Blanks around the value are dropped. Quotes keep the blanks inside them and drop what follows
  // the closing one; with no closing quote the value runs to the end of the line.
  apply_config_line("M   ljfour  ");
  EXPECT_STREQ(config.mf_mode, "ljfour");
  apply_config_line("M \"a mode\" rest");
  EXPECT_STREQ(config.mf_mode, "a mode");
  apply_config_line("M \"no closing quote");
  EXPECT_STREQ(config.mf_mode, "no closing quote");
  apply_config_line("O 1in,-2.5mm");
  // An inch is 72.27 points of 65536 scaled points each; the tolerance of 1 allows for rounding.
  EXPECT_NEAR(settings.offset_h, 72.27 * 65536, 1);
  EXPECT_NEAR(settings.offset_v, -2.5 * 7227.0 / 2540 * 65536, 1);
  apply_config_line("W   printing on the big one");
  EXPECT_STREQ(config.config_message, "printing on the big one");
  // A bare W takes the earlier message away, leaving null and not an empty text.
  apply_config_line("W");
  EXPECT_EQ(config.config_message, nullptr);
}

// One line per letter and value form, each with the setting it must leave;
// the limits of the ranged numbers are accepted.
TEST_F(ConfigLines, EachLetterSetsItsOwnSetting) {
  struct Case {
    const char* line;
    // A lambda that captures nothing converts to this plain function pointer; each one reads the
    // global settings after its line was applied.
    bool (*holds)();
  };
  const Case cases[] = {
      {"D 10", [] { return settings.hres == 10 && settings.vres == 10; }},
      {"D10000", [] { return settings.hres == 10000 && settings.vres == 10000; }},
      {"X 600", [] { return settings.hres == 600 && settings.vres == 300; }},
      {"Y 10000", [] { return settings.hres == 300 && settings.vres == 10000; }},
      {"b 1", [] { return settings.page_copies == 1; }},
      {"b 7 copies", [] { return settings.page_copies == 7; }},
      {"e 3", [] { return settings.maxdrift_h == 3 && settings.maxdrift_v == 3; }},
      {"x 2000", [] { return settings.magnification == 2000 && settings.mag_mode == 1; }},
      {"y1440", [] { return settings.magnification == 1440 && settings.mag_mode == -1; }},
      {"m   5000", [] { return printer_memory.swmem == 5000; }},
      {"F", [] { return settings.filter_mode; }},
      {"F0", [] { return !settings.filter_mode; }},
      {"S figs;", [] { return strcmp(config.fig_path, "figs;.;..;old") == 0; }},
      {"V vfs and more", [] { return strcmp(config.vf_path, "vfs") == 0; }},
      {"T\ttfms", [] { return strcmp(config.tfm_path, "tfms") == 0; }},
      {"H ;heads", [] { return strcmp(config.header_path, "h;heads") == 0; }},
      {"P pks", [] { return strcmp(config.pk_path, "pks") == 0; }},
      {"s", [] { return settings.safety_enclosure; }},
      {"I0", [] { return !settings.output_chosen; }},
      {"o \"my file.ps\" rest", [] { return strcmp(settings.output_name, "my file.ps") == 0; }},
      {"p \"a map\"", [] { return strcmp(config.map_file_name, "a map") == 0; }},
      {"W  two  words ", [] { return strcmp(config.config_message, "two  words ") == 0; }},
      {"i -3", [] { return settings.separate_sections && settings.max_section_pages == -3; }},
  };
  for (const Case& c : cases) {
    // Called again for each line so that no setting from an earlier case remains. The X case, for
    // instance, needs the vertical resolution back at 300.
    SetUp();
    // Starting values for the lines that need something to act on: "I0" must turn a set flag off,
    // and "S figs;" and "H ;heads" must merge with an existing path. "S figs;" ends in an empty
    // element, so the old path follows it.
    settings.output_chosen = true;
    config.fig_path = ".;..;old";
    config.header_path = "h";
    apply_config_line(c.line);
    EXPECT_TRUE(c.holds()) << c.line;
  }
}

TEST_F(ConfigLines, TextValuesAreCut) {
  std::string long_value(400, 'v');
  apply_config_line(("M " + long_value).c_str());
  // Text values hold at most 290 characters and the rest is dropped without an error. Paths are
  // not cut this way: a T line of 2000 characters is kept whole further down.
  EXPECT_EQ(strlen(config.mf_mode), 290u);
}

TEST_F(ConfigLines, OutputNameEndingInColonSendsControlD) {
  apply_config_line("o lpt1:");
  EXPECT_STREQ(settings.output_name, "lpt1:");
  EXPECT_TRUE(settings.send_ctrl_d);
  // Cleared by hand, so the next check shows that an ordinary name does not set the flag; it does
  // not show that such a name clears it.
  settings.send_ctrl_d = false;
  apply_config_line("o out.ps");
  EXPECT_FALSE(settings.send_ctrl_d);
  // A bare "o" empties the name and also withdraws the choice of an output.
  apply_config_line("o");
  EXPECT_STREQ(settings.output_name, "");
  EXPECT_FALSE(settings.output_chosen);
}

// The same rule as merge_path: the old value goes where the new one has an empty element, and a
// value without one replaces it. Percent signs of a PK template pass through unchanged.
TEST_F(ConfigLines, PathsMergeWithWhatWasThere) {
  config.tfm_path = "c:\\diriz\\tfm";
  apply_config_line("T .;");
  EXPECT_STREQ(config.tfm_path, ".;c:\\diriz\\tfm");
  config.header_path = "h";
  apply_config_line("H a;;b");
  EXPECT_STREQ(config.header_path, "a;h;b");
  config.vf_path = "old";
  apply_config_line("v new");
  EXPECT_STREQ(config.vf_path, "new");
  config.pk_path = "pk";
  apply_config_line("P ;%ddpi/%f.%p");
  EXPECT_STREQ(config.pk_path, "pk;%ddpi/%f.%p");
}

TEST_F(ConfigLines, LibraryLineSplitsDirectoriesFromNames) {
  struct Case {
    const char* line;
    const char* fli_path;
    const char* fli_names;
  };
  // Elements that end in a slash or backslash are directories and lose that last character; the
  // others are library names. So "/fonts/fli/;lj_0;/more/" gives the path "/fonts/fli;/more" and
  // the names "lj_0". With no directory on the line the old path stays.
  const Case cases[] = {
      {"L /fli\\;lj_0;lj_1", "/fli", "lj_0;lj_1"},
      {"L /fli/:lj_0:lj_1", "/fli", "lj_0;lj_1"},  // ":" separates as ";" does
      {"L /fonts/fli/;lj_0;/more/", "/fonts/fli;/more", "lj_0"},
      {"L lj_h", "old", "lj_h"},
  };
  for (const Case& c : cases) {
    config.fli_path = "old";
    apply_config_line(c.line);
    EXPECT_STREQ(config.fli_path, c.fli_path) << c.line;
    EXPECT_STREQ(config.fli_names, c.fli_names) << c.line;
  }
}

TEST_F(ConfigLines, PaperLinesWithTheirCode) {
  read("@ a4 210mm,297mm\n@+ ! %%DocumentPaperSizes: a4\n@+ a4\n@ letter 8.5in,11in\n@+    letter\n");
  ASSERT_NE(config.paper_list, nullptr);
  EXPECT_EQ(paper_names(), "letter a4 ");  // newest first until the run reverses them
  // New papers go to the front of the list, so the first one read is second here.
  PaperSize* a4 = config.paper_list->next;
  // 210mm and 297mm (7227/2540 points to the millimetre), to the few
  // scaled points of the dimension arithmetic.
  EXPECT_NEAR(a4->width, 210 * 7227.0 / 2540 * 65536, 10);
  // With a millimetre of 186468 scaled points, 297mm comes to 55380996 against about 55380990
  // exactly, well inside the tolerance of 10.
  EXPECT_NEAR(a4->height, 297 * 7227.0 / 2540 * 65536, 10);
  // A line break is put before each code line, not after it, and the blanks between "@+" and the
  // text are dropped.
  EXPECT_STREQ(a4->code, "\n! %%DocumentPaperSizes: a4\na4");
  EXPECT_STREQ(config.paper_list->code, "\nletter");
  EXPECT_NEAR(config.paper_list->width, 8.5 * 72.27 * 65536, 10);
}

TEST_F(ConfigLines, CodeLinesFollowOnlyTheirPaper) {
  struct Case {
    const char* file;
    const char* code_of_first;  // of the paper defined last
  };
  // A code line has to come straight after its paper line or another code line. Both a comment and
  // an empty line break the chain, so in the second case "one" is kept and "two" is refused. The
  // last case has no paper to attach to at all.
  const Case cases[] = {
      {"@ a4 210mm,297mm\n% a comment\n@+ late\n", ""},
      {"@ a4 210mm,297mm\n@+ one\n\n@+ two\n", "\none"},
      {"@+ before any paper\n@ a4 210mm,297mm\n", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    testing::internal::CaptureStderr();
    // A misplaced code line brings a warning and is skipped, but the rest of the file is still
    // read: the last case must end up with its a4 paper.
    read(c.file);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(config.paper_list, nullptr) << c.file;
    EXPECT_STREQ(config.paper_list->code, c.code_of_first) << c.file;
    EXPECT_NE(err.find("can't have @+ in config file not immediately following a non-@ line"),
              std::string::npos)
        << c.file;
  }
}

TEST_F(ConfigLines, CodeLinesStopAtTheEndOfTheirFile) {
  // Ends with a paper line, so a code line would be allowed next in this file. The second read
  // must not inherit that.
  read("@ a4 210mm,297mm\n");
  testing::internal::CaptureStderr();
  read("@+ from another file\n");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("can't have @+"), std::string::npos);
  EXPECT_STREQ(config.paper_list->code, "");
}

// A bare "@" drops the papers read so far, and papers defined after it start a new list.
TEST_F(ConfigLines, BareAtEmptiesThePaperList) {
  read("@ a4 210mm,297mm\n@ a5 148mm,210mm\n@\n@ b5 176mm,250mm\n");
  EXPECT_EQ(paper_names(), "b5 ");
}

TEST_F(ConfigLines, LastResortSizes) {
  // The second line replaces the first list instead of adding to it. 32000 follows the last size
  // as the end mark, so a bare R leaves that mark alone in the first place.
  read("R 300 600\nR 100  200 329\n");
  const int16_t expected[] = {100, 200, 329, 32000};
  for (int i = 0; i < 4; i++) EXPECT_EQ(config.last_resort_sizes[i], expected[i]) << i;
  apply_config_line("R");
  EXPECT_EQ(config.last_resort_sizes[0], 32000);
}

TEST_F(ConfigLines, HeaderLinesQueueTheFile) {
  apply_config_line("h special.pro");
  // An assertion, since the next line reads the first element.
  ASSERT_EQ(settings.header_files.size(), 1u);
  EXPECT_STREQ(settings.header_files[0], "special.pro");
}

TEST_F(ConfigLines, MapLines) {
  scratch.write("extra.map", "cmr10 Extra-Roman\n");
  // The "+" form looks for its file along this path, so it is pointed at the scratch directory.
  // The member is a bare pointer, hence the text is stored in the pool.
  config.config_path = pool_store(scratch.path().c_str());
  apply_config_line("p   my.map ");
  EXPECT_STREQ(config.map_file_name, "my.map");
  // A plain "p" just records the name and reads nothing; the "+" form below loads its entries at
  // once and leaves the recorded name alone.
  EXPECT_EQ(resident_lookup("cmr10"), nullptr);
  apply_config_line("p +extra.map");
  ASSERT_NE(resident_lookup("cmr10"), nullptr);
  EXPECT_STREQ(resident_lookup("cmr10")->ps_name, "Extra-Roman");
  EXPECT_STREQ(config.map_file_name, "my.map");
  apply_config_line("p + missing.map");  // passed over
  // A device in place of a map file is passed over too, not read forever.
  apply_config_line("p +/dev/zero");
  // Still there after the two lines that were passed over, so neither ended the run nor lost the
  // loaded entries.
  EXPECT_STREQ(resident_lookup("cmr10")->ps_name, "Extra-Roman");
}

TEST_F(ConfigLines, CommandLinesAreReportedNotRun) {
  testing::internal::CaptureStderr();
  apply_config_line("E touch should-not-exist");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("touch should-not-exist"), std::string::npos) << said;
  // The command would have made its file in the current directory, so looking there shows whether
  // it was run.
  EXPECT_FALSE(std::ifstream("should-not-exist").good());
}

TEST_F(ConfigLines, CommentLines) {
  // A leading blank makes a line a comment. " D 5" proves it twice over, as "D 5" is out of range
  // and would end the run if it were obeyed.
  for (const char* line : {"", " D 5", "# x", "% x", "* x", "; x", "= x"}) apply_config_line(line);
  EXPECT_EQ(settings.hres, 300);
}

// The first text puts "D 600" after 499 characters of comment and the second puts an "o" line
// after 4001, places where a reader with a fixed buffer might start a new line. The real "D 600"
// that follows shows that reading goes on properly after a long line.
TEST_F(ConfigLines, LongLinesAreReadWhole) {
  // No tail of a long line is ever taken for a line of its own.
  read("%" + std::string(498, 'x') + "D 600\n");
  EXPECT_EQ(settings.hres, 300);
  read("%" + std::string(4000, 'x') + "o pwned.ps\nD 600\n");
  EXPECT_STREQ(settings.output_name, "");
  EXPECT_EQ(settings.hres, 600);
  // A 2000-character T line arrives as one path.
  std::string tfm(2000, 'a');
  tfm[0] = '/';
  read("T " + tfm + "\n");
  EXPECT_EQ(std::string(config.tfm_path), tfm);
  // The last line needs no line end; CR LF ends a line as LF does.
  read("D 400\r\nX 500");
  // D 400 set both resolutions and X 500 then changed the horizontal one, so both lines were read:
  // the one ending in CR LF and the one without an end.
  EXPECT_EQ(settings.vres, 400);
  EXPECT_EQ(settings.hres, 500);
}

using ConfigLinesDeath = ConfigLines;

TEST_F(ConfigLinesDeath, BadLinesEndTheRun) {
  // The list mixes an unknown letter, missing or empty values, and numbers just outside their
  // ranges: "b 1000" and "D 10" are accepted above, "b 1001" and "D 5" are not. Last-resort sizes
  // must also rise, so "R 300 200" and "R 0 300" are here.
  const char* bad[] = {
      "z something", "D 5", "D 20000", "X", "b 0", "b 1001", "e -1", "e 40000", "T", "H   ",
      "M", "M \"\"", "x", "p", "p +", "p +   ", "L", "h", "\tK", "R 300 200",
      "R 40000", "R 0 300", "m   -5", "x 0", "y 100001",
  };
  // Each line runs in a child process, so one that ends the run does not stop the loop or change
  // the settings here.
  for (const char* line : bad) {
    // The message is matched as a regular expression, and the lines hold
    // its special characters: the line itself is compared in the cases below.
    EXPECT_EXIT(apply_config_line(line), testing::ExitedWithCode(1), "Error in config file:\n") << line;
  }
  EXPECT_EXIT(apply_config_line("R 300 200"), testing::ExitedWithCode(1),
              "last resort sizes \\(R\\) must be sorted\n.*Error in config file:\nR 300 200\n");
  // "6OO" is a six and two letters O; a number must be digits to its end. In the next case the
  // comma is refused for the same reason, as only blanks separate sizes.
  EXPECT_EXIT(apply_config_line("R 300 6OO"), testing::ExitedWithCode(1),
              "! only numbers expected on `R' line in config!");
  EXPECT_EXIT(apply_config_line("R 300,600"), testing::ExitedWithCode(1),
              "! only numbers expected on `R' line in config!");
}

TEST_F(ConfigLinesDeath, TooManyLastResortSizes) {
  std::string line = "R";
  // The sizes rise from 10 to 390, because an unsorted list would be refused for that instead.
  for (int i = 1; i <= 39; i++) line.append(" ").append(std::to_string(i * 10));
  apply_config_line(line.c_str());
  EXPECT_EQ(config.last_resort_sizes[38], 390);
  // The 39 sizes fill places 0 to 38 and the end mark takes place 39. A fortieth size would leave
  // the mark no room, so the longer line ends the run.
  EXPECT_EQ(config.last_resort_sizes[39], 32000);
  line += " 400";
  EXPECT_EXIT(apply_config_line(line.c_str()), testing::ExitedWithCode(1), "Error in config file:");
}

}  // namespace
