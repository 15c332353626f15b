// Missing-font requests: magsteps and magnifications, the expansion of the
// command template, the job file and missfont.log, and the names that never
// reach a command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/settings.h"
#include "config/config.h"
#include "fixtures.h"
#include "fonts/requests.h"

using namespace fonttest;

namespace {

// Checks what happens when a font has to be made: the command text, the two files that can collect
// requests, and the refusal of unfit names. Most tests set the globals settings and config, call
// request_font or one of the functions behind it, then compare captured stderr and the written
// files with exact text. The open streams live in the global font_requests, so the fixture empties
// it around each test. A file has to be closed before slurp reads it, or buffered lines could be
// absent.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the test inside a directory of its own, where missfont.log and the
// job file are written.
class RequestTest : public ::testing::Test {
 protected:
  // A MAKETEXPK value inherited from the shell would replace the default template, so it is
  // removed before any request is made.
  void SetUp() override {
    reset_fonts();
    font_requests = FontRequests{};
    unsetenv("MAKETEXPK");
    dir = scratch_dir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The empty .keep file is written only to bring the test's directory into being; the chdir
    // below needs it to exist.
    write_file(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/.keep", {});
    char here[4096];
    // If getcwd fails, "." stands in, and TearDown then simply stays where it is.
    old_dir = getcwd(here, sizeof here) ? here : ".";
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  // The streams are closed before font_requests is overwritten, since the assignment would drop
  // the only pointer to an open log.
  void TearDown() override {
    close_font_job_file();
    if (font_requests.missfont_log) fclose(font_requests.missfont_log);
    font_requests = FontRequests{};
    EXPECT_EQ(chdir(old_dir.c_str()), 0);
  }
  std::string dir, old_dir;
};

// The expected value is b times 1.2 to the power n/2, rounded to nearest: magstep 1 at 300 gives
// 328.63, so 329; magstep 10 gives 746.496, so 746; magstep -16 gives 69.77, so 70.
TEST_F(RequestTest, MagstepResolutions) {
  const struct {
    int32_t n, b, dpi;
  } cases[] = {{0, 300, 300}, {1, 300, 329}, {2, 300, 360}, {-1, 300, 274}, {-2, 300, 250},
               {4, 300, 432}, {9, 300, 681}, {10, 300, 746}, {16, 600, 2580}, {-16, 300, 70}};
  for (const auto& c : cases) EXPECT_EQ(magstep_resolution(c.n, c.b), c.dpi) << c.n << " " << c.b;
}

// A resolution that is a rounded magstep gets the exact magstep ratio, not the plain quotient:
// 329/300 would be 1.096666667, but the command carries 1.095445115, the square root of 1.2. 301
// matches no magstep and keeps 301/300. The second space before the number comes from the
// expansion of the magnification.
TEST_F(RequestTest, CommandsOfTheMagnificationCases) {
  const struct {
    int32_t r;
    const char* command;
  } cases[] = {
      {329, "kolmo-mkpk cmr10 329 300  1.095445115"},
      {360, "kolmo-mkpk cmr10 360 300  1.200000000"},
      {250, "kolmo-mkpk cmr10 250 300  0.833333333"},
      {301, "kolmo-mkpk cmr10 301 300  1.003333333"},
      {300, "kolmo-mkpk cmr10 300 300  1.000000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expand_font_command(default_font_command, "cmr10", c.r, 300), c.command) << c.r;
  // A mode adds one more word at the end; the cases above, run without one, end at the
  // magnification.
  config.mf_mode = "ljfour";
  EXPECT_EQ(expand_font_command(default_font_command, "cmr10", 329, 300),
            "kolmo-mkpk cmr10 329 300  1.095445115 ljfour");
}

// A doubled percent gives one, an unknown escape such as %x loses its percent and keeps its
// letter, and a lone percent at the end vanishes.
TEST_F(RequestTest, TemplateEscapes) {
  const struct {
    const char* tmpl;
    const char* command;
  } cases[] = {
      {"mk %N %D %B %M", "mk cmr10 360 300  1.200000000"},
      {"100%% %x %", "100% x "},
      {"ends here %", "ends here "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_font_command(c.tmpl, "cmr10", 360, 300), c.command) << c.tmpl;
}

TEST_F(RequestTest, SecureRunsIgnoreMaketexpk) {
  setenv("MAKETEXPK", "mine %n", 1);
  settings.secure = true;
  // With font making off no command is started, so the test looks only at which template was
  // chosen.
  settings.no_font_making = true;
  ::testing::internal::CaptureStderr();
  request_font("cmr10", 300, 300);
  ::testing::internal::GetCapturedStderr();
  EXPECT_STREQ(font_requests.command_template, default_font_command);
  unsetenv("MAKETEXPK");
}

TEST_F(RequestTest, MissfontLogGetsEachCommand) {
  setenv("MAKETEXPK", "make %n %d", 1);
  settings.no_font_making = true;
  settings.font_job_file = "fonts.job";  // -M wins over -pj
  ::testing::internal::CaptureStderr();
  request_font("cmr10", 329, 300);
  request_font("cmbx10", 360, 300);
  std::string err = ::testing::internal::GetCapturedStderr();
  // Closing the log flushes both lines for slurp. The pointer is cleared next because TearDown
  // closes whatever log is still set.
  fclose(font_requests.missfont_log);
  font_requests.missfont_log = nullptr;
  EXPECT_EQ(slurp("missfont.log"), "make cmr10 329\nmake cmbx10 360\n");
  // Two requests give a single notice, so it belongs to the opening of the log and not to each
  // command.
  EXPECT_EQ(err, "Appending font creation commands to missfont.log\n");
  EXPECT_FALSE(close_font_job_file());
  EXPECT_NE(access("fonts.job", F_OK), 0);
}

TEST_F(RequestTest, JobFileOfTheMagnificationCases) {
  settings.font_job_file = "fonts.job";
  config.pk_path = "c:\\texfonts\\pixel.lj\\%ddpi\\%f.%p;second";
  config.mf_mode = "laserjet";
  ::testing::internal::CaptureStderr();
  // The four requests share one header in the job file; each adds a single line with the same
  // magnifications as the commands, cut to six decimals.
  for (int32_t r : {329, 360, 250, 301}) request_font("cmr10", r, 300);
  std::string err = ::testing::internal::GetCapturedStderr();
  // Closing writes the final brace, so it has to come before the file is read. The second close
  // below returns false because nothing is open any more.
  EXPECT_TRUE(close_font_job_file());
  EXPECT_EQ(slurp("fonts.job"),
            "input[ruvezi];\n{\ndriver=kolmo;\nmode=laserjet[300];\n"
            "output=pk[c:\\texfonts\\pixel.lj\\@Rrdpi\\@f.pk];\n"
            "{font=cmr10; mag=1.095445;}\n{font=cmr10; mag=1.200000;}\n"
            "{font=cmr10; mag=0.833333;}\n{font=cmr10; mag=1.003333;}\n}\n");
  EXPECT_EQ(err.find("- "), std::string::npos);  // no command lines with a job file
  EXPECT_NE(err.find("Appending {font=cmr10; mag=1.095445;} to fonts.job\n"), std::string::npos);
  EXPECT_FALSE(close_font_job_file());
}

TEST_F(RequestTest, JobOutputDirectoryEscapes) {
  settings.hres = 600;
  config.mf_mode = "ljfour";
  ::testing::internal::CaptureStderr();
  // Only the part before the first semicolon is used. %m and %b take the mode and hres at once,
  // while %d and %f become @Rr and @f, to be filled in per font by the job's reader.
  EXPECT_EQ(job_output_directory("/c/%m/%b/%%/%ddpi/%f.%d%p;/other"), "/c/ljfour/600/%/@Rrdpi/@f.@Rrpk");
  // An unknown escape is copied unchanged and reported, unlike in the command template, where its
  // percent is dropped.
  EXPECT_EQ(job_output_directory("/c/%q/x"), "/c/%q/x");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unknown option %q in pk path\n");
  // The result holds at most 127 characters; the rest of a longer directory is cut off without a
  // message.
  EXPECT_EQ(job_output_directory(std::string(200, 'a').c_str()), std::string(127, 'a'));
  // With vres different from hres the mode line lists both, [600 300]; the earlier job file, at
  // one resolution, has just [300].
  settings.vres = 300;
  settings.font_job_file = "wide.job";
  config.pk_path = "pk";
  ::testing::internal::CaptureStderr();
  append_job_request("cmr10", 1.0);
  ::testing::internal::GetCapturedStderr();
  close_font_job_file();
  EXPECT_EQ(slurp("wide.job"),
            "input[ruvezi];\n{\ndriver=kolmo;\nmode=ljfour[600 300];\noutput=pk[pk];\n"
            "{font=cmr10; mag=1.000000;}\n}\n");
}

TEST_F(RequestTest, UnsafeNamesReachNoCommandOrFile) {
  // An accepted name would now be logged in missfont.log, so the absence of that file after the
  // loop shows that no name got through.
  settings.no_font_making = true;
  // "-o" has only permitted characters but is refused for its leading hyphen, which a command
  // would read as an option; "ec-lmr10" below shows that a hyphen further in is accepted.
  for (const char* name : {"x;touch pwned", "$(id)", "a b", "-o", "", "x/../y", "`id`", "x\ny"}) {
    EXPECT_FALSE(font_name_is_safe(name)) << name;
    ::testing::internal::CaptureStderr();
    request_font(name, 300, 300);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is not made of letters, digits and ._+-: no font is made for it."), std::string::npos)
        << err;
  }
  EXPECT_EQ(font_requests.missfont_log, nullptr);
  EXPECT_NE(access("missfont.log", F_OK), 0);
  for (const char* name : {"cmr10", "ec-lmr10", "a.b_c+d", "X9"}) EXPECT_TRUE(font_name_is_safe(name)) << name;
}

}  // namespace
