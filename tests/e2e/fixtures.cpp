#include "fixtures.h"

#include "harness.h"

namespace e2e {

// Marks sit one inch below and right of the DVI origin: squares of a tenth
// of an inch, a fifth of an inch apart.
void begin_page_with_a(testkit::DviWriter& d) {
  d.bop({1});
  d.down(inches(1));
  d.right(inches(1));
  d.fnt_def(0);
  d.fnt(0);
  d.set_char('a');
}

testkit::DviWriter special_page(const std::string& special) {
  testkit::DviWriter d;
  d.bop({1});
  d.special(special);
  d.put_rule(inches(0.1), inches(0.1));
  d.eop();
  return d;
}

testkit::DviWriter font_page(const std::string& name, const std::string& area) {
  testkit::DviWriter d;
  testkit::DviFont f;
  f.name = name;
  f.area = area;
  d.bop({1});
  d.define_font(f, true);
  d.fnt(0);
  d.set_char('a');
  d.eop();
  return d;
}

testkit::DviWriter marked_pages(const std::vector<int32_t>& counts) {
  testkit::DviWriter d;
  int k = 0;
  for (int32_t c : counts) {
    ++k;
    d.bop({c});
    d.down(inches(1));
    d.right(inches(1));
    for (int i = 0; i < k; ++i) {
      d.push();
      d.right(inches(0.2 * i));
      d.put_rule(inches(0.1), inches(0.1));
      d.pop();
    }
    d.eop();
  }
  return d;
}

int page_mark(const Bitmap& page, int xdpi, int ydpi) {
  // The marks' middle row: 2in from the top less half a mark (the DVI
  // origin is an inch from the top left corner of the paper).
  int y = static_cast<int>(ydpi * 1.95);
  (void)xdpi;
  return static_cast<int>(runs_in_row(page, y).size());
}

}  // namespace e2e
