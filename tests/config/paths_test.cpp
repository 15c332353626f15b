// Path search: the candidates tried (seen through the debug trace), "~",
// empty elements, rooted names, PK templates and the fatal path errors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch.h"
#include "config/config.h"
#include "config/directories.h"
#include "config/paths.h"
#include "config/trees.h"
#include "base/messages.h"
#include "base/settings.h"
#include "driver/run.h"
#include "platform/platform.h"

namespace {

using testing::ExitedWithCode;

// Every test works inside its own scratch directory, made the current one, so short relative
// elements such as "a;b" can be searched and the traces compared literally.
class Paths : public testing::Test {
 protected:
  // The old directory is saved before the change so that TearDown can return to it. The run state
  // is reset because tests compare counters such as trees_walked with absolute numbers.
  void SetUp() override {
    dir_ = scratch_.path();
    // getcwd returns its buffer on success and null on failure, so comparing with the buffer
    // checks the call.
    ASSERT_EQ(getcwd(old_cwd_, sizeof old_cwd_), old_cwd_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    mkdir("a", 0755);
    mkdir("b", 0755);
    mkdir("home", 0755);
    mkdir("300dpi", 0755);
    // "a" stays empty while "b" and "home" each hold an x.pro. A search of "a;b" therefore has to
    // miss once before it finds the file, which makes the order visible.
    std::ofstream("b/x.pro") << "b";
    std::ofstream("home/x.pro") << "h";
    std::ofstream("300dpi/cmr10.pk") << "pk";
    reset_run_state();
    pool_new_block();
    setenv("HOME", (dir_ + "/home").c_str(), 1);
  }
  // TearDown runs before the fixture's members are destroyed, so the process has left the scratch
  // directory by the time scratch_ goes.
  void TearDown() override { EXPECT_EQ(chdir(old_cwd_), 0); }

  // The candidates search() tries, and whether it found one.
  std::string trace_search(const char* path, const char* name, bool* found = nullptr) {
    // D_PATHS makes the search write one line for each candidate it tries. Assigning the flags,
    // rather than adding to them, keeps other debug output out of the captured text.
    settings.debug_flags = D_PATHS;
    testing::internal::CaptureStderr();
    FILE* f = search(path, name, "r");
    std::string trace = testing::internal::GetCapturedStderr();
    if (found) *found = f != nullptr;
    // The stream is closed here, but paths.found_name keeps the name, which callers compare
    // afterwards.
    if (f) fclose(f);
    return trace;
  }

  // As trace_search, for PK fonts. file is the plain name used by elements without a template,
  // while font and dpi fill in the "%" formats.
  std::string trace_pk(const char* path, const char* file, const char* font, int dpi) {
    settings.debug_flags = D_PATHS;
    testing::internal::CaptureStderr();
    FILE* f = search_pk(path, file, "rb", font, dpi);
    std::string trace = testing::internal::GetCapturedStderr();
    if (f) fclose(f);
    return trace;
  }

  testkit::ScratchDir scratch_;
  std::string dir_;
  char old_cwd_[4096];
};

// A candidate is the element, a slash and the name; a slash already ending the element is not
// doubled, and an empty element stands for ".". The search ends at the first file it can open, so
// "b/x.pro" is the last line of a successful trace.
TEST_F(Paths, SearchCandidates) {
  struct Case {
    const char* path;
    const char* name;
    std::string tried;
    bool found;
    std::string found_name;
  };
  const Case cases[] = {
      {"a;b", "x.pro", "Trying to open a/x.pro\nTrying to open b/x.pro\n", true, "b/x.pro"},
      {"a/;b/", "x.pro", "Trying to open a/x.pro\nTrying to open b/x.pro\n", true, "b/x.pro"},
      {"", "x.pro", "Trying to open ./x.pro\n", false, ""},
      {"a;", "x.pro", "Trying to open a/x.pro\nTrying to open ./x.pro\n", false, ""},
      {";b", "x.pro", "Trying to open ./x.pro\nTrying to open b/x.pro\n", true, "b/x.pro"},
      {"b", "", "Trying to open b\n", false, ""},  // a directory is no file
      {"a:b", "x.pro", "Trying to open a/x.pro\nTrying to open b/x.pro\n", true, "b/x.pro"},
      {"a:;b", "x.pro", "Trying to open a/x.pro\nTrying to open ./x.pro\nTrying to open b/x.pro\n", true, "b/x.pro"},
  };
  for (const Case& c : cases) {
    // Cleared for each row so that a name left by an earlier success cannot be taken for the
    // result of a failed search.
    paths.found_name[0] = '\0';
    bool found = false;
    EXPECT_EQ(trace_search(c.path, c.name, &found), c.tried) << c.path;
    EXPECT_EQ(found, c.found) << c.path;
    EXPECT_EQ(std::string(paths.found_name), c.found_name) << c.path;
  }
}

TEST_F(Paths, HomeDirectory) {
  std::string home = dir_ + "/home";
  bool found = false;
  EXPECT_EQ(trace_search("~", "x.pro", &found), "Trying to open " + home + "/x.pro\n");
  EXPECT_TRUE(found);
  EXPECT_EQ(std::string(paths.found_name), home + "/x.pro");
  EXPECT_EQ(trace_search("~/sub", "x.pro"), "Trying to open " + home + "/sub/x.pro\n");
  // home_dir holds the home directory found by the searches above. It has to be cleared for the
  // missing HOME to be noticed; "~" then falls back to the current directory.
  paths.home_dir = nullptr;
  unsetenv("HOME");
  EXPECT_EQ(trace_search("~", "x.pro"), "Trying to open ./x.pro\n");
  // EXPECT_EXIT runs the call in a child process, so the fatal error ends that process and not the
  // test program. The message is a regular expression, hence the escaped question marks.
  EXPECT_EXIT(search("~joe/tex", "x.pro", "r"), ExitedWithCode(1), "! ~username in path\\?\\?\\?");
}

// A directory a document names is one directory, taken as written.
TEST_F(Paths, SearchDirectoryTriesOneCandidate) {
  const std::string home = dir_ + "/home";
  // The characters that are special in a search path (";", ":", "%" and a closing "//") have no
  // special meaning here. Only "~" alone or before a slash is replaced, and one trailing slash
  // serves as the separator, so "b/" gives "b/x.pro" but "b//" gives "b//x.pro".
  const struct {
    const char* directory;
    std::string tried;
    bool found;
  } cases[] = {
      {"b", "Trying to open b/x.pro\n", true},
      {"b/", "Trying to open b/x.pro\n", true},
      {"b//", "Trying to open b//x.pro\n", true},
      {"a;b", "Trying to open a;b/x.pro\n", false},
      {"a:b", "Trying to open a:b/x.pro\n", false},
      {"%d/", "Trying to open %d/x.pro\n", false},
      {"~", "Trying to open " + home + "/x.pro\n", true},
      {"~/", "Trying to open " + home + "/x.pro\n", true},
      {"~joe/", "Trying to open ~joe/x.pro\n", false},  // no user's home: a plain name
      {"///", "Trying to open ///x.pro\n", false},
  };
  settings.debug_flags = D_PATHS;
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    FILE* f = search_directory(c.directory, "x.pro", "r");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.tried) << c.directory;
    EXPECT_EQ(f != nullptr, c.found) << c.directory;
    if (f != nullptr) fclose(f);
  }
  // "b//" and "///" would start a tree search in a path; here they must not.
  EXPECT_EQ(tex_trees.trees_walked, 0);
  std::string name(250, 'n');
  // "abcdef/" and 250 characters make 257, more than the 255 a candidate may have. The limit and
  // its message are those of search().
  EXPECT_EXIT(search_directory("abcdef", name.c_str(), "r"), ExitedWithCode(1),
              "! overran allocated storage in search\\(\\)");
}

