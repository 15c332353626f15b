// Missing fonts made while kolmo waits. A recording font maker (MAKETEXPK)
// shows the argument list and environment a request is run with; font names
// that could change a command, and -R, run nothing; -pj writes the job file
// and asks whether to stop (exit code 8); -M writes missfont.log, which
// kolmo-mkpk turns into the fonts the next run finds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

using namespace e2e;
using testkit::DviFont;
using testkit::DviWriter;

namespace {

const std::string kFonts = KOLMO_FONT_DIR;

// Writes arguments in brackets, one request a line, and what kolmo handed
// over in the environment.
const char* const kRecorder =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$dir/record.txt\"; done\n"
    "printf '\\n' >> \"$dir/record.txt\"\n"
    "printf 'cache=%s\\ntfm=%s\\n' \"$KOLMO_MKPK_CACHE\" \"$KOLMO_MKPK_TFM_PATH\" > \"$dir/env.txt\"\n";

std::string install_recorder() {
  std::string path = in_scratch("record");
  write_file(path, kRecorder);
  chmod(path.c_str(), 0755);
  return path;
}

// cmr10 at the sizes that come to 329, 360, 250 and 302 dpi at 300 dpi,
// one character of each.
DviWriter magnified_fonts() {
  DviWriter d;
  const int32_t sizes[] = {717914, 786432, 546133, 659729};
  for (int i = 0; i < 4; ++i) d.define_font(DviFont{i, "cmr10", "", 0, sizes[i], 655360});
  d.bop({1});
  for (int i = 0; i < 4; ++i) {
    d.fnt_def(i);
    d.fnt(i);
    d.set_char('A');
  }
  d.eop();
  return d;
}

DviWriter one_font(const std::string& name) {
  DviWriter d;
  d.define_font(DviFont{0, name, "", 0, 655360, 655360});
  d.bop({1});
  d.fnt_def(0);
  d.fnt(0);
  d.set_char('A');
  d.set_char('b');
  d.eop();
  return d;
}

RunOptions with_env(std::vector<std::string> env) {
  RunOptions o;
  env.push_back("TEXFONTS=" + kFonts + "/tfm");
  o.env = env;
  return o;
}

bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines_of(text))
    if (l == line) return true;
  return false;
}

TEST(FontGeneration, TheCommandIsRunAsAnArgumentList) {
  std::string recorder = install_recorder();
  DviWriter d = magnified_fonts();
  Converted c = convert(d, {}, with_env({"MAKETEXPK=" + recorder + " %n %d %b %m"}));
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(read_file(in_scratch("record.txt")),
            "[cmr10][329][300][1.095445115]\n"
            "[cmr10][360][300][1.200000000]\n"
            "[cmr10][250][300][0.833333333]\n"
            "[cmr10][302][300][1.006666667]\n");
  EXPECT_TRUE(has_line(c.run.err, "- " + recorder + " cmr10 329 300  1.095445115")) << c.run.err;
  EXPECT_EQ(read_file(in_scratch("env.txt")),
            "cache=" + scratch() + "/.cache/kolmo/pk\ntfm=" + kFonts + "/tfm\n");
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
}

TEST(FontGeneration, TheGeneratorsOutputStaysOutOfThePostScript) {
  // kolmo writes the PostScript to its standard output here (-f); what the
  // font maker prints goes to the standard error.
  std::string noisy = in_scratch("noisy");
  write_file(noisy, "#!/bin/sh\necho made \"$1\"\n");
  chmod(noisy.c_str(), 0755);
  DviWriter d = one_font("cmr10");
  Converted c = convert(d, {"-f"}, with_env({"MAKETEXPK=" + noisy + " %n"}));
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.out.rfind("%!PS", 0), 0u);
  EXPECT_EQ(c.run.out.find("made cmr10"), std::string::npos);
  EXPECT_TRUE(ends_with(c.run.out, kClosingLines));
  EXPECT_TRUE(has_line(c.run.err, "made cmr10")) << c.run.err;
}

// A font maker named kolmo-mkpk that says where it was found.
void install_maker(const std::string& dir, const std::string& says) {
  run("mkdir", {"-p", dir});
  std::string path = dir + "/kolmo-mkpk";
  write_file(path, "#!/bin/sh\necho " + says + " \"$1\"\n");
  chmod(path.c_str(), 0755);
}

