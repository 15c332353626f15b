// The text kolmo writes, checked exactly: header comments, the command-line
// comment, setup, page framing, the primitives' line layout and the closing
// lines. Fixtures hold rules only, so no font files are needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "fixtures.h"
#include "harness.h"

using namespace e2e;

namespace {

// DVI units for n pixels at 300 dpi, rounded to the nearest unit.
int32_t px300(double n) { return static_cast<int32_t>(n * kUnitsPerInch / 300 + 0.5); }
// A rule size just below n pixels at 300 dpi, which rounds up to n.
int32_t rule300(int n) { return px300(n) - 1; }

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The header comment lines: everything up to the source comment.
std::vector<std::string> header_comments(const std::string& ps) {
  std::vector<std::string> out;
  for (const std::string& l : lines_of(ps)) {
    // The line is kept before it is tested, so the result ends with the source comment itself. If
    // none is found, the result is the whole output, not an empty list.
    out.push_back(l);
    if (l.rfind("%KOLMOSource:", 0) == 0) break;
  }
  return out;
}

// The lines after the copied header files, with each run of lines that
// carries the @start operands joined into one line and the title string
// replaced by (TITLE): how the title is broken depends on where the test
// runs, the rest is exact.
std::vector<std::string> body_lines(const std::string& ps, std::string* title = nullptr) {
  std::vector<std::string> in = lines_of(after_line(ps, "%%EndProcSet"));
  std::vector<std::string> out;
  // The match is greedy: it runs from the first opening parenthesis to the last closing one, so a
  // title that itself holds parentheses is still replaced whole.
  static const std::regex title_re("\\((.*)\\)");
  for (size_t i = 0; i < in.size(); ++i) {
    // Blanks are added at both ends so that @start is found as a whole word even where it begins
    // or ends the line.
    bool has_start = (" " + in[i] + " ").find(" @start ") != std::string::npos;
    if (!has_start) {
      out.push_back(in[i]);
      continue;
    }
    std::string line = in[i];
    // Takes back lines already put out, until a comment, a bare TeXDict begin or the start of the
    // output. In a one-section file the words TeXDict begin share a line with operands and are
    // joined in; in a file of sections they stand alone and stay a line of their own.
    while (!out.empty() && out.back().rfind("%", 0) != 0 && out.back() != "TeXDict begin") {
      line = out.back() + " " + line;
      out.pop_back();
    }
    std::smatch m;
    if (std::regex_search(line, m, title_re) && title) *title = m[1];
    out.push_back(std::regex_replace(line, title_re, "(TITLE)"));
  }
  return out;
}

// The distances do not follow mag, so the pixel position 300 300 holds for the default of 1000.
// MagnificationInForce, which passes other values, looks at the operands of @start and not at the
// rule.
testkit::DviWriter one_rule_page(int32_t mag = 1000) {
  testkit::DviWriter d;
  d.mag = mag;
  d.bop({1});
  d.down(px300(300));
  d.right(px300(300));
  d.put_rule(rule300(30), rule300(30));
  d.eop();
  return d;
}

// The expected text holds a fixed creation date, so the run must see a fixed clock and time zone.
// The document is compared in two pieces, the header comments and the body after the copied
// procset; of what lies between them, the test looks just for the line that names tex.pro.
TEST(Text, WholeDocumentOfOneRule) {
  testkit::DviWriter d = one_rule_page();
  Converted c = convert(d, {});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  std::vector<std::string> head = header_comments(c.ps);
  EXPECT_EQ(joined(head),
            "%!PS-Adobe-2.0\n"
            "%%Creator: kolmo " KOLMO_EXPECTED_VERSION "\n"
            "%%Title: doc.dvi\n"
            "%%CreationDate: Tue Nov 14 22:13:20 2023\n"
            "%%Pages: 1\n"
            "%%PageOrder: Ascend\n"
            "%%BoundingBox: 0 0 612 792\n"
            "%%EndComments\n"
            "%KOLMOCommandLine: kolmo doc.dvi\n"
            "%KOLMOSource:  kolmo test fixture\n");
  EXPECT_NE(c.ps.find("\n%%BeginProcSet: tex.pro\n"), std::string::npos);
  std::string title;
  EXPECT_EQ(joined(body_lines(c.ps, &title)),
            "TeXDict begin 40258437 52099154 1000 300 300 (TITLE) @start end\n"
            "%%EndProlog\n"
            "%%BeginSetup\n"
            "%%Feature: *Resolution 300dpi\n"
            "TeXDict begin\n"
            "%%EndSetup\n"
            "%%Page: 1 1\n"
            "1 0 bop 300 300 30 30 v eop\n"
            "%%Trailer\n"
            "end\n"
            "userdict /end-hook known{end-hook}if\n"
            "%%EOF\n");
  // The title passed to @start is the full path, while the %%Title comment holds doc.dvi alone.
  // The comparison needs a path of at most 99 characters; see TitleIsCutAt99Characters.
  EXPECT_EQ(title, scratch() + "/doc.dvi");
}

struct HeaderCase {
  const char* name;
  std::vector<std::string> args;
  // Pages in the fixture, not the number expected after %%Pages: with -C 2 -b 3, two pages give 2
  // x 2 x 3 = 12.
  int pages;
  std::vector<std::string> expected;  // lines that must appear in this order
  std::vector<std::string> absent;    // line prefixes that must not appear
};

TEST(Text, HeaderComments) {
  const HeaderCase cases[] = {
      {"plain", {}, 2, {"%!PS-Adobe-2.0", "%%Pages: 2", "%%PageOrder: Ascend"}, {}},
      {"reverse", {"-r"}, 12, {"%!PS-Adobe-2.0", "%%Pages: 12 -1", "%%PageOrder: Descend"}, {}},
      {"page copies", {"-b", "2"}, 3, {"%%Pages: 6"}, {}},
      {"collated copies", {"-C", "2"}, 3, {"%%Pages: 6"}, {}},
      {"both copies", {"-C", "2", "-b", "3"}, 2, {"%%Pages: 12"}, {}},
      {"uncollated copies leave the count", {"-c", "3"}, 2, {"%%Pages: 2"}, {}},
      {"max pages", {"-n", "2"}, 5, {"%%Pages: 2"}, {}},
      {"sections", {"-S", "1"}, 3,
       {"%!PS (but not EPSF because of memory limits)", "%%Pages: 3"}, {}},
      {"no comments", {"-N"}, 2,
       {"%!PS (but not EPSF; comments have been disabled)", "%KOLMOCommandLine: kolmo -N doc.dvi",
        "%KOLMOSource:  kolmo test fixture"},
       {"%%"}},
  };
  for (const HeaderCase& hc : cases) {
    std::vector<int32_t> counts;
    for (int i = 1; i <= hc.pages; ++i) counts.push_back(i);
    testkit::DviWriter d = marked_pages(counts);
    Converted c = convert(d, hc.args);
    ASSERT_EQ(c.run.exit_code, 0) << hc.name << ": " << c.run.err;
    std::vector<std::string> head = header_comments(c.ps);
    // The index is carried from one expected line to the next, which is what enforces the order.
    // It is not moved past a match, so the same text listed twice would be satisfied by one line.
    // After a missing line it stays at the end, and the lines wanted after it fail as well.
    size_t at = 0;
    for (const std::string& want : hc.expected) {
      while (at < head.size() && head[at] != want) ++at;
      EXPECT_LT(at, head.size()) << hc.name << ": missing or out of order: " << want << "\n"
                                 << joined(head);
    }
    // The search above would accept a %! line anywhere in the header; it has to be the first line
    // of the file.
    if (hc.expected.front().rfind("%!", 0) == 0) {
      EXPECT_EQ(head.front(), hc.expected.front()) << hc.name;
    }
    // Searches the whole output, not just the header, so with -N a %% line left in by a copied
    // procset, the setup or the trailer fails too.
    for (const std::string& no : hc.absent)
      for (const std::string& l : lines_of(c.ps))
        EXPECT_NE(l.rfind(no, 0), 0u) << hc.name << ": unexpected line " << l;
  }
}

struct SetupCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected;  // from %%EndProlog to %%EndSetup
};