// A rooted name bypasses the path: no candidate is traced, and found_name is the name as given. A
// drive letter or a leading backslash counts as rooted too.
TEST_F(Paths, RootedNamesOpenDirectly) {
  std::string abs = dir_ + "/b/x.pro";
  settings.debug_flags = D_PATHS;
  testing::internal::CaptureStderr();
  FILE* f = search("a", abs.c_str(), "r");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(std::string(paths.found_name), abs);
  EXPECT_EQ(trace_search("a", "c:\\pics\\a.ps"), "");
  EXPECT_EQ(trace_search("a", "\\pics\\a.ps"), "");
}

TEST_F(Paths, LongCandidateIsFatal) {
  std::string name(250, 'n');
  // 6 + 1 + 250 = 257 characters, past the limit. The second case lands exactly on it, and its
  // search simply finds nothing.
  EXPECT_EXIT(search("abcdef", name.c_str(), "r"), ExitedWithCode(1), "! overran allocated storage in search\\(\\)");
  std::string fits(249, 'n');  // "abcde/" + 249 = 255 characters
  EXPECT_EQ(search("abcde", fits.c_str(), "r"), nullptr);
}

TEST_F(Paths, OpenTracedDebugLines) {
  settings.debug_flags = D_FILES;
  testing::internal::CaptureStderr();
  FILE* f = open_traced("b/x.pro", "r");
  // The result is dropped because the file does not exist, so there is no stream to close.
  open_traced("missing", "rb");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "<b/x.pro(r)> succeeded\n<missing(rb)> failed\n");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