TEST(FontGeneration, KolmoMkpkBesideKolmoThenAlongPath) {
  // a copy of kolmo in a directory of its own, so that what lies beside it
  // is the test's choice
  std::string bin = in_scratch("bin");
  run("mkdir", {"-p", bin});
  ASSERT_EQ(run("cp", {kolmo_path(), bin + "/kolmo"}).exit_code, 0);
  install_maker(in_scratch("path"), "from-path");
  DviWriter d = one_font("cmr10");
  write_bytes(in_scratch("doc.dvi"), d.bytes());
  write_file(in_scratch("psfonts.map"), "");  // none of the machine's maps
  const char* path = getenv("PATH");
  auto convert_with = [&]() {
    RunResult r = run("env", {"PATH=" + in_scratch("path") + ":" + (path ? path : "/usr/bin:/bin"),
                              "HOME=" + scratch(), "TEXCONFIG=" + scratch(), "TEXFONTS=" + kFonts + "/tfm",
                              bin + "/kolmo", "-q", "doc.dvi"});
    return r;
  };
  RunResult along_path = convert_with();
  EXPECT_EQ(along_path.exit_code, 0) << along_path.err;
  EXPECT_TRUE(has_line(along_path.err, "from-path cmr10")) << along_path.err;
  install_maker(bin, "beside-kolmo");
  // The font the first maker could not make is not asked for again for a
  // day: forget it.
  run("rm", {"-rf", in_scratch(".cache")});
  RunResult beside = convert_with();
  EXPECT_TRUE(has_line(beside.err, "beside-kolmo cmr10")) << beside.err;
  EXPECT_EQ(beside.err.find("from-path"), std::string::npos) << beside.err;
}

// -q leaves out the news of font making (the generation lines, what is
// appended to missfont.log and the job file) and tells kolmo-mkpk to be
// quiet as well; the warning about the font that was not made stays.
TEST(FontGeneration, QuietRunsShowNoGenerationNews) {
  std::string bin = in_scratch("bin");
  run("mkdir", {"-p", bin});
  ASSERT_EQ(run("cp", {kolmo_path(), bin + "/kolmo"}).exit_code, 0);
  write_file(bin + "/kolmo-mkpk", kRecorder);
  chmod((bin + "/kolmo-mkpk").c_str(), 0755);
  write_bytes(in_scratch("doc.dvi"), one_font("cmr10").bytes());
  write_file(in_scratch("psfonts.map"), "");  // none of the machine's maps
  auto quiet_run = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"HOME=" + scratch(), "TEXCONFIG=" + scratch(),
                                     "TEXFONTS=" + kFonts + "/tfm", bin + "/kolmo", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("doc.dvi");
    e2e::RunOptions o;
    o.input = "n\n";
    return run("env", args, o);
  };
  RunResult made = quiet_run({});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(read_file(bin + "/record.txt"), "[cmr10][300][300][1.000000000][--quiet]\n");
  EXPECT_EQ(made.err.find("- kolmo-mkpk"), std::string::npos) << made.err;
  EXPECT_NE(made.err.find("kolmo: "), std::string::npos) << "the missing font's warning";
  RunResult logged = quiet_run({"-M"});
  EXPECT_EQ(logged.err.find("Appending"), std::string::npos) << logged.err;
  EXPECT_EQ(read_file(in_scratch("missfont.log")), "kolmo-mkpk cmr10 300 300  1.000000000\n");
  RunResult job = quiet_run({"-pjfonts.job"});
  EXPECT_EQ(job.err.find("Appending"), std::string::npos) << job.err;
  EXPECT_NE(read_file(in_scratch("fonts.job")).find("{font=cmr10; mag=1.000000;}"), std::string::npos);
}

TEST(FontGeneration, TheJobFileAndItsPrompt) {
  DviWriter d = magnified_fonts();
  const std::string job =
      "input[ruvezi];\n{\ndriver=kolmo;\nmode=default[300];\n"
      "output=pk[" + scratch() + "/.cache/kolmo/pk/@Rrdpi/@f.@Rrpk];\n"
      "{font=cmr10; mag=1.095445;}\n{font=cmr10; mag=1.200000;}\n"
      "{font=cmr10; mag=0.833333;}\n{font=cmr10; mag=1.006667;}\n}\n";
  RunOptions stop = with_env({"MAKETEXPK=" + install_recorder() + " %n"});
  stop.input = "y\n";
  Converted c = convert(d, {"-pjfonts.job"}, stop);
  EXPECT_EQ(c.run.exit_code, 8) << c.run.err;
  EXPECT_EQ(c.run.out, "Exit to make missing fonts now (y/n)? ");
  EXPECT_FALSE(file_exists(c.ps_path));
  EXPECT_FALSE(file_exists(in_scratch("record.txt")));
  EXPECT_EQ(read_file(in_scratch("fonts.job")), job);
  EXPECT_TRUE(has_line(c.run.err, "Appending {font=cmr10; mag=1.095445;} to fonts.job")) << c.run.err;

  RunOptions go_on = with_env({});
  go_on.input = "n\n";
  c = convert(d, {"-pjfonts.job"}, go_on);
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
  EXPECT_EQ(read_file(in_scratch("fonts.job")), job);
}

