// Writes the seed corpus of the DVI fuzz target: small, valid files that
// between them use every command form, several pages with \count values and
// back pointers, font definitions between and inside pages, and specials.
// It also writes the PK font the seeds use, so that inputs reach the font
// loading, the download and the setting of characters.
// Usage: dvi_fuzz_seeds SEED_DIR FONT_DIR   (the font is FONT_DIR/kt.300pk)
#include <cstdio>
#include <string>

#include "dvi_writer.h"
#include "pk_writer.h"

using testkit::DviWriter;

namespace {

bool save(const std::string& dir, const char* name, DviWriter& d) {
  return d.save(dir + "/" + name);
}

void rules(DviWriter& d) {
  for (int page = 1; page <= 3; ++page) {
    d.bop({page, 0, 0, 0, 0, 0, 0, 0, 0, -page});
    d.down(4736287);
    d.right(4736287);
    d.set_rule(400000, 800000);
    d.put_rule(65536 * 3, 65536 * 20);
    d.eop();
  }
}

void moves(DviWriter& d) {
  d.bop({7});
  d.push();
  for (int width = 1; width <= 4; ++width) {
    d.right(-100 * width, width);
    d.w(300 * width, width);
    d.x(-20, width);
    d.down(200, width);
    d.y(33, width);
    d.z(-7, width);
    d.w0();
    d.x0();
    d.y0();
    d.z0();
    d.put_rule(70000, 70000);
  }
  for (int i = 0; i < 40; ++i) {
    d.right(9000);
    d.set_rule(1, 1);
  }
  d.push();
  d.push();
  d.pop();
  d.pop();
  d.pop();
  d.nop();
  d.eop();
}

void fonts_and_specials(DviWriter& d) {
  d.define_font({0, "kt", "", 0, 655360, 655360}, true);
  d.define_font({300, "kt", "", 7, 655360, 655360}, false);  // a second number for the same font
  d.nop();
  d.special("between pages");
  d.bop({1});
  d.fnt_def(300, 2);
  d.special("ps: 0 0 moveto", 1);
  d.special("color push Black", 4);
  d.fnt(0);
  d.set_char(65);
  d.set_char(200);
  d.put_char(66);
  d.fnt(300, 2);
  d.set_char(70);
  for (int i = 0; i < 80; ++i) {
    d.set_char(i * 5 % 256);
    if (i % 7 == 0) d.right(-3000 * i);
    if (i % 11 == 0) d.down(700);
  }
  d.eop();
  d.bop({2});
  d.fnt(0);
  d.set_char(250);
  d.eop();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dvi_fuzz_seeds SEED_DIR FONT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  testkit::PkFont font;
  for (int code = 0; code < 256; code += 5) font.chars.push_back(testkit::box_char(code, 3 + code % 7, 5, 6));
  bool ok = testkit::save_pk(std::string(argv[2]) + "/kt.300pk", font);
  {
    DviWriter d;
    d.define_font({0, "cmr10", "", 0x4bf16079u, 655360, 655360}, true);
    d.bop({1});
    d.fnt(0);
    d.set_char(65);
    d.eop();
    ok = save(dir, "missing_font.dvi", d) && ok;
  }
  {
    DviWriter d;
    rules(d);
    ok = save(dir, "rules.dvi", d) && ok;
  }
  {
    DviWriter d;
    moves(d);
    ok = save(dir, "moves.dvi", d) && ok;
  }
  {
    DviWriter d;
    fonts_and_specials(d);
    ok = save(dir, "fonts.dvi", d) && ok;
  }
  {
    // Font areas are single directories, however they are written; names
    // and the comment carry bytes a terminal would act on.
    DviWriter d;
    d.comment = " areas\033[2J\a";
    const char* const areas[] = {"///", "fonts//", "a:b/", "x;y/", "%f/%d/", "~/", "n\033/"};
    int32_t number = 0;
    for (const char* area : areas) d.define_font({number++, "kt", area, 0, 655360, 655360}, true);
    d.define_font({number, "k\033t", "", 0, 655360, 655360}, true);
    d.bop({1});
    for (int32_t f = 0; f <= number; ++f) {
      d.fnt(f);
      d.set_char(65);
    }
    d.eop();
    ok = save(dir, "font_areas.dvi", d) && ok;
  }
  {
    DviWriter d;
    d.mag = 2000;
    d.bop({-3});
    d.down(-4736287, 4);
    d.set_rule(-1, 100);
    d.eop();
    ok = save(dir, "negative.dvi", d) && ok;
  }
  return ok ? 0 : 1;
}