// An element holding a "%" is a template for the whole file name; one without gets the plain file
// name appended, as in "plain/cmr10.300pk". The second row has hres 600 and a font at 300 dpi:
// "%b" gives 600, so it comes from the device resolution and not from the font's dpi, which "%d"
// gives.
TEST_F(Paths, PkTemplates) {
  struct Case {
    const char* path;
    int16_t hres;
    std::string tried;
  };
  const Case cases[] = {
      {"%ddpi/%f.%p", 300, "Trying to open 300dpi/cmr10.pk\n"},
      {"fonts/%b/%f", 600, "Trying to open fonts/600/cmr10\n"},
      {"fonts/%m/%%", 300, "Trying to open fonts/imagen/%\n"},
      {"plain;%ddpi/%f.%p", 300, "Trying to open plain/cmr10.300pk\nTrying to open 300dpi/cmr10.pk\n"},
      {"", 300, "Trying to open ./cmr10.300pk\n"},
      {"~", 300, "Trying to open " + dir_ + "/home/cmr10.300pk\n"},
  };
  for (const Case& c : cases) {
    settings.hres = c.hres;
    // A search that meets "%m" stores the mode it worked out. Clearing it makes each row derive
    // the mode from its own hres.
    config.mf_mode = nullptr;
    EXPECT_EQ(trace_pk(c.path, "cmr10.300pk", "cmr10", 300), c.tried) << c.path;
  }
  // A rooted font file name skips the path, as it does in search().
  EXPECT_EQ(trace_pk("x", "/abs/cmr10.300pk", "cmr10", 300), "");
}

TEST_F(Paths, PkModeIsSetFromResolution) {
  settings.hres = 300;
  // Run for its side effect: expanding "%m" sets config.mf_mode, so the returned trace is not
  // needed.
  trace_pk("%m/%f", "cmr10.300pk", "cmr10", 300);
  EXPECT_STREQ(config.mf_mode, "imagen");
  // 600 has no mode of its own. The lookup answers null, and the fatal case below relies on that.
  const std::pair<int, const char*> modes[] = {{400, "nexthi"}, {635, "linolo"}, {1270, "linohi"}, {2540, "linosuper"}, {600, nullptr}};
  for (auto [dpi, mode] : modes) {
    if (mode == nullptr)
      EXPECT_EQ(mf_mode_for(dpi), nullptr);
    else
      EXPECT_STREQ(mf_mode_for(dpi), mode);
  }
  settings.hres = 600;
  // The mode "imagen" set above would otherwise still serve for "%m", and the error would not
  // occur.
  config.mf_mode = nullptr;
  EXPECT_EXIT(search_pk("%m", "f.600pk", "rb", "f", 600), ExitedWithCode(1), "! MF mode not set, but used in pk path");
  // An unknown letter and a "%" with nothing after it end in the same error.
  for (const char* bad : {"%x", "dir%"})
    EXPECT_EXIT(search_pk(bad, "f.300pk", "rb", "f", 300), ExitedWithCode(1), "! bad format character in pk path") << bad;
}

}  // namespace