TEST(Text, Setup) {
  const SetupCase cases[] = {
      {"300 dpi", {},
       "%%EndProlog\n%%BeginSetup\n%%Feature: *Resolution 300dpi\nTeXDict begin\n%%EndSetup\n"},
      {"600 dpi", {"-D", "600"},
       "%%EndProlog\n%%BeginSetup\n%%Feature: *Resolution 600dpi\nTeXDict begin\n%%EndSetup\n"},
      {"X and Y differ", {"-X", "300", "-Y", "600"},
       "%%EndProlog\n%%BeginSetup\n%%Feature: *Resolution 300x600dpi\nTeXDict begin\n%%EndSetup\n"},
      {"uncollated copies", {"-c", "3"},
       "%%EndProlog\n%%BeginSetup\n%%Feature: *Resolution 300dpi\nTeXDict begin\n3 @copies\n"
       "%%EndSetup\n"},
      {"manual feed", {"-m"},
       "%%EndProlog\n%%BeginSetup\n%%Feature: *Resolution 300dpi\n%%Feature: *ManualFeed True\n"
       "TeXDict begin\n@manualfeed\n%%EndSetup\n"},
  };
  for (const SetupCase& sc : cases) {
    testkit::DviWriter d = marked_pages({1});
    Converted c = convert(d, sc.args);
    ASSERT_EQ(c.run.exit_code, 0) << sc.name << ": " << c.run.err;
    std::string body = joined(body_lines(c.ps));
    size_t from = body.find("%%EndProlog\n");
    size_t to = body.find("%%EndSetup\n");
    ASSERT_NE(from, std::string::npos) << sc.name;
    ASSERT_NE(to, std::string::npos) << sc.name;
    EXPECT_EQ(body.substr(from, to + 11 - from), sc.expected) << sc.name;
  }
}

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;  // before doc.dvi
  std::vector<std::string> expected;
};

