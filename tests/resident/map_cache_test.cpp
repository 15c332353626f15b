// The cache of the installation's merged font maps: a run that uses it has
// the same entries in every chain (in order, with their map files and
// twins), the same maps read and the same notice as a run that reads the
// maps; each change of what decided the result (a map changed, added or
// removed, a map configuration appearing, other trees) is seen; a damaged
// cache is passed over and replaced; a map line refused with a warning
// keeps the maps from being cached; nothing is cached under -R.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/config_file.h"
#include "config/font_maps.h"
#include "config/map_cache.h"
#include "config/paths.h"
#include "config/resident_map.h"
#include "driver/run.h"
#include "platform/platform.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

std::string text_of(const char* s) { return s == nullptr ? "(none)" : s; }

class MapCacheTest : public testing::Test {
 public:
  void SetUp() override {
    dir = scratch.path();
    write("dist/fonts/map/dvips/lm/lm.map",
          "ec-lmr10 LMRoman10-Regular \"enclmec ReEncodeFont\" <lm-ec.enc <lmr10.pfb\n"
          "ec-lmr12 LMRoman12-Regular \"enclmec ReEncodeFont\" <lm-ec.enc <lmr12.pfb\n"
          "texnansi-lmr10 LMRoman10-Regular \"enclmtexnansi ReEncodeFont\" <lm-texnansi.enc <lmr10.pfb\n"
          "ec-lmr10 Second-Line-Loses\nempty10 Empty \"\"\n");
    write("dist/fonts/map/dvips/urw/unc.map",
          "uncr8r C059-Roman \"TeXBase1Encoding ReEncodeFont\" <8r.enc <C059-Roman.t1\nuncb8r C059-Bold\n");
    write("var/fonts/map/dvips/local/local.map", "cmr10 CMR10\nx10 X <x.pfb\n");
    write("home/extra.map", "uncb8r FromExtra\n");
  }
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories(fs::path(dir + "/" + name).parent_path());
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  std::string cache_file() const { return dir + "/cache/kolmo/font-maps"; }

  // One run's reading of the maps: a "p +" map, then no main map, with the
  // cache (or none). Gives everything the maps leave for the rest of the run.
  std::string run_maps(bool with_cache = true, bool secure = false) const {
    reset_run_state();
    pool_new_block();
    settings.secure = secure;
    config.config_path = pool_store((dir + "/home").c_str());
    config.trees = trees;
    std::string map_path;
    for (const std::string& t : trees) map_path += (map_path.empty() ? "" : ";") + t + "/fonts/map//";
    config.map_path = pool_store(map_path.c_str());
    config.map_file_name = "psfonts.map";
    config.pk_cache = with_cache ? pool_store((dir + "/cache/kolmo/pk").c_str()) : "";
    testing::internal::CaptureStderr();
    apply_config_line("p +extra.map");
    resident_reverse();
    read_main_or_installation_maps();
    resident_reverse();
    // A cache's chains are made when first looked in: a twin's, a font's,
    // then all (a damaged chain is said then).
    for (const char* name : {"pncr8r", "cmr10", "nothing"}) resident_lookup(name);
    resident_fill_pending();
    std::string got = testing::internal::GetCapturedStderr();
    for (const ResidentFont* chain : resident_map.resident_table)
      for (const ResidentFont* e = chain; e != nullptr; e = e->next)
        got += std::string(e->tex_name) + "|" + e->ps_name + "|" + e->tfm_name + "|" + text_of(e->special_code) +
               "|" + text_of(e->download_files) + "|" + text_of(e->map_file) + "|" + text_of(e->twin_of) + "\n";
    got += "files read: " + text_of(resident_map.files_read) + "\n";
    return got;
  }
  // The cache is used: what a run gives, and the file is not written again.
  void expect_cache_used(const std::string& expected) const {
    std::string before = file_state(cache_file().c_str());
    ASSERT_NE(before, "-");
    EXPECT_EQ(run_maps(), expected);
    EXPECT_EQ(file_state(cache_file().c_str()), before) << "the cache was written again";
  }
  // The maps are read again (the same as without a cache), the cache
  // replaced, and the next run uses it.
  void expect_read_again() const {
    std::string expected = run_maps(false);
    std::string before = file_state(cache_file().c_str());
    EXPECT_EQ(run_maps(), expected);
    EXPECT_NE(file_state(cache_file().c_str()), before) << "the cache was not replaced";
    expect_cache_used(expected);
  }