// A tree as TeX installations lay one out, with a file met twice and a
// symbolic link back up the tree.
class Trees : public Paths {
 protected:
  // The base SetUp must come first: it changes to the scratch directory, and all names below are
  // relative to it.
  void SetUp() override {
    Paths::SetUp();
    for (const char* d : {"t/fonts/tfm/public/cm", "t/fonts/tfm/public/lm", "t/fonts/pk/ljfour/public/cm/dpi600",
                          "t/fonts/pk/cache/600dpi", "u"})
      std::filesystem::create_directories(d);
    // cmr10.tfm exists in both "cm" and "lm", so the result of a search shows which directory is
    // taken first.
    std::ofstream("t/fonts/tfm/public/cm/cmr10.tfm") << "cm";
    std::ofstream("t/fonts/tfm/public/lm/cmr10.tfm") << "lm";
    std::ofstream("t/fonts/tfm/public/lm/ec-lmr10.tfm") << "ec";
    std::ofstream("t/fonts/tfm/top.tfm") << "top";
    std::ofstream("t/fonts/pk/ljfour/public/cm/dpi600/cmr10.pk") << "pk";
    std::ofstream("t/fonts/pk/cache/600dpi/cmbx10.600pk") << "pk";
    std::ofstream("u/cmr10.tfm") << "u";
    // A link's target is relative to the directory holding the link, so ".." in "public" leads to
    // t/fonts/tfm. A walk that followed it would come back to "public" and go round again.
    std::filesystem::create_directory_symlink("..", "t/fonts/tfm/public/loop");
  }
  std::string found() const { return paths.found_name; }
  // The name a search opened (and closes), or "(none)" when it found nothing.
  std::string opened(FILE* f) const {
    // The search ran while the argument was evaluated, so found_name already belongs to it when it
    // is read here.
    if (f == nullptr) return "(none)";
    fclose(f);
    return found();
  }
};

// All rows share one run state, so the counts after the loop cover them together. A name may carry
// a directory part: "lm/cmr10.tfm" passes over the copy in "cm" that the bare name would find.
TEST_F(Trees, ElementsEndingInTwoSlashesSearchBelow) {
  struct Case {
    const char* path;
    const char* name;
    std::string found;
  };
  const Case cases[] = {
      {"t/fonts/tfm//", "ec-lmr10.tfm", "t/fonts/tfm/public/lm/ec-lmr10.tfm"},
      {"t/fonts/tfm//", "cmr10.tfm", "t/fonts/tfm/public/cm/cmr10.tfm"},  // first by directory name
      {"t/fonts/tfm//", "lm/cmr10.tfm", "t/fonts/tfm/public/lm/cmr10.tfm"},
      {"t/fonts/tfm//", "top.tfm", "t/fonts/tfm/top.tfm"},
      {"t/fonts/tfm/", "ec-lmr10.tfm", ""},                 // one slash: that directory only
      {"t/fonts/tfm//:u", "cmr10.tfm", "t/fonts/tfm/public/cm/cmr10.tfm"},  // in path order
      {"u;t/fonts/tfm//", "cmr10.tfm", "u/cmr10.tfm"},
      {"t/fonts/tfm//", "none.tfm", ""},
      {"no-such-tree//", "cmr10.tfm", ""},
  };
  for (const Case& c : cases) {
    paths.found_name[0] = '\0';
    FILE* f = search(c.path, c.name, "r");
    EXPECT_EQ(f != nullptr, !c.found.empty()) << c.path << " " << c.name;
    if (f != nullptr) fclose(f);
    EXPECT_EQ(found(), c.found) << c.path << " " << c.name;
  }
  // Each tree was walked once, the link back up not followed round.
  EXPECT_EQ(tex_trees.trees_walked, 2);
  // ASSERT because trees[0] is read next. The second tree is the missing one, which is remembered
  // as well.
  ASSERT_EQ(tex_trees.trees.size(), 2u);
  // tfm, public, cm and lm are four; the link "loop" accounts for the fifth, without anything
  // below it.
  EXPECT_EQ(tex_trees.trees[0].directories.size(), 5u);
}

// A tree's top directory is tried before the tree is walked, and an earlier element that has the
// file ends the search. The walk is thus put off until a direct try has failed.
TEST_F(Trees, NoDirectoryIsOpenedWhenNamesAreFoundDirectly) {
  bool found = false;
  EXPECT_EQ(trace_search("t/fonts/tfm//", "top.tfm", &found), "Trying to open t/fonts/tfm/top.tfm\n");
  EXPECT_TRUE(found);
  EXPECT_EQ(trace_search("u:t/fonts/tfm//", "cmr10.tfm", &found), "Trying to open u/cmr10.tfm\n");
  // The template is filled in first, so the tree's top is already the 600dpi directory that holds
  // the font.
  EXPECT_EQ(trace_pk("t/fonts/pk/cache/%ddpi//", "cmbx10.600pk", "cmbx10", 600),
            "Trying to open t/fonts/pk/cache/600dpi/cmbx10.600pk\n");
  EXPECT_EQ(tex_trees.trees_walked, 0);
  EXPECT_EQ(tex_trees.directories_opened, 0);
}

