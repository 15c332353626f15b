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

std::vector<uint8_t> one_char_tfm() {
  std::vector<uint8_t> b;
  auto half = [&b](int v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  };
  auto word = [&b](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  };
  // lf lh bc ec nw nh nd ni nl nk ne np
  for (int v : {14, 2, 97, 97, 2, 1, 1, 1, 0, 0, 0, 0}) half(v);  // bc = ec = "a"
  word(0);          // checksum
  word(10 << 20);   // design size
  word(0x01000000); // char_info of "a": width index 1
  word(0);
  word(0x80000);    // widths
  word(0);          // height, depth, italic correction
  word(0);
  word(0);
  return b;
}

int page_mark(const Bitmap& page, int xdpi, int ydpi) {
  // The marks' middle row: 2in from the top less half a mark (the DVI
  // origin is an inch from the top left corner of the paper).
  int y = static_cast<int>(ydpi * 1.95);
  (void)xdpi;
  return static_cast<int>(runs_in_row(page, y).size());
}

}  // namespace e2e
