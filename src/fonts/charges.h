// Loading a font on first need and charging the printer memory budget for
// what the section being built downloads: each font once per section, each
// character once per section.
#pragma once
#include <vector>

struct FontRecord;
struct CharRecord;

// A character marked as on the page, with its font.
struct PageMark {
  FontRecord* font;
  CharRecord* record;
};

// The characters charge_char marked since the marks were last taken into
// the section or cleared: the section builder visits these instead of
// every character of every font at every page.
struct PageMarks {
  std::vector<PageMark> marks;
};
extern PageMarks page_marks;

// Loads a font in state 0 or 3: resident, else virtual, else PK.
void load_font(FontRecord* font);
// Makes the font current, loads it on first need and charges it; false
// when the section has it already (nothing charged).
bool charge_font(FontRecord* font);
// Charges a character of the current font; false when the section or the
// page has it already.
bool charge_char(CharRecord* record);
