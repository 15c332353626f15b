// Names and texts from a document or a font file that a message quotes
// reach the terminal with every byte a terminal could act on shown as "?":
// a document cannot send escape sequences to the console of whoever
// converts it. The messages are otherwise the usual ones.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures.h"
#include "harness.h"
#include "pk_writer.h"

using namespace e2e;
using testkit::DviWriter;

namespace {

// An escape sequence (bold), a bell and a byte of the C1 range: what the
// messages must not pass on. Words of specials end at a control character,
// so there only the escape sequence is left.
const std::string kBad = "\033[1m\a\x9b";
const std::string kShown = "?[1m??";
const std::string kEsc = "\033[1m";
const std::string kEscShown = "?[1m";

// The bytes of standard error that are neither printable ASCII nor a line end.
std::string unshown_bytes(const std::string& err) {
  std::string bad;
  for (char ch : err) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c != '\n' && (c < 32 || c >= 127)) bad += ch;
  }
  return bad;
}

struct NameCase {
  const char* what;
  std::function<DviWriter()> document;
  std::string shown;  // in the messages
  bool quiet = true;
};

TEST(MessageNames, ControlBytesAreShownAsQuestionMarks) {
  ASSERT_TRUE(
      write_file(in_scratch("fig.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"));
  ASSERT_TRUE(write_file(in_scratch("h" + kBad + ".pro"), "%!\n"));
  const NameCase cases[] = {
      {"missing figure", [] { return special_page("psfile=f" + kBad + ".eps"); },
       "Couldn't find figure file f" + kShown + ".eps; continuing"},
      {"long figure name", [] { return special_page("psfile=" + std::string(100, 'f') + kEsc); },
       "Figure file name " + std::string(100, 'f') + kEscShown + " is longer than 99 characters"},
      {"missing em:graph image", [] { return special_page("em:graph g" + kBad + ".pcx"); },
       "em:graph: g" + kShown + ".pcx: File not found"},
      {"unknown keyword", [] { return special_page("psfile=fig.eps k\x7f=1"); },
       "Unknown keyword (k?) in \\special will be ignored"},
      {"non-numeric value", [] { return special_page("psfile=fig.eps hsize=x" + kEsc); },
       "Non-numeric value (x" + kEscShown + ") given for keyword hsize"},
      {"second psfile", [] { return special_page("psfile=fig.eps psfile=s" + kEsc); },
       "More than one \\special psfile given; s" + kEscShown + " ignored"},
      {"unknown em: command", [] { return special_page("em:x" + kEsc); },
       "Unknown em: command (em:x" + kEscShown + ") in \\special will be ignored"},
      {"em:message", [] { return special_page("em:message m" + kBad + "z"); },
       "em message:  m" + kShown + "z"},
      {"missing header", [] { return special_page("header=n" + kBad + ".pro"); },
       "! Couldn't find header file n" + kShown + ".pro"},
      {"header progress", [] { return special_page("header=h" + kBad + ".pro"); },
       "<h" + kShown + ".pro>", false},
      {"global colour change inside a nested one",
       [] {
         DviWriter d;
         d.bop({1});
         d.special("color push Red");
         d.special("color c" + kEsc);
         d.eop();
         return d;
       },
       "to c" + kEscShown + " within nested colors"},
      {"font name", [] { return font_page("n" + kBad, ""); },
       "Font n" + kShown + ".300pk not found, characters will be left blank: "},
      {"font area", [] { return font_page("kt", "a" + kBad + "/"); },
       "Can't open font metric file a" + kShown + "/kt.tfm"},
      {"DVI comment",
       [] {
         DviWriter d;
         d.comment = " c" + kBad;
         d.bop({1});
         d.eop();
         return d;
       },
       "' c" + kShown + "' -> doc.ps", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    DviWriter d = c.document();
    std::vector<std::string> args = {"-M"};
    if (c.quiet) args.push_back("-q");
    Converted k = convert(d, args);
    EXPECT_NE(k.run.err.find(c.shown), std::string::npos) << k.run.err;
    EXPECT_EQ(unshown_bytes(k.run.err), "") << k.run.err;
  }
}

}  // namespace
