// Fonts the font generator could not make, remembered in the user's cache
// directory (<cache>/kolmo/not-made/<font>.<dpi>, beside the cache of made
// PK fonts; nothing without that cache), so that a font is not
// asked for again on every run. An entry holds the time of the failure and
// the directories and files the generator looked in (its TFM and font
// paths, the TeX trees' roots, whose ls-R an installation rewrites, and the
// font maps read) with their times; the font is asked for again when any of
// them changes or a day has passed. Entries are written under a temporary
// name and renamed, so that runs sharing the cache never read half of one.
#pragma once
#include <cstdint>
#include <string>

struct NotMadeState {
  bool told = false;  // the notice of a font not asked for again was given
};
extern NotMadeState not_made;

// The file of a font's entry; "" when there is no cache directory.
std::string not_made_entry_name(const char* font, int32_t dpi);
// What the entry records of the generator's search now: one line per
// directory or file, its time and its name.
std::string generator_search_state();
// Whether the font failed recently and nothing it was looked for in has
// changed since; gives the notice the first time in the run.
bool font_not_made_recently(const char* font, int32_t dpi);
// Remembers that the generator could not make the font.
void remember_font_not_made(const char* font, int32_t dpi);
