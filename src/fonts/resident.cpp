// Making a font resident: its metrics from its TFM file, its PostScript name
// listed for %%DocumentFonts, its download files queued as headers.
#include "fonts/resident.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/settings.h"
#include "config/resident_map.h"
#include "fonts/records.h"
#include "fonts/tfm.h"
#include "fonts/resident_glyphs.h"
#include "output/headers.h"
#include "output/subsets.h"

namespace {

// Adds name to the list of the document's resident fonts, once.
void list_document_font(const char* ps_name) {
  const char* tag = headers.font_tag;
  headers.font_tag = nullptr;
  list_append_unique(&headers.document_fonts, ps_name);
  headers.font_tag = tag;
}

// Queues the download files in list order; the first is the font itself.
void queue_downloads(const ResidentFont* entry) {
  const char* tag = headers.font_tag;
  bool first = true;
  for (const char* p = entry->download_files; *p != '\0';) {
    const char* end = strchr(p, ' ');
    if (end == nullptr) end = p + strlen(p);
    if (end > p) {
      headers.font_tag = first ? entry->ps_name : nullptr;
      const char* name = pool_store(std::string(p, end).c_str());
      note_font_file(name, entry->ps_name);
      font_subsets.resident_download = true;
      queue_header(name);
      font_subsets.resident_download = false;
      first = false;
    }
    p = *end == ' ' ? end + 1 : end;
  }
  headers.font_tag = tag;
}

}  // namespace

double resident_unit_ratio() {
  // Pixels per DVI unit when the unit is TeX's scaled point.
  double tex = settings.hres * (dvi_units.magnification / 1000.0) / (72.27 * 65536);
  if (dvi_units.dvi_to_pixels <= 0 || !(tex > 0)) return 1;
  double ratio = dvi_units.dvi_to_pixels / tex;
  return std::fabs(ratio - 1) < 1e-9 ? 1 : ratio;
}

int make_resident(FontRecord* font) {
  if (font->area != nullptr && font->area[0] != '\0') return 0;
  ResidentFont* entry = resident_lookup(font->name);
  if (entry == nullptr) return 0;
  if (debugging(D_FONTS)) {
    fprintf(stderr, "Font %s <%s> is resident.\n", entry->tex_name, entry->ps_name);
    if (entry->twin_of != nullptr)
      fprintf(stderr, "Font %s: the line of %s in the map %s\n", entry->tex_name, entry->twin_of,
              entry->map_file != nullptr ? entry->map_file : "?");
    else if (entry->map_file != nullptr)
      fprintf(stderr, "Font %s: the line in the map %s\n", entry->tex_name, entry->map_file);
  }
  font->resident = entry;
  font->name = entry->tfm_name;
  memset(font->chars, 0, sizeof font->chars);
  list_document_font(entry->ps_name);
  if (entry->download_files != nullptr) queue_downloads(entry);
  tie_resident_glyphs(entry);
  int32_t count = load_tfm(font);
  header_requests.texps_pro_needed = true;
  if (count < 0) return 1;
  // A metric file without characters: the font is looked for as any other.
  if (count == 0) font->resident = nullptr;
  return count != 0 ? 1 : 0;
}
