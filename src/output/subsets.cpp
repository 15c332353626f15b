// Partial downloads of Type 1 fonts (see subsets.h).
#include "output/subsets.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/paths.h"
#include "output/headers.h"
#include "output/primitives.h"

// Decides for each Type 1 font file whether it goes out whole or cut down to its used glyphs, and
// keeps the printer memory charge in step. note_font_file takes the file apart, subset_header_cost
// hands over its fixed cost, charge_subset_glyph adds glyphs at first use, and write_font_subset
// writes those chosen since begin_subset_choice. A subset's `whole` flag goes from false to true
// and never back.
SubsetState font_subsets;

namespace {

bool listed(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

int32_t clamped(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// The cost can be negative, when a whole file costs less than its parts did so far. `charged`
// keeps the 64-bit sum; the clamp applies to the amount passed on.
void charge(FontSubset* s, int64_t cost) {
  s->charged += cost;
  charge_header_memory(clamped(cost));
}

// The file's bytes and what the whole file is charged; false when it is
// not found (the queue reports that).
bool read_font_file(const char* name, std::vector<uint8_t>& bytes, int64_t& cost) {
  FILE* file = search(config.header_path, name, "r");
  if (file == nullptr) return false;
  cost = header_file_cost(file);
  // The cost was worked out from the same stream, which must be back at its start for read_rest to
  // get every byte.
  rewind(file);
  std::string text = read_rest(file);
  fclose(file);
  bytes.assign(text.begin(), text.end());
  return true;
}

}  // namespace

FontSubset* subset_for_file(const char* name) {
  for (auto& s : font_subsets.fonts)
    if (s->file_name == name) return s.get();
  return nullptr;
}

// A font whose file could not be parsed has no glyphs left and is passed over here, though
// subset_for_file still finds it.
FontSubset* subset_for_font(const char* ps_name) {
  for (auto& s : font_subsets.fonts)
    if (s->ps_name == ps_name && !s->font.glyphs.empty()) return s.get();
  return nullptr;
}

void note_font_file(const char* name, const char* ps_name) {
  if (!settings.partial_downloads || subset_for_file(name) != nullptr || listed(font_subsets.whole_files, name))
    return;
  std::vector<uint8_t> bytes;
  int64_t cost = 0;
  if (!read_font_file(name, bytes, cost) || !looks_like_type1(bytes)) return;
  auto s = std::make_unique<FontSubset>();
  s->file_name = name;
  s->whole_cost = cost;
  s->font = parse_type1(bytes);
  s->ps_name = s->font.font_name;
  // A map line naming another font than the file defines: its glyphs are
  // not known.
  s->whole = !s->font.fault.empty() || s->ps_name != ps_name || listed(font_subsets.whole_fonts, s->ps_name);
  if (!s->font.fault.empty()) {
    // The parsed name may be missing after a fault; the map line's name lets the search below
    // still find a second file of the same font.
    s->ps_name = ps_name;
    s->font.glyphs.clear();
    reportf("Font file %s (%s) is sent whole: %s", shown_text(name).c_str(), shown_text(ps_name).c_str(),
            s->font.fault.c_str());
  }
  // Two files defining one font: whichever the printer keeps must hold
  // every glyph, so both are sent whole.
  for (auto& other : font_subsets.fonts) {
    if (other->ps_name != s->ps_name) continue;
    send_subset_whole(other.get(), nullptr);
    s->whole = true;
  }
  s->charged_glyphs.assign(s->font.glyphs.size(), false);
  // Indexed by slot in font.subrs, not by Subr number.
  s->charged_subrs.assign(s->font.subrs.size(), false);
  s->chosen.assign(s->font.glyphs.size(), false);
  font_subsets.fonts.push_back(std::move(s));
}

void send_file_whole(const char* name) {
  if (FontSubset* s = subset_for_file(name)) send_subset_whole(s, nullptr);
  else if (!listed(font_subsets.whole_files, name)) font_subsets.whole_files.push_back(name);
}

void send_font_whole(const char* ps_name) {
  for (auto& s : font_subsets.fonts)
    if (s->ps_name == ps_name) send_subset_whole(s.get(), nullptr);
  // Recorded even when a subset matched, because another file defining the same font may be noted
  // later.
  if (!listed(font_subsets.whole_fonts, ps_name)) font_subsets.whole_fonts.push_back(ps_name);
}

void send_subset_whole(FontSubset* s, const char* why) {
  if (s->whole) return;
  s->whole = true;
  if (why != nullptr)
    reportf("Font file %s (%s) is sent whole: %s", shown_text(s->file_name.c_str()).c_str(),
            shown_text(s->ps_name.c_str()).c_str(), why);
  // The memory charged so far becomes the whole file's.
  if (s->costed) charge(s, s->whole_cost - s->charged);
}

bool subset_header_cost(const char* name, int32_t* cost) {
  FontSubset* s = subset_for_file(name);
  if (s == nullptr || s->whole || s->costed) return false;
  s->costed = true;
  int64_t fixed = type1_fixed_cost(s->font);
  // Set directly, not through charge(): the amount goes back to the caller in *cost.
  s->charged = fixed;
  *cost = clamped(fixed);
  return true;
}

void charge_subset_glyph(FontSubset* s, int32_t glyph) {
  if (s->whole || glyph < 0 || s->charged_glyphs[static_cast<size_t>(glyph)]) return;
  std::vector<int32_t> work{glyph};
  int64_t cost = 0;
  // The list grows as glyphs bring in their parts, so it is walked by index: an insertion may move
  // its storage. A glyph reached twice is skipped.
  for (size_t i = 0; i < work.size(); i++) {
    size_t g = static_cast<size_t>(work[i]);
    if (s->charged_glyphs[g]) continue;
    const Type1GlyphUse& use = follow_glyph(s->font, work[i]);
    if (!use.fault.empty()) {
      std::string why = use.fault + " (glyph " + s->font.glyphs[g].name + ")";
      // The cost gathered in this call is dropped, not lost: the charge is raised from s->charged
      // to the whole file's.
      send_subset_whole(s, why.c_str());
      return;
    }
    s->charged_glyphs[g] = true;
    cost += type1_program_cost(s->font.glyphs[g]);
    for (int32_t n : use.subrs) {
      size_t slot = static_cast<size_t>(s->font.subr_slot[static_cast<size_t>(n)]);
      // Subrs 0 to 4 add nothing here; any other is charged to the first glyph that reaches it.
      if (s->charged_subrs[slot] || n < 5) continue;
      s->charged_subrs[slot] = true;
      cost += type1_program_cost(s->font.subrs[slot]);
    }
    work.insert(work.end(), use.parts.begin(), use.parts.end());
  }
  if (debugging(D_HEADERS))
    fprintf(stderr, "Adding glyph %s of \"%s\" %ld\n", s->font.glyphs[static_cast<size_t>(glyph)].name.c_str(),
            s->file_name.c_str(), static_cast<long>(cost));
  if (s->costed) charge(s, cost);
}

void begin_subset_choice() {
  // Only the choice is cleared; charged_glyphs stays, so a glyph used again in a later output file
  // is not charged again.
  for (auto& s : font_subsets.fonts) s->chosen.assign(s->font.glyphs.size(), false);
}

void choose_subset_glyph(FontSubset* s, int32_t glyph) {
  if (glyph >= 0 && static_cast<size_t>(glyph) < s->chosen.size()) s->chosen[static_cast<size_t>(glyph)] = true;
}

bool write_font_subset(const char* name) {
  FontSubset* s = subset_for_file(name);
  if (s == nullptr || s->whole) return false;
  // A copy is closed, so `chosen` keeps just what the caller chose.
  std::vector<bool> glyphs = s->chosen, subrs;
  std::string fault;
  if (!close_subset(s->font, glyphs, subrs, fault)) {
    send_subset_whole(s, fault.c_str());
    return false;
  }
  std::string text = write_type1_subset(s->font, glyphs, subrs);
  fwrite_unlocked(text.data(), 1, text.size(), output.stream);
  return true;
}
