// What kolmo says on the machine when something is missing: a font (no PK
// file, virtual font, map line or outline), its metrics, a header; each
// with the places looked in. A font the generator could not make is not
// asked for again on the next run, until a directory it searched changes
// or a day has passed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "machine.h"

namespace {

using machine::Machine;

// The paths are relative to the directory kolmo runs in, so the text is the same wherever the
// scratch directory lies.
const std::string tfm_places =
    "looked in machine-root/usr/share/texmf/fonts/tfm//, machine-root/usr/share/texlive/texmf-dist/fonts/tfm//";

// Each test gets a machine of its own, while the runs within one test share its home directory,
// cache and log of generator calls. That sharing is what lets a test see what one run remembers
// for the next.
class MachineMessages : public testing::Test {
 protected:
  void SetUp() override {
    m.enable_maps({"lm.map", "qpl.map", "unc.map", "ucr.map"});
    // A generator that cannot make anything, and says how often it was asked.
    m.write("generator", "#!/bin/sh\necho \"$1 $2\" >> " + m.file("asked") + "\nexit 1\n");
    // The script is started by its path, so it needs the execute bit.
    chmod(m.file("generator").c_str(), 0755);
  }
  // Saves the document as doc.dvi, replacing that of an earlier call, and puts its name after the
  // options. A copy is saved because the parameter is const.
  kolmotest::Outcome convert(const testkit::DviWriter& dvi, std::vector<std::string> args = {"-D", "600"}) {
    testkit::DviWriter d = dvi;
    EXPECT_TRUE(d.save(m.file("doc.dvi")));
    args.push_back("doc");
    return m.kolmo(args, {{"MAKETEXPK", m.file("generator") + " %n %d"}});
  }
  // The generator appends one line for each call and nothing clears the log, so the count is a
  // running total over the test.
  size_t times_asked() const { return testkit::lines_of(testkit::read_file(m.file("asked"))).size(); }
  // Compares whole lines, so a message with anything before or after the expected text does not
  // match.
  static bool has_line(const std::string& err, const std::string& line) {
    for (const std::string& l : testkit::lines_of(err))
      if (l == line) return true;
    return false;
  }
  Machine m;
};

// No tree of the layout holds a font of this name, and no enabled map has a line for it.
testkit::DviWriter mystery_page() { return machine::every_character("mystery10", {65, 66}); }

// A missing font is not fatal: its characters stay blank, cmr10's metrics stand in for its own,
// and the exit code is 0. The "4 font maps" in the message are those SetUp enables, so the two
// change together.
TEST_F(MachineMessages, AMissingFontSaysWhatWasLookedForAndWhere) {
  kolmotest::Outcome run = convert(mystery_page());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(has_line(run.err,
                       "kolmo: Font mystery10.600pk not found, characters will be left blank: no PK file (looked in "
                       "machine-root/var/lib/texmf/fonts/pk//), no virtual font (looked in "
                       "machine-root/usr/share/texlive/texmf-dist/fonts/vf//), no line in the 4 font maps read, and "
                       "the font generator made none; a map line or the font's files are missing."))
      << run.err;
  EXPECT_TRUE(has_line(run.err, "kolmo: Can't open font metric file mystery10.tfm (" + tfm_places + ")")) << run.err;
  EXPECT_TRUE(has_line(run.err, "kolmo: I will use cmr10.tfm instead, so expect bad output.")) << run.err;
}

TEST_F(MachineMessages, WithoutCmr10TheRunEndsSayingWhere) {
  // This removes only the symbolic link; the metric file it points to stays for other tests.
  std::filesystem::remove(m.root("usr/share/texlive/texmf-dist/fonts/tfm/public/cm/cmr10.tfm"));
  kolmotest::Outcome run = convert(mystery_page());
  EXPECT_EQ(run.exit_code, 1);
  std::vector<std::string> lines = testkit::lines_of(run.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "kolmo: ! I can't find cmr10.tfm; please reinstall me with proper paths (" + tfm_places + ")");
}

// The page sets no characters, so the header is the only thing that can be missing.
TEST_F(MachineMessages, AMissingHeaderEndsTheRunSayingWhere) {
  testkit::DviWriter d;
  d.bop({1});
  d.special("header=missing.pro");
  d.eop();
  kolmotest::Outcome run = convert(d);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(has_line(run.err, "kolmo: ! Couldn't find header file missing.pro (looked in ., " +
                                    std::string(KOLMO_DATA_DIR) +
                                    ", machine-root/usr/share/texmf/fonts/type1//, "
                                    "machine-root/usr/share/texlive/texmf-dist/fonts/type1//, "
                                    "machine-root/usr/share/texmf/fonts/enc//, "
                                    "machine-root/usr/share/texlive/texmf-dist/fonts/enc//; also beside the DVI file)"))
      << run.err;
}

// Follows one entry through its life by the total of generator calls: 1 after the first failure,
// still 1 on the next run, 2 after a directory changes, and 3 once the entry is made a day old.
TEST_F(MachineMessages, AFontThatCouldNotBeMadeIsNotAskedForAgain) {
  kolmotest::Outcome first = convert(mystery_page());
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(times_asked(), 1u);
  std::string entry = m.file("home/.cache/kolmo/not-made/mystery10.600");
  // The entry opens with "failed " and the time of the failure; the lines after it name the
  // directories that were searched.
  std::string recorded = testkit::read_file(entry);
  EXPECT_EQ(recorded.rfind("failed ", 0), 0u) << recorded;
  EXPECT_NE(recorded.find(" machine-root/usr/share/texlive/texmf-dist\n"), std::string::npos) << recorded;

  kolmotest::Outcome second = convert(mystery_page());
  EXPECT_EQ(times_asked(), 1u) << second.err;
  const std::string told =
      "kolmo: The font generator could not make mystery10 at 600 dpi on an earlier run: fonts it could not make are "
      "asked for again once the directories it searches change, or after a day (remembered in "
      "~/.cache/kolmo/not-made).";
  EXPECT_EQ(testkit::lines_starting(second.err, told).size(), 1u) << second.err;
  EXPECT_NE(second.err.find("kolmo: Font mystery10.600pk not found"), std::string::npos) << second.err;
  // Quiet runs are told nothing of it.
  kolmotest::Outcome quiet = convert(mystery_page(), {"-q", "-D", "600"});
  EXPECT_EQ(quiet.err.find("earlier run"), std::string::npos) << quiet.err;

  // A directory the generator searches changes: it is asked again.
  std::filesystem::create_directories(m.root("usr/share/texlive/texmf-dist/fonts/type1/new"));
  // The first run asks again and fails again, which renews the entry, so the second run leaves the
  // total at 2.
  convert(mystery_page());
  EXPECT_EQ(times_asked(), 2u);
  convert(mystery_page());
  EXPECT_EQ(times_asked(), 2u);
  // A day later it is asked again.
  recorded = testkit::read_file(entry);
  // The entry was rewritten by the failure above, so it is read afresh. Seven characters skip
  // "failed ", and stoll stops at the end of the digits.
  long long failed = std::stoll(recorded.substr(7));
  // Only the time moves back, by 86400 seconds: 1000000 would become 913600. The rest is kept from
  // the first newline on, so the directories still match and age alone causes the new request.
  testkit::write_file(entry, "failed " + std::to_string(failed - 24 * 60 * 60) + recorded.substr(recorded.find('\n')));
  convert(mystery_page());
  EXPECT_EQ(times_asked(), 3u);
  // No temporary entry is left behind.
  for (const auto& e : std::filesystem::directory_iterator(m.file("home/.cache/kolmo/not-made")))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Font debugging names the map line each resident font took.
TEST_F(MachineMessages, FontDebuggingNamesTheMapOfEachFont) {
  // pncr7t is virtual and its characters come from pncr8r, so that is the font reported. The
  // enabled unc.map has a line only for uncr8r, which is why the message names that line.
  testkit::DviWriter d = machine::every_character("pncr7t", {65});
  kolmotest::Outcome run = convert(d, {"-d", "4", "-D", "600"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(has_line(run.err, "Font pncr8r <C059-Roman> is resident.")) << run.err;
  EXPECT_TRUE(has_line(run.err, "Font pncr8r: the line of uncr8r in the map "
                                "machine-root/usr/share/texlive/texmf-dist/fonts/map/dvips/pncr/unc.map"))
      << run.err;
  // ec-lmr10 has a line under its own name in lm.map, so this message names no other font.
  d = machine::every_character("ec-lmr10", {65});
  run = convert(d, {"-d", "4", "-D", "600"});
  EXPECT_TRUE(has_line(run.err, "Font ec-lmr10: the line in the map "
                                "machine-root/usr/share/texmf/fonts/map/dvips/lm/lm.map"))
      << run.err;
}

// Other fonts and resolutions have entries of their own, and -M or -R runs
// remember nothing.
TEST_F(MachineMessages, OnlyARunOfTheGeneratorIsRemembered) {
  // These two runs come first, while no entry exists yet; after a plain run the directory would be
  // there and the check below would prove nothing.
  convert(mystery_page(), {"-M", "-D", "600"});
  convert(mystery_page(), {"-R", "-D", "600"});
  EXPECT_FALSE(std::filesystem::exists(m.file("home/.cache/kolmo/not-made")));
  convert(mystery_page());
  convert(mystery_page(), {"-D", "300"});
  // One call for 600 dpi and one for 300, which also shows that the -M and -R runs never started
  // the generator.
  EXPECT_EQ(times_asked(), 2u);
  EXPECT_TRUE(std::filesystem::exists(m.file("home/.cache/kolmo/not-made/mystery10.300")));
}

}  // namespace
