// Page scans before output: fonts are loaded on first need, characters
// marked and their download memory charged against the section budget.
#pragma once
#include <cstdint>

struct FontRecord;
struct CharRecord;

// 1: the page fits; 0: it does not and must start the next section;
// 2: it is alone in its section and still does not fit.
int scan_page();
// Reads through an unwanted page, keeping only its font definitions and
// specials.
void skip_page();
int charge_font(FontRecord* font);
int charge_char(CharRecord* record);
// Loads a font in state 0 or 3: resident, else virtual, else PK.
void load_font(FontRecord* font);
