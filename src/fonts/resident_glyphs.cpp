// The glyphs resident fonts use (see resident_glyphs.h).
#include "fonts/resident_glyphs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/helpers.h"
#include "config/config.h"
#include "config/paths.h"
#include "config/resident_map.h"
#include "fonts/records.h"
#include "output/subsets.h"

ResidentGlyphState resident_glyphs;

namespace {

std::vector<std::string> words_of(const char* text) {
  std::vector<std::string> words;
  for (const char* p = text; p != nullptr && *p != '\0';) {
    while (*p == ' ' || *p == '\t') p++;
    const char* end = p;
    while (*end != '\0' && *end != ' ' && *end != '\t') end++;
    if (end > p) words.emplace_back(p, end);
    p = end;
  }
  return words;
}

bool is_number(const std::string& w) {
  char* end = nullptr;
  strtod(w.c_str(), &end);
  return !w.empty() && end != nullptr && *end == '\0';
}

// The encoding the map line's instructions give the font: "" when they
// keep the font's own; false (with why) when they do something kolmo
// cannot follow.
bool encoding_name(const ResidentFont* e, std::string& name, std::string& why) {
  std::vector<std::string> w = words_of(e->special_code);
  for (size_t i = 0; i < w.size(); i++) {
    if (w[i] == "SlantFont" || w[i] == "ExtendFont" || is_number(w[i])) continue;
    if (i + 1 < w.size() && w[i + 1] == "ReEncodeFont") {
      name = w[i++];
      continue;
    }
    why = "its map line's instructions are not understood";
    return false;
  }
  return true;
}

// The encoding vector `name` from the files the map line sends.
bool encoding_from_files(const ResidentFont* e, const std::string& name, std::array<std::string, 256>& names) {
  for (const std::string& file : words_of(e->download_files)) {
    FILE* f = search(config.header_path, file.c_str(), "r");
    if (f == nullptr) continue;
    std::string text = read_rest(f);
    fclose(f);
    if (read_encoding_vector(text, name, names)) return true;
  }
  return false;
}

// The names of the font's codes as the printer will show them.
bool code_names(const ResidentFont* e, const FontSubset* s, std::array<std::string, 256>& names, std::string& why) {
  std::string name;
  if (!encoding_name(e, name, why)) return false;
  if (name.empty()) {
    names = s->font.standard_encoding ? standard_encoding_names() : s->font.encoding;
    return true;
  }
  if (encoding_from_files(e, name, names)) return true;
  why = "the encoding " + name + " is not in a file its map line sends";
  return false;
}

}  // namespace

void tie_resident_glyphs(const ResidentFont* entry) {
  ResidentGlyphs& r = resident_glyphs.fonts[entry];
  if (r.subset != nullptr || r.subsets_seen == font_subsets.fonts.size()) return;
  r.subsets_seen = font_subsets.fonts.size();
  r.glyph.fill(-1);
  r.subset = subset_for_font(entry->ps_name);
  if (r.subset == nullptr || r.subset->whole) return;
  std::array<std::string, 256> names;
  std::string why;
  if (!code_names(entry, r.subset, names, why)) {
    send_subset_whole(r.subset, why.c_str());
    return;
  }
  const auto& index = r.subset->font.glyph_index;
  for (size_t c = 0; c < 256; c++) {
    auto found = index.find(names[c]);
    if (!names[c].empty() && found != index.end()) r.glyph[c] = found->second;
  }
}

// The glyphs of a font made resident, tied again when its download
// appeared since (a line naming the same PostScript font without sending
// its file).
const ResidentGlyphs* glyphs_of(const ResidentFont* entry) {
  auto found = resident_glyphs.fonts.find(entry);
  if (found == resident_glyphs.fonts.end()) return nullptr;
  tie_resident_glyphs(entry);
  return found->second.subset != nullptr ? &found->second : nullptr;
}

void mark_resident_glyph(const FontRecord* font, int code) {
  if (const ResidentGlyphs* r = glyphs_of(font->resident))
    charge_subset_glyph(r->subset, r->glyph[static_cast<size_t>(code) & 255]);
}

void choose_section_glyphs(const SectionFont* list) {
  for (const SectionFont* e = list; e != nullptr && e->font != nullptr; e++) {
    const ResidentGlyphs* r = glyphs_of(e->font->resident);
    if (r == nullptr) continue;
    for (int c = 0; c < 256; c++)
      if (section_uses(e, c)) choose_subset_glyph(r->subset, r->glyph[static_cast<size_t>(c)]);
  }
}
