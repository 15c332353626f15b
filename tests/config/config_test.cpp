// merge_path and the environment variables merged into the paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>

#include "config/config.h"
#include "base/messages.h"
#include "scratch.h"

namespace {

// A variable's value is a full path of its own unless it has an empty element, which marks where
// the configured path goes. Thus "a;;b" gives "a;c:\diriz\tfm;b", while "a;b" drops the configured
// path. A null or empty value leaves that path as it was.
TEST(Config, MergePath) {
  struct Case {
    const char* value;
    const char* merged;
  };
  const Case cases[] = {
      {nullptr, "c:\\diriz\\tfm"},
      {"", "c:\\diriz\\tfm"},
      {".;", ".;c:\\diriz\\tfm"},
      {";x", "c:\\diriz\\tfm;x"},
      {"a;;b", "a;c:\\diriz\\tfm;b"},
      {"a;b", "a;b"},
      {"a:b", "a:b"},                           // ":" separates as ";" does
      {"a::b", "a:c:\\diriz\\tfm:b"},
      {"t//:", "t//:c:\\diriz\\tfm"},
  };
  pool_new_block();
  for (const Case& c : cases)
    EXPECT_STREQ(merge_path(c.value, "c:\\diriz\\tfm"), c.merged) << (c.value ? c.value : "(none)");
}

TEST(Config, DefaultsHoldDataDirectory) {
  pool_new_block();
  set_config_defaults();
  std::string data = data_directory();
  // rfind with start position 0 can match at the beginning of the string and nowhere else, so a
  // result of 0 is a prefix test. The same idiom serves in the tests below.
  EXPECT_EQ(std::string(config.header_path).rfind(".;" + data + ";", 0), 0u);
  // Compared whole, unlike the header path: nothing may follow the data directory here.
  EXPECT_EQ(std::string(config.config_path), ".;" + data);
  EXPECT_EQ(std::string(config.fig_path).rfind(".;..;", 0), 0u);
  EXPECT_STREQ(config.pict_path, ".");
  EXPECT_STREQ(config.fli_names, "lj_0;lj_h;lj_1;lj_2;lj_3;lj_4;lj_5a;lj_5b;lj_sli");
  EXPECT_NE(std::string(config.pk_path).find("%f"), std::string::npos);
}

// With no configuration every path reaches the TeX trees, the user's own
// first; the PK path starts with the cache the font generator fills.
TEST(Config, DefaultsSearchTheTexTrees) {
  pool_new_block();
  // The "%" is there on purpose. The PK path is a template in which "%" starts a format, so the
  // cache name must appear there as "/c%%ache", while pk_cache keeps the plain "/c%ache". It is
  // set before the defaults are built because they take it in.
  setenv("XDG_CACHE_HOME", "/c%ache", 1);
  set_config_defaults();
  std::vector<std::string> trees = default_trees();
  // ASSERT rather than EXPECT, since trees[0] is used below.
  ASSERT_GE(trees.size(), 4u);
  // The user's generated files, the user's tree, then the installations'
  // generated files before their distributions.
  auto at = [&trees](const std::string& t) { return std::find(trees.begin(), trees.end(), t) - trees.begin(); };
  const char* in_order[] = {"~/texmf-var", "~/texmf", "/var/lib/texmf", "/usr/local/share/texmf", "/usr/share/texmf",
                            "/usr/share/texlive/texmf-dist"};
  for (size_t i = 0; i < std::size(in_order); i++) {
    // at() gives trees.size() for a tree that is absent. Without this check a missing last tree
    // would still pass the order test, as its index would be larger than the one before it.
    EXPECT_LT(at(in_order[i]), static_cast<long>(trees.size())) << in_order[i];
    if (i > 0) {
      EXPECT_LT(at(in_order[i - 1]), at(in_order[i])) << in_order[i];
    }
  }
  // Stricter than the order test: no other tree may stand between these two.
  EXPECT_EQ(at("~/texmf"), at("~/texmf-var") + 1);
  struct Case {
    const char* path;
    std::string starts;
    std::string holds;
  };
  const Case cases[] = {
      {config.tfm_path, trees[0] + "/fonts/tfm//;", "~/texmf/fonts/tfm//;/"},
      {config.pk_path, "/c%%ache/kolmo/pk/%ddpi/%f.%d%p;" + trees[0] + "/fonts/pk//;", "/usr/share/texlive/texmf-dist/fonts/pk//"},
      {config.vf_path, trees[0] + "/fonts/vf//;", "/usr/local/share/texmf/fonts/vf//"},
      {config.map_path, trees[0] + "/fonts/map//;", "/var/lib/texmf/fonts/map//"},
      {config.header_path, ".;", ";/usr/share/texmf/fonts/type1//;"},
      {config.header_path, ".;", ";/usr/share/texmf/fonts/enc//;"},
      {config.header_path, ".;", ";/usr/share/texmf/fonts/truetype//;"},
      {config.header_path, ".;", ";/usr/share/texmf/tex//"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(path.rfind(c.starts, 0), 0u) << path;
    EXPECT_NE(path.find(c.holds), std::string::npos) << path;
  }
  EXPECT_STREQ(config.pk_cache, "/c%ache/kolmo/pk");
  setenv("XDG_CACHE_HOME", "relative", 1);  // not absolute: ignored
  // HOME is fixed so that the fallback directory does not depend on the machine running the test.
  setenv("HOME", "/h", 1);
  EXPECT_EQ(pk_cache_directory(), "/h/.cache/kolmo/pk");
  unsetenv("XDG_CACHE_HOME");
}

// "/YYYY/" stands for the newest year present; with none the tree is left
// out, and the user's texmf-var of that year comes first.
TEST(Config, NewestYearOfTexLive) {
  testkit::ScratchDir dir;
  // "20255" and "latest" both sort after "2025" as text, but neither is a year of four digits, so
  // 2025 must win.
  for (const char* d : {"2023/texmf-dist", "2025/texmf-var", "2024", "20255", "latest"})
    std::filesystem::create_directories(dir.file("texlive/") + d);
  // Both separators occur in one list. The middle element has no year directory to stand for
  // "YYYY" and drops out; "/a" holds no "YYYY" and passes through unchanged.
  std::string list = dir.file("texlive/YYYY/texmf-var") + ":" + dir.file("none/YYYY/x") + ";/a";
  std::string year;
  std::vector<std::string> trees = expand_tree_years(list.c_str(), &year);
  EXPECT_EQ(trees, (std::vector<std::string>{dir.file("texlive/2025/texmf-var"), "/a"}));
  EXPECT_EQ(year, "2025");
}

// TEXMFHOME, TEXMFVAR and TEXMFLOCAL add their trees; a value in the search
// library's own syntax adds none and is named in a notice.
TEST(Config, TreesOfTheTexmfVariables) {
  pool_new_block();
  // Two trees in one value. The trailing slash of the first is removed, as the name looked up
  // below shows.
  setenv("TEXMFHOME", "/home/u/mytexmf/:~/more", 1);
  setenv("TEXMFVAR", "{$HOME/a,$HOME/b}", 1);
  // Another user's home is not expanded, so this tree must be absent from the list.
  setenv("TEXMFLOCAL", "~other/texmf", 1);
  std::vector<std::string> trees = default_trees();
  auto at = [&trees](const std::string& t) { return std::find(trees.begin(), trees.end(), t) - trees.begin(); };
  EXPECT_LT(at("/home/u/mytexmf"), at("~/more"));
  // The variable's trees stand directly before the default "~/texmf", which stays in the list:
  // they add to it and do not replace it.
  EXPECT_EQ(at("~/more") + 1, at("~/texmf"));
  EXPECT_EQ(at("~other/texmf"), static_cast<long>(trees.size()));
  // No fragment of the brace list may slip in as a tree, even though its comma and "$HOME" could
  // be split into pieces.
  for (const std::string& t : trees) EXPECT_EQ(t.find_first_of("{$"), std::string::npos) << t;
  testing::internal::CaptureStderr();
  notice_unexpanded_trees();
  std::string said = testing::internal::GetCapturedStderr();
  // The whole text is compared, so TEXMFLOCAL, whose value was left out too, gets no notice.
  EXPECT_EQ(said, "kolmo: TEXMFVAR is written in the TeX search library's own syntax ({...}, !!, $VAR), "
                  "which kolmo does not expand: its trees are not searched.\n");
  // The environment belongs to the whole process, so these values would otherwise reach later
  // tests.
  unsetenv("TEXMFHOME");
  unsetenv("TEXMFVAR");
  unsetenv("TEXMFLOCAL");
}

// Each configured path is a single capital letter, so a merged result shows which part came from
// the configuration and which from the variable.
TEST(Config, EnvironmentIntoPaths) {
  pool_new_block();
  config = ConfigState{};
  config.tfm_path = "T";
  config.vf_path = "V";
  config.pict_path = "P";
  config.fig_path = "F";
  config.header_path = "H";
  config.pk_path = "K";
  config.config_path = "C";
  setenv("TEXFONTS", ".;", 1);
  setenv("VFFONTS", "v", 1);
  setenv("TEXPICTS", ";p", 1);
  setenv("TEXINPUTS", "", 1);
  setenv("KOLMOHEADERS", "h", 1);
  // With TEXPKS unset, TEXPACKED is taken and PKFONTS is ignored. "second" has no empty element,
  // so it replaces "K" altogether.
  unsetenv("TEXPKS");
  setenv("TEXPACKED", "second", 1);
  setenv("PKFONTS", "third", 1);
  setenv("TEXCONFIG", "c;", 1);
  apply_path_environment();
  apply_config_environment();
  EXPECT_STREQ(config.tfm_path, ".;T");
  EXPECT_STREQ(config.vf_path, "v");
  EXPECT_STREQ(config.pict_path, "P;p");
  EXPECT_STREQ(config.fig_path, "F");
  EXPECT_STREQ(config.header_path, "h");
  EXPECT_STREQ(config.pk_path, "second");
  EXPECT_STREQ(config.config_path, "c;C");
  for (const char* v : {"TEXFONTS", "VFFONTS", "TEXPICTS", "TEXINPUTS", "KOLMOHEADERS", "TEXPACKED", "PKFONTS", "TEXCONFIG"})
    unsetenv(v);
}

}  // namespace