  testkit::ScratchDir scratch;
  std::string dir;
  std::vector<std::string> trees{scratch.path() + "/none", scratch.path() + "/var", scratch.path() + "/dist"};
};

// The sum of a chain's text as the cache writes it.
std::string sum_of(const std::string& b) {
  uint64_t s = 0xcbf29ce484222325ULL;
  size_t i = 0;
  for (; i + 8 <= b.size(); i += 8) {
    uint64_t w;
    memcpy(&w, b.data() + i, 8);
    s = (s ^ w) * 0x100000001b3ULL;
    s ^= s >> 29;
  }
  for (; i < b.size(); i++) s = (s ^ static_cast<uint8_t>(b[i])) * 0x100000001b3ULL;
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(s));
  return hex;
}

// A cache text whose one name was replaced, with its chain's length and
// sum and the body's length made again for it.
std::string with_name_replaced(const std::string& text, const std::string& name, const std::string& by) {
  size_t line = text.find('\n') + 1;
  size_t head_bytes = std::stoul(text.substr(text.rfind(' ', line) + 1, line));
  std::string head = text.substr(line, head_bytes), body = text.substr(line + head_bytes);
  std::string new_head, new_body;
  size_t at = 0;
  for (size_t f = 0; f < head.size();) {
    size_t nul = head.find('\0', f);
    std::string field = head.substr(f, nul - f);
    f = nul + 1;
    if (field[0] == 'L') field = "L" + std::to_string(new_body.size());
    if (field[0] == 'K') field = "K" + sum_of(new_head);
    if (field[0] == 'C') {
      std::istringstream in(field.substr(1));
      size_t chain, count, bytes;
      in >> chain >> count >> bytes;
      std::string chain_text = body.substr(at, bytes);
      at += bytes;
      size_t found = chain_text.find(std::string(1, '\0') + name + std::string(1, '\0'));
      if (found != std::string::npos) chain_text.replace(found + 1, name.size(), by);
      field = "C" + std::to_string(chain) + " " + std::to_string(count) + " " + std::to_string(chain_text.size()) +
              " " + sum_of(chain_text);
      new_body += chain_text;
    }
    new_head += field + std::string(1, '\0');
  }
  return "kolmo font maps 3 " + std::to_string(new_head.size()) + "\n" + new_head + new_body;
}

TEST_F(MapCacheTest, ACurrentCacheGivesWhatReadingGives) {
  std::string read = run_maps(false);
  EXPECT_NE(read.find("read every font map of the TeX trees (3): local.map, lm.map, unc.map."), std::string::npos)
      << read;
  EXPECT_NE(read.find("pncr8r|C059-Roman|pncr8r|"), std::string::npos) << read;  // a twin
  EXPECT_FALSE(fs::exists(cache_file()));
  EXPECT_EQ(run_maps(), read);  // reads, and keeps the cache
  ASSERT_TRUE(fs::exists(cache_file()));
  expect_cache_used(read);
}

TEST_F(MapCacheTest, TheMapsAnInstallationEnablesAndTheOnesMissing) {
  write("var/updmap.cfg-DEBIAN", "Map unc.map\nMap lm.map\nMap gone.map\n");
  std::string read = run_maps(false);
  EXPECT_NE(read.find("enables: unc.map, lm.map. Not found: gone.map."), std::string::npos) << read;
  EXPECT_EQ(run_maps(), read);
  expect_cache_used(read);
}

TEST_F(MapCacheTest, AnEnabledMapThatCannotBeOpenedKeepsTheResultOutOfTheCache) {
  // A FIFO where an enabled map is found is passed over (opening it could
  // block) and the map counts as missing; a file put in its place later
  // need not change its directory, so such a result is not cached.
  write("var/updmap.cfg-DEBIAN", "Map unc.map\nMap odd.map\n");
  ASSERT_EQ(mkfifo((dir + "/dist/fonts/map/dvips/urw/odd.map").c_str(), 0644), 0);
  std::string read = run_maps(false);
  EXPECT_NE(read.find("enables: unc.map. Not found: odd.map."), std::string::npos) << read;
  EXPECT_EQ(run_maps(), read);
  EXPECT_FALSE(fs::exists(cache_file()));
}