TEST_F(Trees, PkFontsInTrees) {
  // The plain name anywhere below, or <font>.pk in a dpi<N> directory.
  EXPECT_EQ(opened(search_pk("t/fonts/pk//", "cmr10.600pk", "rb", "cmr10", 600)),
            "t/fonts/pk/ljfour/public/cm/dpi600/cmr10.pk");
  // "%p" becomes "pk", which makes this the tree of the first search; its walk is used again.
  EXPECT_EQ(opened(search_pk("t/fonts/%p//", "cmbx10.600pk", "rb", "cmbx10", 600)),
            "t/fonts/pk/cache/600dpi/cmbx10.600pk");
  // The font exists at 600 dpi alone. The dpi600 directory must not satisfy a request for 300.
  EXPECT_EQ(search_pk("t/fonts/pk//", "cmr10.300pk", "rb", "cmr10", 300), nullptr);
  EXPECT_EQ(tex_trees.trees_walked, 1);  // the same tree, named two ways
}

TEST_F(Trees, WalkIsTraced) {
  settings.debug_flags = D_PATHS;
  testing::internal::CaptureStderr();
  // The home directory has no top.tfm and no subdirectories, so its walk covers one directory
  // before the search goes on to the second tree.
  FILE* f = search("~//:t//", "top.tfm", "r");
  std::string trace = testing::internal::GetCapturedStderr();
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_NE(trace.find("Walked the tree " + dir_ + "/home: 1 directories"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Trying to open t/fonts/tfm/top.tfm\n"), std::string::npos) << trace;
}

// open_regular_file is the reference and open_input is held against it, so no expected result is
// written down for the names.
TEST_F(Paths, FilesOpenedThroughTheirDirectoryAsByTheirWholeName) {
  // The directory handles must open what the whole name opens, and fail
  // where it fails.
  mkdir("b/sub", 0755);
  std::ofstream("b/sub/y.pro") << "y";
  // With the link in place, "link/sub/../x.pro" tests that ".." is resolved by the system and not
  // by shortening the text.
  symlink("b", "link");
  const std::string names[] = {"b/x.pro", "b//x.pro", "./b/x.pro", "a/../b/x.pro", "link/x.pro",
                               "link/sub/../x.pro", "b/x.pro/", "b/.", "b/..", "b/sub", "b/none",
                               "none/x.pro", "b/x.pro/y", dir_ + "/b/x.pro", "/", "b/sub/y.pro"};
  for (int round = 0; round < 2; round++) {  // the second time from what was learned
    for (const std::string& name : names) {
      FILE* whole = open_regular_file(name.c_str(), "r");
      FILE* memo = open_input(name.c_str(), "r");
      EXPECT_EQ(memo != nullptr, whole != nullptr) << name;
      if (whole != nullptr && memo != nullptr) {
        // The files differ in their first byte ("b" for b/x.pro, "y" for y.pro), so equal bytes
        // tell that the same one was opened.
        EXPECT_EQ(getc(memo), getc(whole)) << name;
      }
      if (whole != nullptr) fclose(whole);
      if (memo != nullptr) fclose(memo);
    }
  }
}

TEST_F(Paths, AnOpenedFileIsReadWholeStraightFromTheSystem) {
  // One read gives the whole file and, asked for more, stops short at its
  // end; the stream it came through still reads and seeks as a stream.
  const std::string text(20000, 'k');
  // The temporary stream is destroyed at the end of the statement, which writes the file out
  // before it is opened for reading. It is 20003 bytes long.
  std::ofstream("b/whole.pk") << text << "end";
  FILE* f = open_regular_file("b/whole.pk", "rb");
  ASSERT_NE(f, nullptr);
  // Larger than the file by more than the three bytes of "end", so the read has to stop at the
  // file's end and not because the buffer is full.
  std::vector<char> into(text.size() + 4096);
  EXPECT_EQ(read_unbuffered(f, into.data(), into.size()), text.size() + 3);
  EXPECT_EQ(std::string(into.data() + text.size(), 3), "end");
  EXPECT_EQ(read_unbuffered(f, into.data(), into.size()), 0u);
  // The direct reads moved the file position without the stream's buffer. Seeking from the end
  // gives the stream a definite position again, and the byte there is the "e" of "end".
  ASSERT_EQ(std::fseek(f, -3, SEEK_END), 0);
  EXPECT_EQ(std::getc(f), 'e');
  std::fclose(f);
}

TEST_F(Paths, DirectoryHandlesLeaveTheFilesTheirRoomUnderALowFileLimit) {
  // With 48 files allowed, searches in 40 directories must not use up the
  // room that the files opened afterwards need.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The soft limit cannot be raised above the hard one, so a hard limit under 48 makes the setting
  // below impossible.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 48) GTEST_SKIP() << "hard limit below 48";
  std::vector<std::string> names;
  for (int i = 0; i < 40; i++) {
    std::string d = "many" + std::to_string(i);
    mkdir(d.c_str(), 0755);
    names.push_back(d + "/f.pro");
    std::ofstream(names.back()) << "f";
  }
  // The hard limit stays as it was, which lets the old soft limit be restored at the end without
  // privileges.
  struct rlimit low = saved;
  low.rlim_cur = 48;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // Each file is closed before the next is opened, so what could fill the 48 places is directory
  // handles kept from earlier searches.
  for (const std::string& name : names) {
    FILE* f = open_input(name.c_str(), "r");
    EXPECT_NE(f, nullptr) << name;
    if (f != nullptr) fclose(f);
  }
  // These 20 files stay open together. With the three standard streams, that leaves at most 25
  // places for directory handles, fewer than the 40 directories searched.
  std::vector<FILE*> open;
  for (int i = 0; i < 20; i++) {
    FILE* f = open_input(names[static_cast<size_t>(i)].c_str(), "r");
    EXPECT_NE(f, nullptr) << "file " << i << " of 20 at once";
    if (f != nullptr) open.push_back(f);
  }
  for (FILE* f : open) fclose(f);
  // The remembered directories are dropped while the low limit still holds, so none are carried on
  // into later work.
  forget_directories();
  EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST_F(Trees, WhatAProgramMadeIsFoundAfterItRan) {
  // Missing directories and trees are remembered, until a program (the font
  // generator) has run, which may have made them.
  EXPECT_EQ(search_pk("made/%ddpi/%f.%dpk:later//", "cmr10.600pk", "rb", "cmr10", 600), nullptr);
  EXPECT_EQ(search_pk("made/%ddpi/%f.%dpk:later//", "cmbx10.600pk", "rb", "cmbx10", 600), nullptr);
  // This tree exists and is walked now, without the "new" directory. The searches before it record
  // "made" and "later" as missing.
  EXPECT_EQ(search("t/fonts/tfm//", "new.tfm", "r"), nullptr);
  // The files are made by a program started through start_program_and_wait because that call is
  // what makes the search forget its record; files written by the test itself would not show this.
  ASSERT_EQ(start_program_and_wait(
                {"/bin/sh", "-c",
                 "mkdir -p made/600dpi later/sub t/fonts/tfm/public/new && "
                 "echo pk > made/600dpi/cmr10.600pk && echo pk > later/sub/cmbx10.600pk && "
                 "echo tfm > t/fonts/tfm/public/new/new.tfm"},
                {}),
            0);
  EXPECT_EQ(opened(search_pk("made/%ddpi/%f.%dpk:later//", "cmr10.600pk", "rb", "cmr10", 600)),
            "made/600dpi/cmr10.600pk");
  // "made/600dpi" now exists but lacks this font, so the search has to go on and walk "later",
  // missing the first time.
  EXPECT_EQ(opened(search_pk("made/%ddpi/%f.%dpk:later//", "cmbx10.600pk", "rb", "cmbx10", 600)),
            "later/sub/cmbx10.600pk");
  // The directory was added to a tree already walked, so the old listing must have been thrown
  // away.
  EXPECT_EQ(opened(search("t/fonts/tfm//", "new.tfm", "r")), "t/fonts/tfm/public/new/new.tfm");
}
