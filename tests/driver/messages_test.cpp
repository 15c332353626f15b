// The reporter, the allocator's limits and debug line, the string pool's
// block rules and the command runner's text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files.h"
#include "scratch.h"
#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "output/document.h"

namespace {

using testing::ExitedWithCode;

class Messages : public testing::Test {
 protected:
  // Quiet mode, debug flags and the progress column are global and changed by these tests, so each
  // starts from a reset state and a fresh pool block.
  void SetUp() override {
    reset_run_state();
    pool_new_block();
  }
};

// Notices are written as warnings are, unless -q; warnings always show.
TEST_F(Messages, QuietSilencesNoticesNotWarnings) {
  testing::internal::CaptureStderr();
  // A column above 0 means a progress line is unfinished. The first message ends it with a
  // newline; the second finds column 0 and adds none.
  messages.progress_column = 3;
  notice("read 2 maps");
  noticef("read %d maps", 3);
  settings.quiet = true;
  notice("read 4 maps");
  noticef("read %d maps", 5);
  report("a warning");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nkolmo: read 2 maps\nkolmo: read 3 maps\nkolmo: a warning\n");
}

TEST_F(Messages, WarningStartsOnFreshLineOnce) {
  testing::internal::CaptureStderr();
  messages.progress_column = 7;
  report("first");
  report("second");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nkolmo: first\nkolmo: second\n");
  // Resetting the column is what keeps "second" from getting an empty line before it.
  EXPECT_EQ(messages.progress_column, 0);
}

TEST_F(Messages, FatalExitsWithOne) {
  // The leading "!" makes a report fatal. The pattern is anchored at both ends, so nothing else
  // may be written.
  EXPECT_EXIT(report("! stop here"), ExitedWithCode(1), "^kolmo: ! stop here\n$");
}

TEST_F(Messages, FatalClosesTheOpenOutput) {
  testkit::ScratchDir scratch;
  std::string name = scratch.file("fatal.ps");
  // output_name is given the text of name, a local string that has to live until the file has been
  // read back.
  document_job.output_name = name.c_str();
  settings.quiet = true;
  // The child process opens and closes the output. The parent then reads the file it left, which
  // must have both its header and its closing lines although the run was cut off.
  EXPECT_EXIT(
      {
        open_output(0);
        report("! stop in the middle");
      },
      ExitedWithCode(1), "kolmo: ! stop in the middle\n");
  std::string ps = testkit::read_file(name);
  EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0\n", 0), 0u);
  const std::string closing = "userdict /end-hook known{end-hook}if\n%%EOF\n";
  ASSERT_GE(ps.size(), closing.size());
  EXPECT_EQ(ps.substr(ps.size() - closing.size()), closing);
}

TEST_F(Messages, ProgressWrapsBeforeColumn76) {
  testing::internal::CaptureStderr();
  // 70 + 6 characters would reach column 76, so a new line starts first. The column then counts 6
  // for "[12345" and 2 for "] ", giving 8.
  messages.progress_column = 70;
  progress_write("[12345");  // would end at column 76
  progress_write("] ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n[12345] ");
  EXPECT_EQ(messages.progress_column, 8);
}

TEST_F(Messages, AllocateLimitAndSmallSizes) {
  int32_t before = messages.allocation_total;
  EXPECT_NE(allocate(65500), nullptr);
  EXPECT_EQ(messages.allocation_total - before, 65500);
  // Sizes of zero and below are served as one byte, so the caller still gets a pointer and the
  // total grows by 1.
  for (int32_t size : {0, -5}) {
    before = messages.allocation_total;
    EXPECT_NE(allocate(size), nullptr);
    EXPECT_EQ(messages.allocation_total - before, 1) << size;
  }
  EXPECT_EXIT(allocate(65501), ExitedWithCode(1), "! can't allocate more than 64K!");
}

TEST_F(Messages, AllocateDebugLine) {
  settings.debug_flags = D_MEMORY;
  testing::internal::CaptureStderr();
  allocate(12);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Alloc 12\n");
}

TEST_F(Messages, PoolBlockStartsWithEmptyString) {
  EXPECT_EQ(string_pool.block_start[0], '\0');
  // The first byte of a block is an empty string, so stored texts begin at offset 1.
  EXPECT_EQ(string_pool.next_free, string_pool.block_start + 1);
  EXPECT_EQ(string_pool.limit, string_pool.block_start + 24800);
  EXPECT_EQ(pool_store(nullptr), nullptr);
  char* a = pool_store("abc");
  char* b = pool_store("");
  EXPECT_STREQ(a, "abc");
  // "abc" takes 4 bytes with its terminator. An empty text is stored in its turn and does not
  // share the block's first byte.
  EXPECT_EQ(b, a + 4);
}

TEST_F(Messages, PoolLongTextMovesToNewBlock) {
  std::string half(12400, 'h');
  pool_store(half.c_str());
  char* old_block = string_pool.block_start;
  // 1 + 12401 bytes are used, and 12601 more would make 25003, over the block's 24800. The text
  // goes whole into a new block.
  std::string text(12600, 't');
  char* copy = pool_store(text.c_str());
  EXPECT_NE(string_pool.block_start, old_block);
  EXPECT_EQ(copy, string_pool.block_start + 1);
  EXPECT_EQ(std::string(copy), text);
}

TEST_F(Messages, PoolLargestText) {
  // 1 + 24798 + 1 terminator fills the 24800 bytes exactly. One character more would not fit even
  // an empty block, so that is fatal.
  std::string fits(24798, 'x');
  EXPECT_EQ(std::string(pool_store(fits.c_str())), fits);
  std::string too_long(24799, 'x');
  EXPECT_EXIT(pool_store(too_long.c_str()), ExitedWithCode(1), "! out of string space");
}

TEST_F(Messages, PoolReserveCheck) {
  char* block = string_pool.block_start;
  pool_store(std::string(12499, 'a').c_str());  // 12501 bytes used
  // With 12501 bytes used, 12299 are left, which is too little to keep the block. In the second
  // round 12002 are used and 12798 left, and the block stays.
  pool_reserve_check();
  EXPECT_NE(string_pool.block_start, block);
  block = string_pool.block_start;
  pool_store(std::string(12000, 'a').c_str());
  pool_reserve_check();
  EXPECT_EQ(string_pool.block_start, block);
}

TEST_F(Messages, RunCommandText) {
  struct Case {
    const char* command;
    std::string shown;
  };
  // The message is cut at 255 characters. The text before the command takes 25 of them, so 230 of
  // the 300 letters remain and the closing quote is lost.
  std::string long_command(300, 'c');
  const Case cases[] = {
      {nullptr, "Windows can't do system(\"\");"},
      {"mktexpk cmr10", "Windows can't do system(\"mktexpk cmr10\");"},
      {long_command.c_str(), "Windows can't do system(\"" + std::string(255 - 25, 'c')},
      {"iff2ps \033]0;x\a.iff", "Windows can't do system(\"iff2ps ?]0;x?.iff\");"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // The command is not run: the call reports it and returns 1. Control bytes in it are shown as
    // "?".
    EXPECT_EQ(run_command(c.command), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kolmo: " + c.shown + "\n");
  }
}

// What a message shows of a text from outside: printable ASCII as it is,
// every other byte "?", at most 255 characters.
TEST_F(Messages, ShownText) {
  // Each byte of a rejected sequence gives its own "?", so the result shows how many bytes were
  // refused: three for a surrogate, four beyond the Unicode range.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"fig.eps", "fig.eps"},
      {"", ""},
      {"a\033[2Jb", "a?[2Jb"},
      {"tab\tcr\rlf\nbs\b", "tab?cr?lf?bs?"},
      {"del\x7f", "del?"},
      {"r\xc3\xa9sum\xc3\xa9.eps", "r\xc3\xa9sum\xc3\xa9.eps"},  // UTF-8 stays
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc3\xa4\x9b", "\xc3\xa4?"},        // a lone C1 byte
      {"\xc2\x9b[2J", "??[2J"},              // C1 CSI written in UTF-8
      {"a\xe2\x80\xae" "b", "a???b"},      // right-to-left override
      {"\xc0\xaf\xe0\x80\xaf", "?????"},  // overlong forms
      {"\xed\xa0\x80", "???"},              // a surrogate
      {"\xf4\x90\x80\x80", "????"},        // beyond U+10FFFF
      {"\xc3", "?"},                          // cut
      {"\xe2\x82x", "??x"},
      {" ~!()%", " ~!()%"},
      {std::string(300, 'n'), std::string(255, 'n')},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_text(c.text.c_str()), c.shown) << c.text;
  EXPECT_EQ(shown_text(nullptr), "");
  // With a length given, a NUL is shown as "?" and does not end the text.
  EXPECT_EQ(shown_text("a\0b\033", 4), "a?b?");  // a DVI comment may hold NULs
  EXPECT_EQ(shown_text(std::string(300, 'n').c_str(), 300), std::string(255, 'n'));
  // A character cut by the limit is not passed on in part.
  std::string cut = std::string(254, 'n') + "\xc3\xa9";
  // The first byte of the two would be character 255 and the second is past the limit, so the half
  // character becomes "?".
  EXPECT_EQ(shown_text(cut.c_str()), std::string(254, 'n') + "?");
}

}  // namespace
