// The glyphs resident fonts use, for the partial downloads of their Type 1
// font files: each code a page sets names a glyph through the encoding the
// font's map line gives it (or the font's own encoding).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

struct FontRecord;
struct FontSubset;
struct ResidentFont;
struct SectionFont;

struct ResidentGlyphs {
  FontSubset* subset = nullptr;  // the partial download of its font, or none
  std::array<int32_t, 256> glyph{};  // the glyph of each code, -1 for none
  size_t subsets_seen = SIZE_MAX;    // downloads known when last tied
};

struct ResidentGlyphState {
  std::unordered_map<const ResidentFont*, ResidentGlyphs> fonts;
};
extern ResidentGlyphState resident_glyphs;

// Ties a font made resident (its files queued) to its partial download.
void tie_resident_glyphs(const ResidentFont* entry);
// A character of a resident font charged for the first time in a section:
// its glyph is charged to the download when first used.
void mark_resident_glyph(const FontRecord* font, int code);
// Adds the glyphs of a section's resident fonts to the next output file's.
void choose_section_glyphs(const SectionFont* fonts);
