// The secure-mode name checks: which names a document may give under -R.
#include <gtest/gtest.h>

#include <cstring>

#include "base/secure.h"

namespace {

TEST(SecureNames, RelativeNamesBelowTheSearchedDirectoriesOnly) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"fig.eps", true},
      {"figs/fig.eps", true},
      {"a..b/fig.eps", true},     // ".." inside a component is a plain name
      {"...", true},
      {"fig..eps", true},
      {"fonts//", true},          // a tree below a relative directory
      {"", true},
      {"/etc/passwd", false},
      {"\\etc\\passwd", false},
      {"~/secret", false},
      {"..", false},
      {"../fig.eps", false},
      {"figs/../../fig.eps", false},
      {"figs/..", false},
      {"figs\\..\\x", false},
      // Read as a path list, every element counts.
      {"fonts;/etc/", false},
      {"fonts:~/x", false},
      {"fonts;..;x", false},
      {"fonts;more", true},
  };
  for (const Case& c : cases) EXPECT_EQ(secure_name_ok(c.name), c.ok) << c.name;
}

// The path elements -R passes over for the document's names: relative ones
// whose ".." components climb above where they start.
TEST(SecureNames, PathElementsThatClimb) {
  struct Case {
    const char* element;
    bool climbs;
  } cases[] = {
      {"..", true},      {"../x", true},     {"sub/../..", true}, {"a/b/../../../c", true},
      {"..//", true},    {"x\\..\\..", true}, {"./..", true},
      {".", false},      {"", false},        {"sub", false},      {"sub/..", false},
      {"a/../b/..", false}, {"a..b", false}, {"/abs/../..", false}, {"~/x/../..", false},
      {"\\abs\\..", false}, {"fonts//", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(path_element_climbs(c.element, strlen(c.element)), c.climbs) << c.element;
}

TEST(SecureNames, FontNamesArePlainWords) {
  for (const char* name : {"cmr10", "lmr10.pfb", "a_b+c-d", "T1-x", "...", ".x", "x.."}) EXPECT_TRUE(secure_font_name_ok(name)) << name;
  for (const char* name : {"a/b", "a b", "k$t", "x;y", "\x80x", "(x)", ".", ".."})
    EXPECT_FALSE(secure_font_name_ok(name)) << name;
}

}  // namespace