TEST(Text, CommandLineComment) {
  // The fixed part, 18 + 6, is 24 characters. An argument of 32 with its blank brings the line to
  // 57, and a second would bring it to 90, past 72, so it goes on a %+ line.
  const std::string a30(30, 'a'), b30(30, 'b'), c45(45, 'c');
  const CommandLineCase cases[] = {
      {"plain", {}, {"%KOLMOCommandLine: kolmo doc.dvi"}},
      {"blank is quoted", {"-q a"}, {"%KOLMOCommandLine: kolmo \"-q a\" doc.dvi"}},
      // and shown as '?', as every control character in a comment is
      {"control character is quoted", {"-q\t"}, {"%KOLMOCommandLine: kolmo \"-q?\" doc.dvi"}},
      {"high byte is quoted", {"-q\xe9"}, {"%KOLMOCommandLine: kolmo \"-q\xe9\" doc.dvi"}},
      {"continued", {"-q" + a30, "-q" + b30},
       {"%KOLMOCommandLine: kolmo -q" + a30, "%+ -q" + b30 + " doc.dvi"}},
      // 18 + 6 + 48 is exactly 72: the line is full but not over.
      {"exactly 72", {"-q" + c45}, {"%KOLMOCommandLine: kolmo -q" + c45, "%+ doc.dvi"}},
      // The quotes count: 18 + 6 + 47 + 2 = 73 starts a new line.
      {"quotes count", {"-q " + std::string(43, 'd')},
       {"%KOLMOCommandLine: kolmo", "%+ \"-q " + std::string(43, 'd') + "\" doc.dvi"}},
  };
  for (const CommandLineCase& cc : cases) {
    testkit::DviWriter d = marked_pages({1});
    Converted c = convert(d, cc.args);
    ASSERT_EQ(c.run.exit_code, 0) << cc.name << ": " << c.run.err;
    std::vector<std::string> lines = lines_of(c.ps);
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("%KOLMOCommandLine:", 0) != 0) ++at;
    // Fails both when there is no command-line comment, at being then lines.size(), and when
    // nothing follows the expected lines, so the slice and the index below stay in range.
    ASSERT_LT(at + cc.expected.size(), lines.size()) << cc.name;
    std::vector<std::string> got(lines.begin() + at, lines.begin() + at + cc.expected.size());
    EXPECT_EQ(got, cc.expected) << cc.name;
    // The source comment must follow at once; otherwise an extra continuation line would go
    // unnoticed.
    EXPECT_EQ(lines[at + cc.expected.size()].rfind("%KOLMOSource:", 0), 0u) << cc.name;
  }
}

