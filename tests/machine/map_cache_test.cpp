// The merged font maps kept in the cache directory, on the machine: the
// output and the messages of a run are byte for byte those of a run that
// reads the maps (with a cache of its own, empty), with the cache fresh,
// current, and after each change that makes it stale (a map added, a map
// removed, a map configuration appearing); a damaged cache is passed over
// and replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "machine.h"

namespace fs = std::filesystem;

namespace {

using machine::Machine;

class MachineMapCache : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<int> codes = machine::tfm_characters(m.root("usr/share/texmf/fonts/tfm/public/lm/ec-lmr10.tfm"));
    ASSERT_TRUE(machine::every_character("ec-lmr10", codes).save(m.file("doc.dvi")));
  }
  std::string cache() const { return m.file("home/.cache/kolmo/font-maps"); }
  // A run with the home's cache, and one that reads the maps (its cache
  // directory empty): the same output file and the same messages, which
  // go to `said`.
  std::string expect_as_read(const char* what) {
    SCOPED_TRACE(what);
    fs::remove_all(m.file("reading"));
    kolmotest::Outcome read = m.kolmo({"-o", "read.ps", "doc"}, {{"XDG_CACHE_HOME", m.file("reading")}});
    std::string read_ps = testkit::read_file(m.file("read.ps"));
    kolmotest::Outcome cached = m.kolmo({"-o", "read.ps", "doc"});
    EXPECT_EQ(cached.exit_code, 0) << cached.err;
    EXPECT_EQ(cached.err, read.err);
    EXPECT_EQ(testkit::read_file(m.file("read.ps")), read_ps);
    EXPECT_TRUE(fs::exists(cache()));
    said = cached.err;
    return read_ps;
  }
  Machine m;
  std::string said;
};

TEST_F(MachineMapCache, OutputAndMessagesAreThoseOfReadingTheMaps) {
  std::string every = expect_as_read("fresh");
  EXPECT_NE(every.find("%%DocumentFonts: LMRoman10-Regular"), std::string::npos);
  EXPECT_NE(said.find("kolmo: No psfonts.map found; read every font map of the TeX trees ("), std::string::npos)
      << said;
  auto written = fs::last_write_time(cache());
  expect_as_read("current");
  EXPECT_EQ(fs::last_write_time(cache()), written) << "a current cache was written again";

  m.write("machine-root/var/lib/texmf/fonts/map/dvips/local/local.map",
          "ec-lmr10 TeXGyrePagella-Regular \"enctexgyreec ReEncodeFont\" <q-ec.enc <qplr.pfb\n");
  std::string added = expect_as_read("a map added before Latin Modern's");
  EXPECT_NE(added.find("%%DocumentFonts: TeXGyrePagella-Regular"), std::string::npos);

  fs::remove(m.file("machine-root/var/lib/texmf/fonts/map/dvips/local/local.map"));
  EXPECT_EQ(expect_as_read("the map removed"), every);

  m.enable_maps({"qpl.map", "lm.map"});
  std::string enabled = expect_as_read("a map configuration appearing");
  EXPECT_NE(said.find("updmap.cfg-DEBIAN enables: qpl.map, lm.map."), std::string::npos) << said;

  for (const std::string& damaged : {std::string(), std::string("kolmo font maps 1 12\nNpsfonts.map"),
                                     testkit::read_file(cache()).substr(0, 900)}) {
    m.write("home/.cache/kolmo/font-maps", damaged);
    EXPECT_EQ(expect_as_read("a damaged cache"), enabled);
    EXPECT_GT(fs::file_size(cache()), 900u);
  }
}

}  // namespace
