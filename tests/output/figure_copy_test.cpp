// Figure files the copier meets: a file that is not PostScript is left out,
// a DOS EPS binary gives only its PostScript section, and a figure that
// ends inside a string or procedure is closed there, so that the
// document's own code after it stays code.
#include <string>

#include "base/settings.h"
#include "config/config.h"
#include "output/copy.h"
#include "output/primitives.h"
#include "output_fixture.h"

namespace {

class FigureCopy : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    path = dir;
    config.fig_path = path.c_str();
    config.header_path = path.c_str();
    settings.remove_comments = false;
  }
  std::string copy(const std::string& data, std::string* err) {
    write_file(dir + "/f.eps", data);
    Capture capture;
    testing::internal::CaptureStderr();
    copy_figure("f.eps", false);
    *err = testing::internal::GetCapturedStderr();
    return capture.text();
  }
  std::string path;
};

std::string bracketed(const std::string& body) {
  return "%%BeginDocument: f.eps\n" + body + "%%EndDocument\n";
}

TEST_F(FigureCopy, OpenStringsAndProceduresAreClosed) {
  struct Case {
    std::string input;
    std::string body;  // between the bracketing comments
  };
  const Case cases[] = {
      {"/p { 1 (a(b)", "/p { 1 (a(b)\n)}\n"},
      {"(ends in \\", "(ends in \\\n )\n"},
      {"{ { <0a1", "{ { <0a1\n>}}\n"},
      {"<~9jqo", "<~9jqo\n~>\n"},
      {"{ % } in a comment\n(}) <<", "{ % } in a comment\n(}) <<\n}\n"},
      // Outside strings a backslash escapes nothing.
      {"\\(", "\\(\n)\n"},
      {"{ } } <", "{ } } <\n>\n"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(copy(c.input, &err), bracketed(c.body)) << c.input;
    EXPECT_EQ(err, "kolmo: Figure file f.eps ends inside a string or procedure; closing it\n") << c.input;
  }
  std::string err;
  EXPECT_EQ(copy("%!PS\n{ (a) } << /k <00> >> <~z~> % (\n", &err),
            bracketed("%!PS\n{ (a) } << /k <00> >> <~z~> % (\n"));
  EXPECT_EQ(err, "");
}

TEST_F(FigureCopy, FilesThatAreNotPostScriptAreLeftOut) {
  for (const std::string& data : {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                                  std::string("%PDF-1.4\n%\xe2\xe3\n1 0 obj\n"),
                                  std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10)}) {
    std::string err;
    EXPECT_EQ(copy(data, &err), "");
    EXPECT_EQ(err, "kolmo: Figure file f.eps is not PostScript; continuing\n");
  }
  // PostScript without its "%!" line is still PostScript.
  std::string err;
  EXPECT_EQ(copy("0 0 moveto\n", &err), bracketed("0 0 moveto\n"));
  EXPECT_EQ(err, "");
}

TEST_F(FigureCopy, ADosEpsBinaryGivesItsPostScriptSection) {
  std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n0 0 moveto\n";
  std::string header = std::string("\xc5\xd0\xd3\xc6", 4);
  auto le = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; i++) s += static_cast<char>((v >> (8 * i)) & 255);
    return s;
  };
  std::string preview(40, '\0');
  std::string file = header + le(30) + le(static_cast<uint32_t>(ps.size())) + le(0) + le(0) +
                     le(30 + static_cast<uint32_t>(ps.size())) + le(40) + std::string("\xff\xff", 2) +
                     ps + preview;
  ASSERT_EQ(file.size(), 30 + ps.size() + 40);
  std::string err;
  EXPECT_EQ(copy(file, &err), bracketed(ps));
  EXPECT_EQ(err, "");
  // A section that runs past the end of the file ends with the file.
  file = header + le(30) + le(100000) + std::string(18, '\0') + "0 0 moveto\n";
  EXPECT_EQ(copy(file, &err), bracketed("0 0 moveto\n"));
}

}  // namespace