// Rules of one size after the first are written as position and V; a
// token is put on a new line once the line holds 52 characters.
TEST(Text, RuleTokensAndLineBreaks) {
  testkit::DviWriter d;
  d.bop({1});
  d.down(px300(300));
  for (int x : {300, 400, 500, 600, 700}) {
    d.push();
    d.right(px300(x));
    d.put_rule(rule300(30), rule300(30));
    d.pop();
  }
  d.push();
  d.right(px300(800));
  // The height is given first here, while the output has the width first: 5 2 v. The new size
  // calls for all four operands again.
  d.put_rule(rule300(2), rule300(5));
  d.pop();
  d.eop();
  Converted c = convert(d, {});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  std::string page = after_line(c.ps, "%%Page: 1 1");
  // The line stands at 23 characters after the first rule and grows by 10 with each V: 33, 43, 53.
  // At 43 there is still room; at 53 the limit of 52 is passed and 700 starts the next line.
  EXPECT_EQ(page.substr(0, page.find("%%Trailer")),
            "1 0 bop 300 300 30 30 v 400 300 V 500 300 V 600 300 V\n"
            "700 300 V 800 300 5 2 v eop\n");
}

struct ClosingCase {
  const char* name;
  std::vector<std::string> args;
  std::string tail;
};

// Of -F and -o the later one decides. With -N no %%Trailer line comes before end, which then
// follows eop on the same line, and %%EOF is gone as well.
TEST(Text, ClosingLines) {
  const ClosingCase cases[] = {
      {"plain", {}, "\nend\nuserdict /end-hook known{end-hook}if\n%%EOF\n"},
      {"control-D", {"-F"}, "\nend\nuserdict /end-hook known{end-hook}if\n%%EOF\n\x04"},
      {"-o after -F turns control-D off", {"-F", "-o", "doc.ps"},
       "\nend\nuserdict /end-hook known{end-hook}if\n%%EOF\n"},
      {"-F after -o", {"-o", "doc.ps", "-F"}, "\nend\nuserdict /end-hook known{end-hook}if\n%%EOF\n\x04"},
      {"no comments", {"-N"}, " eop end\nuserdict /end-hook known{end-hook}if\n"},
      {"safety enclosure", {"-s"},
       "\nend\nuserdict /end-hook known{end-hook}if\nSafetyEnclosure restore\n%%EOF\n"},
  };
  for (const ClosingCase& cc : cases) {
    testkit::DviWriter d = marked_pages({1});
    Converted c = convert(d, cc.args);
    ASSERT_EQ(c.run.exit_code, 0) << cc.name << ": " << c.run.err;
    // The tail shown is cut to 80 characters; the size is tested first because the unsigned
    // subtraction would wrap on a shorter output.
    EXPECT_TRUE(ends_with(c.ps, cc.tail)) << cc.name << ": ends with\n"
                                          << c.ps.substr(c.ps.size() > 80 ? c.ps.size() - 80 : 0);
  }
}

