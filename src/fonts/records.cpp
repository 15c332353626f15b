// Font records: the run's font tables, the identity rule that makes repeated
// definitions share one record, and record creation.
#include "fonts/records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "base/messages.h"
#include "base/secure.h"
#include "base/settings.h"
#include "fonts/charges.h"
#include "fonts/compress.h"
#include "fonts/download.h"
#include "fonts/library.h"
#include "fonts/pk.h"
#include "fonts/not_made.h"
#include "fonts/requests.h"
#include "fonts/resident_glyphs.h"

// Keeps the run's font records in one linked list, newest first, and decides when two definitions
// mean the same font. A definition is searched for by name, area and size; on a miss a zeroed
// record is filled in, given its resolution and pushed on the front. Both the size tolerance and
// the resolution come from dvi_units, so the preamble's values have to be set before any lookup or
// creation.
DviUnits dvi_units;
FontTables fonts;

namespace {

// Null counts as "", so a definition passing a null area matches the "" stored at creation.
bool same_text(const char* a, const char* b) {
  return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// Subtracts in 64 bits and caps at INT32_MAX: -2147483648 and 1 give 2147483647, not an overflow
// that could pass as a small distance.
int32_t distance(int32_t a, int32_t b) {
  int64_t d = static_cast<int64_t>(a) - b;
  return d < 0 ? static_cast<int32_t>(-d > INT32_MAX ? INT32_MAX : -d)
               : static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : d);
}

bool record_matches(const FontRecord* f, const char* name, const char* area,
                    int32_t scaled_size, const char* figure_size_text) {
  if (!same_text(f->name, name) || !same_text(f->area, area)) return false;
  if (distance(f->scaled_size, scaled_size) > dvi_units.size_tolerance) return false;
  // Without a size text the tolerance is enough only against a record that has one. With tolerance
  // 66, sizes 655360 and 655400 share such a record, but otherwise stay two fonts.
  if (figure_size_text == nullptr)
    return f->scaled_size == scaled_size || f->figure_size_text != nullptr;
  return f->figure_size_text == nullptr || std::strcmp(f->figure_size_text, figure_size_text) == 0;
}

// The wanted resolution before snapping; a zero or absurd design size gives
// a resolution clamped to the 16-bit range instead of an undefined value.
uint16_t wanted_dpi(int32_t scaled_size, int32_t design_size) {
  // At magnification 1000 and hres 600, a font at its design size gives 600.5, cut to 600; the
  // added 0.5 makes the cast round.
  double r = static_cast<double>(dvi_units.magnification) * scaled_size * settings.hres /
                 (design_size * 1000.0) + 0.5;
  // Written as a negation so that the NaN from 0 / 0 lands here too; a positive size over a zero
  // design size is infinite and takes the next clamp.
  if (!(r >= 0)) return 0;
  if (r > 65535) return 65535;
  return static_cast<uint16_t>(r);
}

// With fix_to_dvi 0.0625 a point is 65536 units, so 655360 prints as 10.0pt.
double size_in_points(int32_t scaled_size) {
  return scaled_size / (dvi_units.fix_to_dvi * 1048576.0);
}

}  // namespace

FontRecord* find_font_record(const char* name, const char* area, int32_t scaled_size,
                             uint32_t checksum, const char* figure_size_text) {
  for (FontRecord* f = fonts.font_list; f != nullptr; f = f->next) {
    if (!record_matches(f, name, area, scaled_size, figure_size_text)) continue;
    // The latest definition's checksum wins, and 0 turns the comparison off.
    f->checksum = checksum;
    if (debugging(D_FONTS)) std::fputs("(Already known.)\n", stderr);
    return f;
  }
  return nullptr;
}

FontRecord* create_font_record(const char* name, const char* area, uint32_t checksum,
                               int32_t scaled_size, int32_t design_size) {
  auto* f = static_cast<FontRecord*>(allocate(static_cast<int32_t>(sizeof(FontRecord))));
  // Zeroing leaves all 256 characters without packets and the optional pointers null.
  std::memset(static_cast<void*>(f), 0, sizeof(FontRecord));
  f->checksum = checksum;
  f->scaled_size = scaled_size;
  f->design_size = design_size;
  f->motion_threshold = scaled_size / 6;
  // The printer divides by a font's resolution: a font of size 0, or one
  // too small for a pixel at this magnification, gets resolution 1.
  f->dpi = std::max<uint16_t>(snap_dpi(wanted_dpi(scaled_size, design_size)), 1);
  f->loaded_dpi = f->dpi;
  f->state = FONT_DEFINED;
  // Only the pointers are kept, so both strings must outlive the record.
  f->name = name;
  f->area = area ? area : "";
  f->next = fonts.font_list;
  fonts.font_list = f;
  if (debugging(D_FONTS))
    std::fprintf(stderr, "Defining font (%s) %s at %.1fpt\n", f->area, name,
                 size_in_points(scaled_size));
  return f;
}

FontRecord* find_or_create_font(const char* name, const char* area, uint32_t checksum,
                                int32_t scaled_size, int32_t design_size,
                                const char* figure_size_text) {
  FontRecord* f = find_font_record(name, area, scaled_size, checksum, figure_size_text);
  return f ? f : create_font_record(name, area, checksum, scaled_size, design_size);
}

FontRecord* font_holding(const CharRecord* r) {
  // std::less orders pointers into unrelated records, which the built-in < does not guarantee.
  const std::less<const CharRecord*> before;
  for (FontRecord* f = fonts.font_list; f != nullptr; f = f->next)
    if (!before(r, f->chars) && before(r, f->chars + 256)) return f;
  return nullptr;
}

bool insecure_font(const FontRecord* font) {
  return settings.secure && !(secure_name_ok(font->area) && secure_font_name_ok(font->name));
}

bool refuse_insecure_font(FontRecord* font) {
  if (!insecure_font(font)) return false;
  std::string name = std::string(font->area ? font->area : "") + font->name;
  reportf("Secure mode (-R): font %s refused, characters will be left blank.",
          shown_text(name.c_str()).c_str());
  for (CharRecord& r : font->chars) r = CharRecord{};
  font->char_limit = 256;
  // Counting as loaded, with 256 empty characters, keeps the font from being taken for one still
  // to load.
  font->state = FONT_LOADED;
  return true;
}

void reset_font_state() {
  if (fonts.vf_file != nullptr) fclose(fonts.vf_file);
  fonts = FontTables{};
  dvi_units = DviUnits{};
  // A handle from a font library is left to the library closing below, since closing it here as
  // well could close it twice.
  if (pk.pk_file != nullptr && !pk.pk_file_is_library) fclose(pk.pk_file);
  pk = PkState{};
  download = DownloadState{};
  page_marks.marks.clear();
  compression = CompressState{};
  for (FILE* f : font_libraries.cached_file)
    if (f != nullptr) fclose(f);
  if (font_libraries.being_read != nullptr) fclose(font_libraries.being_read);
  font_libraries = LibraryState{};
  if (font_requests.missfont_log != nullptr) fclose(font_requests.missfont_log);
  if (font_requests.job_file != nullptr) fclose(font_requests.job_file);
  font_requests = FontRequests{};
  resident_glyphs = ResidentGlyphState{};
  not_made = NotMadeState{};
}
