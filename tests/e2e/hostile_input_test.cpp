// Faults that damaged or hostile input once brought out: each case here
// failed before its mend (a failure reported as success, lost pages, text
// that escaped into PostScript code, output an interpreter stops on).
#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// Writing the output fails under a file-size limit: exit code 1 and a
// message that names the file and the reason, never a cut file and 0 (the
// full disk is in the message tests).
TEST(WriteErrors, FileSizeLimitIsFatal) {
  DviWriter d = marked_pages({1, 2, 3});
  RunOptions o;
  o.file_size_limit = 3000;  // less than the prologue alone
  Converted c = convert(d, {}, o);
  EXPECT_EQ(c.run.exit_code, 1) << c.run.err;
  EXPECT_NE(c.run.err.find("doc.ps: File too large"), std::string::npos) << c.run.err;
  EXPECT_LE(c.ps.size(), 3000u);
}

// Outside text goes into comments (%%Title, the DVI comment, the command
// line): CR, LF and form feed all end a PostScript comment, so text after
// them would run as code in the printer. Ghostscript must print nothing of it.
TEST(Injection, LineEndsInTheDviCommentStayInTheComment) {
  E2E_NEED("gs");
  for (const char* end : {"\f", "\r", "\n", "\f\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    DviWriter d;
    d.comment = std::string(" note") + end + "(INJECTED) print flush";
    d.bop({1});
    d.put_rule(inches(0.1), inches(0.1));
    d.eop();
    Converted c = convert(d, {});
    ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
    EXPECT_EQ(c.ps.find_first_of("\f\r"), std::string::npos);
    EXPECT_NE(c.ps.find("note?"), std::string::npos);
    Render r = render(c.ps_path, 72, 72);
    EXPECT_TRUE(r.ok) << r.messages;
    EXPECT_EQ(r.messages.find("INJECTED"), std::string::npos) << r.messages;
  }
}

TEST(Injection, FormFeedInTheFileNameStaysInTheComments) {
  E2E_NEED("gs");
  const std::string name = "doc\f(INJECTED) print flush.dvi";
  ASSERT_TRUE(write_bytes(in_scratch(name), marked_pages({1}).bytes()));
  RunResult k = run_kolmo({"-o", "doc.ps", name});
  ASSERT_EQ(k.exit_code, 0) << k.err;
  std::string ps = read_file(in_scratch("doc.ps"));
  EXPECT_EQ(ps.find('\f'), std::string::npos);
  EXPECT_NE(ps.find("%%Title: doc?(INJECTED)"), std::string::npos);
  Render r = render(in_scratch("doc.ps"), 72, 72);
  EXPECT_TRUE(r.ok) << r.messages;
  EXPECT_EQ(r.messages.find("INJECTED"), std::string::npos) << r.messages;
}

}  // namespace