// This save is the counterpart of the SafetyEnclosure restore in ClosingLines. Standing right
// after the source comment, it precedes the copied procset, so the restore covers that as well.
TEST(Text, SafetyEnclosureOpensAfterTheSourceComment) {
  testkit::DviWriter d = marked_pages({1});
  Converted c = convert(d, {"-s"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_NE(c.ps.find("\n%KOLMOSource:  kolmo test fixture\n/SafetyEnclosure save def\n"),
            std::string::npos);
}

// Several sections in one file: bos after @start, section comments, and
// page comments that give only the TeX page number.
TEST(Text, SectionsInOneFile) {
  testkit::DviWriter d;
  // The page numbers 10 and 20 differ from the sequence numbers 0 and 1, so a mix-up of the two
  // operands of bop shows. The second operand goes on counting across sections: 20 1 bop, not 20 0
  // bop.
  for (int page = 1; page <= 2; ++page) {
    d.bop({page * 10});
    d.down(px300(300));
    d.right(px300(300));
    d.put_rule(rule300(30), rule300(30));
    d.eop();
  }
  Converted c = convert(d, {"-S", "1"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  // Each section repeats TeXDict begin and @start, because eos end has closed the one before. The
  // setup, unlike that of a one-section file, has no TeXDict begin.
  EXPECT_EQ(joined(body_lines(c.ps)),
            "%%EndProlog\n"
            "%%BeginSetup\n"
            "%%Feature: *Resolution 300dpi\n"
            "%%EndSetup\n"
            "%KOLMOBeginSection\n"
            "TeXDict begin\n"
            "40258437 52099154 1000 300 300 (TITLE) @start bos\n"
            "%KOLMOSectionPage: 10\n"
            "10 0 bop 300 300 30 30 v eop\n"
            "%KOLMOSectionTrailer\n"
            "eos end\n"
            "%KOLMOEndSection\n"
            "%KOLMOBeginSection\n"
            "TeXDict begin\n"
            "40258437 52099154 1000 300 300 (TITLE) @start bos\n"
            "%KOLMOSectionPage: 20\n"
            "20 1 bop 300 300 30 30 v eop\n"
            "%KOLMOSectionTrailer\n"
            "eos end\n"
            "%KOLMOEndSection\n"
            "\n"
            "userdict /end-hook known{end-hook}if\n"
            "%%EOF\n");
}

TEST(Text, TitleIsCutAt99Characters) {
  // 120 characters push the full path past 99 however short the scratch directory's own path is.
  std::string dir = std::string(120, 'x');
  ASSERT_TRUE(std::filesystem::create_directory(in_scratch(dir)));
  testkit::DviWriter d = marked_pages({1});
  ASSERT_TRUE(d.save(in_scratch(dir + "/doc.dvi")));
  RunResult r = run_kolmo({dir + "/doc.dvi"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string ps = read_file(in_scratch("doc.ps"));  // written in the current directory
  std::string title;
  body_lines(ps, &title);
  EXPECT_EQ(title, (scratch() + "/" + dir + "/doc.dvi").substr(0, 99));
}

}  // namespace

namespace {

struct NameCase {
  const char* name;
  std::string dvi_file;           // where the fixture is written, in the scratch directory
  std::vector<std::string> args;  // the whole command line after the program name
  std::string output;             // the file that must be written
};

// The output name is derived from the DVI name as opened.
TEST(Text, OutputNames) {
  // Where a backslash and a colon are ordinary characters in file names, the drive case writes one
  // file with that whole name into the scratch directory, and kolmo itself has to drop the part up
  // to the last backslash.
  const NameCase cases[] = {
      {"name without extension", "paper.dvi", {"paper"}, "paper.ps"},
      {"name with extension", "paper.dvi", {"paper.dvi"}, "paper.ps"},
      {"file without extension", "plain", {"plain"}, "plain.ps"},
      // The output lands in the current directory, wherever the DVI file is.
      {"directory dropped", "sub/paper.dvi", {"sub/paper"}, "paper.ps"},
      {"file in another directory", "sub/paper.dvi",
       {"../" + std::filesystem::path(scratch()).filename().string() + "/sub/paper"}, "paper.ps"},
      // The extension is looked for in the last name component only.
      {"dot in the directory of a file without extension", "a.b/doc", {"a.b/doc"}, "doc.ps"},
      {"drive and backslashes dropped", "c:\\tex\\paper.dvi", {"c:\\tex\\paper"}, "paper.ps"},
      {"-o- derives the name", "paper.dvi", {"-o-", "paper"}, "paper.ps"},
      {"-o names the file", "paper.dvi", {"-o", "out.eps", "paper"}, "out.eps"},
  };
  for (const NameCase& nc : cases) {
    std::filesystem::remove_all(scratch() + "/sub");
    std::filesystem::remove_all(scratch() + "/a.b");
    std::filesystem::path dvi = in_scratch(nc.dvi_file);
    std::filesystem::create_directories(dvi.parent_path());
    testkit::DviWriter d = one_rule_page();
    ASSERT_TRUE(d.save(dvi.string())) << nc.name;
    // Several cases write paper.ps, so one left by an earlier case could pass for this case's
    // output.
    std::filesystem::remove(in_scratch(nc.output));
    RunResult r = run_kolmo(nc.args);
    ASSERT_EQ(r.exit_code, 0) << nc.name << "\n" << r.err;
    EXPECT_TRUE(ends_with(read_file(in_scratch(nc.output)), kClosingLines)) << nc.name;
  }
}

struct MagCase {
  int32_t dvi_mag;
  std::vector<std::string> args;
  std::string magnification;  // as passed to @start
};

// -x replaces the DVI file's magnification, while -y multiplies it by thousandths: 1200 x 2000 /
// 1000 = 2400. The last case tells rounding from plain truncation: 333 x 1500 = 499500, which
// gives 500 with the added 500 and would give 499 without it.
TEST(Text, MagnificationInForce) {
  const MagCase cases[] = {
      {1200, {}, "1200"},
      {1200, {"-y", "2000"}, "2400"},
      {1200, {"-x", "2000"}, "2000"},
      {1000, {"-y", "1500"}, "1500"},
      {1500, {"-y", "333"}, "500"},  // (333 x 1500 + 500) / 1000, truncated
  };
  for (const MagCase& mc : cases) {
    testkit::DviWriter d = one_rule_page(mc.dvi_mag);
    Converted c = convert(d, mc.args);
    ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
    std::vector<std::string> body = body_lines(c.ps);
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0], "TeXDict begin 40258437 52099154 " + mc.magnification + " 300 300 (TITLE) @start end")
        << mc.dvi_mag;
  }
}

// The page offsets move the DVI origin: an inch is 300 pixels at 300 dpi.
TEST(Text, OffsetsMoveThePageStart) {
  // The first offset is horizontal, the second vertical, and both add to the rule's own 300 300:
  // -0.5in takes 150 off and 2in adds 600, giving 150 900. The last case shows that pt is the TeX
  // point, 72.27 to the inch.
  const std::pair<std::string, std::string> cases[] = {
      {"1in,1in", "1 0 bop 600 600 30 30 v eop\n"},
      {"-0.5in,2in", "1 0 bop 150 900 30 30 v eop\n"},
      {"72.27pt,0pt", "1 0 bop 600 300 30 30 v eop\n"},
  };
  for (const auto& [offsets, page_text] : cases) {
    testkit::DviWriter d = one_rule_page();
    Converted c = convert(d, {"-O", offsets});
    ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
    std::string page = after_line(c.ps, "%%Page: 1 1");
    EXPECT_EQ(page.substr(0, page.find("%%Trailer")), page_text) << offsets;
  }
}

// Without structured comments a file of several sections keeps only the
// words that end them.
TEST(Text, SectionsWithoutComments) {
  testkit::DviWriter d = marked_pages({1, 2});
  Converted c = convert(d, {"-N", "-S", "1"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  for (const std::string& l : lines_of(c.ps)) {
    EXPECT_NE(l.rfind("%%", 0), 0u) << l;
    // Covers both %KOLMOSectionPage and %KOLMOSectionTrailer; the begin and end comments start
    // differently and need their own checks.
    EXPECT_NE(l.rfind("%KOLMOSection", 0), 0u) << l;
    EXPECT_NE(l.rfind("%KOLMOBeginSection", 0), 0u) << l;
    EXPECT_NE(l.rfind("%KOLMOEndSection", 0), 0u) << l;
  }
  std::string tail = after_line(c.ps, "%KOLMOSource:  kolmo test fixture");
  size_t first = tail.find(" eos end\n"), second = tail.find(" eos end\n", first + 1);
  EXPECT_NE(first, std::string::npos) << tail;
  EXPECT_NE(second, std::string::npos) << tail;
  // No third section may open after the second eos: two pages at one per section make two.
  EXPECT_EQ(tail.find(" bos", second), std::string::npos);
}

}  // namespace