TEST(FontGeneration, NamesThatCouldChangeACommandRunNothing) {
  std::string recorder = install_recorder();
  for (const char* name : {"x;touch pwned", "$(id)", "`id`", "-o"}) {
    for (bool own_maker : {true, false}) {
      DviWriter d = one_font(name);
      std::vector<std::string> env;
      if (own_maker) env.push_back("MAKETEXPK=" + recorder + " %n %d");
      Converted c = convert(d, {}, with_env(env));
      EXPECT_EQ(c.run.exit_code, 0) << name << c.run.err;
      EXPECT_NE(c.run.err.find("is not made of letters, digits and ._+-: no font is made for it."),
                std::string::npos)
          << c.run.err;
      EXPECT_EQ(c.run.err.find("- "), std::string::npos) << c.run.err;
      EXPECT_FALSE(file_exists(in_scratch("pwned")));
      EXPECT_FALSE(file_exists(in_scratch("record.txt"))) << name;
      EXPECT_TRUE(ends_with(c.ps, kClosingLines));
    }
  }
}

TEST(FontGeneration, SecureRunsNoCommand) {
  std::string recorder = install_recorder();
  DviWriter d = one_font("cmr10");
  Converted c = convert(d, {"-R"}, with_env({"MAKETEXPK=" + recorder + " %n %d"}));
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  // The built-in command is shown, and not run.
  EXPECT_TRUE(has_line(c.run.err, "- kolmo-mkpk cmr10 300 300  1.000000000")) << c.run.err;
  EXPECT_TRUE(has_line(c.run.err, "kolmo: Secure mode (-R): the font generator is not run.")) << c.run.err;
  EXPECT_FALSE(file_exists(in_scratch("record.txt")));
  EXPECT_FALSE(file_exists(in_scratch(".cache/kolmo/pk/300dpi/cmr10.300pk")));
}

TEST(FontGeneration, MissfontLogMadeIntoFontsTheNextRunFinds) {
  DviWriter d = one_font("cmr10");
  Converted first = convert(d, {"-M"}, with_env({}));
  EXPECT_EQ(first.run.exit_code, 0) << first.run.err;
  EXPECT_TRUE(has_line(first.run.err, "Appending font creation commands to missfont.log")) << first.run.err;
  EXPECT_EQ(read_file(in_scratch("missfont.log")), "kolmo-mkpk cmr10 300 300  1.000000000\n");
  EXPECT_FALSE(file_exists(in_scratch(".cache/kolmo/pk/300dpi/cmr10.300pk")));

  RunResult made = run("env", {"-u", "XDG_CACHE_HOME", "HOME=" + scratch(), KOLMO_MKPK, "-q", "-d",
                                kFonts + "/tfm", "-d", kFonts + "/ttf", "--cache", "--missfont",
                                in_scratch("missfont.log")});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(read_file(in_scratch(".cache/kolmo/pk/300dpi/cmr10.300pk")),
            read_file(kFonts + "/pk/300dpi/cmr10.300pk"));

  Converted next = convert(d, {}, with_env({}));
  EXPECT_EQ(next.run.exit_code, 0) << next.run.err;
  EXPECT_EQ(next.run.err.find("- "), std::string::npos) << next.run.err;
  EXPECT_EQ(next.run.err.find("not found"), std::string::npos) << next.run.err;
  // The same document as with the font tree's own PK fonts.
  std::string from_cache = next.ps;
  Converted direct = convert(d, {}, with_env({"TEXPKS=" + kFonts + "/pk/%ddpi/%f.%d%p"}));
  EXPECT_EQ(from_cache, direct.ps);
}

TEST(FontGeneration, AFontMadeIntoANewDirectoryIsFoundAtOnce) {
  // The cache directory the font goes to does not exist before the maker
  // runs: what kolmo learned of the missing directory must not hide it.
  std::string maker = in_scratch("maker");
  write_file(maker, "#!/bin/sh\n"
                    "mkdir -p \"$KOLMO_MKPK_CACHE/$2dpi\" && cp \"" + kFonts +
                        "/pk/$2dpi/$1.$2pk\" \"$KOLMO_MKPK_CACHE/$2dpi/\"\n");
  chmod(maker.c_str(), 0755);
  DviWriter d;
  d.define_font(DviFont{0, "cmr10", "", 0, 655360, 655360});
  d.define_font(DviFont{1, "cmbx10", "", 0, 655360, 655360});
  d.bop({1});
  for (int f = 0; f < 2; ++f) {
    d.fnt_def(f);
    d.fnt(f);
    d.set_char('A');
  }
  d.eop();
  Converted c = convert(d, {}, with_env({"MAKETEXPK=" + maker + " %n %d"}));
  EXPECT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_TRUE(has_line(c.run.err, "- " + maker + " cmr10 300")) << c.run.err;
  EXPECT_TRUE(has_line(c.run.err, "- " + maker + " cmbx10 300")) << c.run.err;
  EXPECT_EQ(c.run.err.find("not found"), std::string::npos) << c.run.err;
  Converted direct = convert(d, {}, with_env({"TEXPKS=" + kFonts + "/pk/%ddpi/%f.%d%p"}));
  EXPECT_EQ(c.ps, direct.ps);
}

}  // namespace