TEST_F(MapCacheTest, EachChangeOfWhatDecidedTheResultIsSeen) {
  struct Change {
    const char* what;
    void (*make)(const MapCacheTest&);
  };
  const Change changes[] = {
      {"a map rewritten with its size and time kept",
       [](const MapCacheTest& t) {
         std::string name = t.dir + "/var/fonts/map/dvips/local/local.map";
         auto time = fs::last_write_time(name);
         t.write("var/fonts/map/dvips/local/local.map", "cmr10 CMR1X\nx10 X <x.pfb\n");
         fs::last_write_time(name, time);
       }},
      {"a map added", [](const MapCacheTest& t) { t.write("dist/fonts/map/dvips/new/new.map", "new10 New\n"); }},
      {"a map removed", [](const MapCacheTest& t) { fs::remove(t.dir + "/dist/fonts/map/dvips/urw/unc.map"); }},
      {"a map configuration appearing",
       [](const MapCacheTest& t) { t.write("dist/web2c/updmap.cfg", "Map lm.map\n"); }},
      {"a tree's map directory appearing",
       [](const MapCacheTest& t) { t.write("none/fonts/map/mine.map", "mine10 Mine\n"); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    run_maps();
    ASSERT_TRUE(fs::exists(cache_file()));
    c.make(*this);
    expect_read_again();
  }
  // A main map in a tree is read alone; the cache stays for when it goes.
  write("dist/fonts/map/dvips/updmap/psfonts.map", "main10 Main\n");
  std::string main_map = run_maps(false);
  EXPECT_NE(main_map.find("main10|Main|"), std::string::npos);
  EXPECT_EQ(run_maps(), main_map);
}

TEST_F(MapCacheTest, OtherTreesOrAnotherHomeAreOtherInputs) {
  run_maps();
  trees.pop_back();
  expect_read_again();
  // "~" in a tree stands for another directory.
  const char* home = getenv("HOME");
  std::string old_home = home != nullptr ? home : "";
  setenv("HOME", (dir + "/home").c_str(), 1);
  expect_read_again();
  if (home != nullptr) setenv("HOME", old_home.c_str(), 1); else unsetenv("HOME");
}

TEST_F(MapCacheTest, ADamagedCacheIsPassedOverAndReplaced) {
  std::string read = run_maps(false);
  run_maps();
  std::string good = scratch.read("cache/kolmo/font-maps");
  std::vector<std::string> damaged = {
      "",
      good.substr(0, good.size() / 2),
      good.substr(0, good.size() - 1),
      good + "more",
      "kolmo font maps 1 99999999999\n",
      std::string(1000, '\0'),
  };
  // A byte changed at each of many places: a damaged head is passed over
  // (the maps are read and the file replaced); a damaged chain is left out
  // when first looked in and the file removed. Either way the next run
  // gives what reading gives.
  for (size_t at = 20; at < good.size(); at += good.size() / 97) {
    std::string d = good;
    d[at] = d[at] == '\0' ? '/' : '\0';
    damaged.push_back(d);
  }
  for (size_t i = 0; i < damaged.size(); i++) {
    SCOPED_TRACE(i);
    write("cache/kolmo/font-maps", damaged[i]);
    std::string got = run_maps();
    if (i < 6) {
      EXPECT_EQ(got, read);
    }
    EXPECT_EQ(run_maps(), read);
    EXPECT_EQ(scratch.read("cache/kolmo/font-maps"), good);
  }
  write("cache/kolmo/font-maps", good.substr(0, good.size() / 3));
  EXPECT_EQ(run_maps(), read);
  EXPECT_EQ(scratch.read("cache/kolmo/font-maps"), good) << "the damaged cache was not replaced";
}

// A file made for the run (its sum right), naming what no map line could:
// the chain is left out when first looked in and the file removed, so the
// next run reads the maps and writes it again.
TEST_F(MapCacheTest, AHostileCacheCannotPutCodeIntoAPostScriptName) {
  std::string read = run_maps(false);
  run_maps();
  std::string good = scratch.read("cache/kolmo/font-maps");
  ASSERT_NE(good.find("CMR10"), std::string::npos);
  for (const char* bad : {"CM)10", "CM{10", "CM 10", "CM\n10", "CM/10"}) {
    write("cache/kolmo/font-maps", with_name_replaced(good, "CMR10", bad));
    std::string got = run_maps();
    EXPECT_NE(got.find("Font-map cache " + cache_file() + " damaged: removed; the fonts of its damaged part are "
                       "left out of this run."),
              std::string::npos)
        << got;
    EXPECT_EQ(got.find(bad), std::string::npos) << bad;
    EXPECT_EQ(got.find("cmr10|"), std::string::npos) << bad;
    EXPECT_FALSE(fs::exists(cache_file())) << bad;
    EXPECT_EQ(run_maps(), read);
    EXPECT_EQ(scratch.read("cache/kolmo/font-maps"), good);
  }
}

TEST_F(MapCacheTest, ARefusedLineIsSaidAgainByTheNextRun) {
  write("dist/fonts/map/dvips/bad/bad.map", "bad10 Bad(Name\n");
  std::string read = run_maps();
  EXPECT_NE(read.find("Font map line with Bad(Name ignored: not a PostScript name."), std::string::npos) << read;
  EXPECT_FALSE(fs::exists(cache_file()));
  EXPECT_EQ(run_maps(), read);
}

TEST_F(MapCacheTest, NothingIsCachedUnderSecureMode) {
  std::string read = run_maps(false);
  EXPECT_EQ(run_maps(true, true), read);
  EXPECT_FALSE(fs::exists(cache_file()));
  // A cache that says otherwise than the maps (its files are not watched)
  // is used by a normal run only.
  run_maps();
  std::string cache = scratch.read("cache/kolmo/font-maps");
  size_t at = cache.find("CMR10");
  ASSERT_NE(at, std::string::npos);
  write("cache/kolmo/font-maps", with_name_replaced(cache, "CMR10", "CMR11"));
  EXPECT_NE(run_maps().find("cmr10|CMR11|"), std::string::npos);
  EXPECT_EQ(run_maps(true, true), read);
}

TEST_F(MapCacheTest, ManyLongEntriesAreCachedAChainTooLongIsNot) {
  std::string many;
  for (int i = 0; i < 3000; i++)
    many += "f" + std::to_string(i) + " PS" + std::to_string(i % 7) + " \"" + std::string(i % 50, 'c') +
            " ReEncodeFont\" <" + std::string(150, 'd') + ".pfb\n";
  write("dist/fonts/map/dvips/many/many.map", many);
  std::string read = run_maps(false);
  EXPECT_EQ(run_maps(), read);
  EXPECT_GT(fs::file_size(cache_file()), 2u * static_cast<size_t>(max_allocation));
  expect_cache_used(read);

  // One chain of the table holding more than one block of storage can take.
  std::string one_chain;
  for (int i = 0, kept = 0; kept < 400; i++) {
    std::string name = "g" + std::to_string(i);
    if (resident_hash(name.c_str()) != 0) continue;
    one_chain += name + " G \"" + std::string(20, 'c') + "\" <" + std::string(150, 'd') + ".pfb\n";
    kept++;
  }
  write("dist/fonts/map/dvips/many/many.map", one_chain);
  fs::remove(cache_file());
  read = run_maps(false);
  EXPECT_EQ(run_maps(), read);
  EXPECT_FALSE(fs::exists(cache_file()));
}

}  // namespace

namespace {

// A cache file written by hand as its format says: the head's maps and
// twins, the chains' entries (sharing instructions with the entry before
// and a PostScript name with an earlier entry) and the sum of the blocks.
struct HandWritten {
  struct Entry {
    std::string head, tex, ps, special, downloads;
  };
  std::vector<Entry> entries = {
      {"s0", "ec-lmr10", "LMRoman10-Regular", "enclmec ReEncodeFont", "lm-ec.enc lmr10.pfb"},
      {"s0", "ec-lmr12", "LMRoman12-Regular", "enclmec ReEncodeFont", "lm-ec.enc lmr12.pfb"},
      {"n0", "texnansi-lmr10", "LMRoman10-Regular", "", ""},
      {"s1", "uncr8r", "C059-Roman", "TeXBase1Encoding ReEncodeFont", "8r.enc C059-Roman.t1"},
      {"n1", "cmr10", "", "", ""},
      {"n1", "x10", "X", "", "x.pfb"},
  };
  std::string twin = "pncr8r";
  std::string inputs = field('N', "psfonts.map");
  static std::string field(char tag, const std::string& v) { return std::string(1, tag) + v + std::string(1, '\0'); }
  std::string text() const {
    std::string head = inputs + field('S', "- texmf/updmap.cfg-DEBIAN") +
                       field('E', "texmf/updmap.cfg-DEBIAN") + field('R', "texmf/fonts/map/lm.map") +
                       field('R', "texmf/fonts/map/unc.map") + field('M', "gone.map") + field('V', "");
    std::map<int, std::vector<const Entry*>> chains;
    for (const Entry& e : entries) chains[resident_hash(e.tex.c_str())].push_back(&e);
    int urw = resident_hash("uncr8r");
    head += field('W', twin + " " + std::to_string(urw) + " 0");
    std::string body;
    for (const auto& [chain, in_chain] : chains) {
      std::string records;
      std::map<std::string, size_t> names;
      for (size_t i = 0; i < in_chain.size(); i++) {
        const Entry& e = *in_chain[i];
        bool same = i > 0 && !e.special.empty() && in_chain[i - 1]->special == e.special;
        std::string ps = e.ps;
        if (!ps.empty() && names.count(ps) != 0) ps = "\x01" + std::to_string(names[ps]);
        if (!e.ps.empty()) names.emplace(e.ps, i);
        records += field(same ? 'p' : e.head[0], e.head.substr(1)) + e.tex + std::string(1, '\0') + ps +
                   std::string(1, '\0') + (same ? "" : e.special) + std::string(1, '\0') + e.downloads +
                   std::string(1, '\0');
      }
      head += field('C', std::to_string(chain) + " " + std::to_string(in_chain.size()) + " " +
                             std::to_string(records.size()) + " " + sum_of(records));
      body += records;
    }
    head += field('L', std::to_string(body.size()));
    head += field('K', sum_of(head));
    return "kolmo font maps 3 " + std::to_string(head.size()) + "\n" + head + body;
  }
};

class MapCacheFile : public testing::Test {
 protected:
  // Loads the text as a run after its last reversal of the chains; what
  // the names give, one line each.
  bool load(const std::string& text) {
    reset_run_state();
    pool_new_block();
    scratch.write("font-maps", text);
    map_cache.name = scratch.file("font-maps");
    FILE* file = fopen(scratch.file("font-maps").c_str(), "rb");
    bool loaded = load_map_cache_from(file, false);
    if (!loaded) fclose(file);
    resident_reverse();
    return loaded;
  }
  static std::string looked_up(std::initializer_list<const char*> names) {
    std::string got;
    for (const char* name : names) {
      const ResidentFont* e = resident_lookup(name);
      got += e == nullptr ? std::string("(none)\n")
                          : std::string(e->ps_name) + "|" + text_of(e->special_code) + "|" +
                                text_of(e->download_files) + "|" + e->map_file + "|" + text_of(e->twin_of) + "\n";
    }
    return got;
  }
  testkit::ScratchDir scratch;
};

TEST_F(MapCacheFile, IsReadAsItsFormatSays) {
  ASSERT_TRUE(load(HandWritten().text()));
  EXPECT_EQ(looked_up({"pncr8r", "ec-lmr10", "ec-lmr12", "texnansi-lmr10", "cmr10", "x10"}),
            "C059-Roman|TeXBase1Encoding ReEncodeFont|8r.enc C059-Roman.t1|texmf/fonts/map/unc.map|uncr8r\n"
            "LMRoman10-Regular|enclmec ReEncodeFont|lm-ec.enc lmr10.pfb|texmf/fonts/map/lm.map|(none)\n"
            "LMRoman12-Regular|enclmec ReEncodeFont|lm-ec.enc lmr12.pfb|texmf/fonts/map/lm.map|(none)\n"
            "LMRoman10-Regular|(none)|(none)|texmf/fonts/map/lm.map|(none)\n"
            "cmr10|(none)|(none)|texmf/fonts/map/unc.map|(none)\n"
            "X|(none)|x.pfb|texmf/fonts/map/unc.map|(none)\n");
  EXPECT_EQ(installation_maps.enabled_by, "texmf/updmap.cfg-DEBIAN");
  EXPECT_EQ(installation_maps.read, (std::vector<std::string>{"lm.map", "unc.map"}));
  EXPECT_EQ(installation_maps.missing, (std::vector<std::string>{"gone.map"}));
  EXPECT_EQ(installation_maps.twins, (std::vector<std::string>{"pncr8r"}));
  EXPECT_STREQ(resident_map.files_read, "texmf/fonts/map/lm.map;texmf/fonts/map/unc.map");
  EXPECT_TRUE(fs::exists(scratch.file("font-maps")));
}

TEST_F(MapCacheFile, ADamagedFileIsNotTaken) {
  std::string good = HandWritten().text();
  for (size_t cut : {size_t{0}, size_t{10}, good.size() / 2, good.size() - 1}) {
    EXPECT_FALSE(load(good.substr(0, cut))) << cut;
    EXPECT_EQ(resident_map.files_read, nullptr);
  }
  EXPECT_FALSE(load(good + "more"));
  // A chain's text changed: its sum is no longer the head's, and the chain
  // is left out when first looked in.
  reset_run_state();
  pool_new_block();
  HandWritten h;
  h.inputs = HandWritten::field('N', "psfonts.map") + HandWritten::field('P', "") +
             HandWritten::field('H', expand_home_name("~"));  // those of the run
  std::string other = h.text();
  other[other.find("lmr12.pfb")] = 'L';
  scratch.write("font-maps", other);
  map_cache.name = scratch.file("font-maps");
  FILE* file = fopen(scratch.file("font-maps").c_str(), "rb");
  ASSERT_TRUE(load_map_cache_from(file, true));
  resident_reverse();
  EXPECT_EQ(looked_up({"ec-lmr12"}), "(none)\n");
  EXPECT_FALSE(fs::exists(scratch.file("font-maps")));
}

// A file whose sum was made for it, with entries no map line could give:
// the chain holding one is left out when first looked in, and the file is
// removed so that the next run reads the maps.
TEST_F(MapCacheFile, AnEntryAMapLineCouldNotGiveIsRefused) {
  struct Bad {
    size_t entry;
    std::string HandWritten::Entry::*field;
    std::string value;
  };
  const Bad bad[] = {
      {0, &HandWritten::Entry::ps, "LMRoman10(Regular"},  // a delimiter in a PostScript name
      {0, &HandWritten::Entry::ps, "LM Roman"},
      {1, &HandWritten::Entry::tex, "%c-lmr12"},  // a TeX name a map line would skip
      {1, &HandWritten::Entry::downloads, "lm-ec.enc\tlmr12.pfb"},
      {1, &HandWritten::Entry::special, "enc\"lmec"},
      {4, &HandWritten::Entry::head, "n2"},  // a third map
      {4, &HandWritten::Entry::head, "s1"},  // empty instructions of its own: a line "cmr10 \"\"" gives them
  };
  for (const Bad& b : bad) {
    HandWritten h;
    h.entries[b.entry].*b.field = b.value;
    const std::string tex = h.entries[b.entry].tex;
    ASSERT_TRUE(load(h.text())) << b.value;
    std::string got = looked_up({tex.c_str()});
    if (b.value == "s1") {
      EXPECT_EQ(got, "cmr10||(none)|texmf/fonts/map/unc.map|(none)\n");
      continue;
    }
    EXPECT_EQ(got, "(none)\n") << b.value;
    EXPECT_FALSE(fs::exists(scratch.file("font-maps"))) << b.value;
  }
  // A twin that names an entry of another name.
  HandWritten h;
  h.twin = "pncb8r";
  ASSERT_TRUE(load(h.text()));
  EXPECT_EQ(looked_up({"pncb8r"}), "(none)\n");
}

}  // namespace
