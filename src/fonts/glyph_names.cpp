// Glyph names of bitmap fonts: the encoding from the TFM coding scheme and
// the font family, and the shared names a section's fonts use.
#include "fonts/glyph_names.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "fonts/glyph_tables.h"
#include "fonts/records.h"
#include "fonts/tfm.h"
#include "output/primitives.h"

namespace {

bool same_text_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The font's name without the digits of its size at the end.
bool in_family(const char* font_name, const char* family) {
  size_t n = std::strlen(family);
  if (std::strncmp(font_name, family, n) != 0) return false;
  for (const char* p = font_name + n; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

bool has_codes(const SectionFont* e) {
  for (uint16_t w : e->char_bits)
    if (w) return true;
  return false;
}

void emit_encoding_key(int k, bool literal) {
  char key[16];
  std::snprintf(key, sizeof key, "%s@E%d", literal ? "/" : "", k);
  emit_word(key);
}

void emit_glyph_name(const char* name) {
  char word[64] = "/";
  std::strncat(word, name, sizeof word - 2);
  emit_word(word);
}

// One encoding's names for the codes used: runs of names each after its
// first code, then the GlyphNames2Unicode entries.
void write_encoding_names(int k, const bool used[256]) {
  const GlyphName* names = glyph_encodings[k].names;
  emit_encoding_key(k, true);
  emit_byte('[');
  int next = -1;
  for (int c = 0; c < 256; ++c) {
    if (!used[c] || !names[c].name) continue;
    if (c != next) emit_number(c);
    emit_glyph_name(names[c].name);
    next = c + 1;
  }
  emit_byte(']');
  emit_byte('[');
  for (int c = 0; c < 256; ++c) {
    if (!used[c] || !names[c].name || !names[c].unicode) continue;
    emit_glyph_name(names[c].name);
    emit_word(names[c].unicode);
  }
  emit_byte(']');
  emit_word("@ne");
}

}  // namespace

int glyph_encoding_for(const char* coding_scheme, const char* font_name) {
  int encoding = -1;
  for (int i = 0; i < glyph_scheme_count; ++i)
    if (same_text_ignoring_case(coding_scheme, glyph_schemes[i].scheme)) encoding = glyph_schemes[i].encoding;
  if (encoding < 0) return -1;
  for (int i = 0; i < glyph_family_count; ++i)
    if (in_family(font_name, glyph_families[i].family)) return glyph_families[i].encoding;
  return encoding;
}

void tfm_coding_scheme(const uint8_t* bytes, size_t length, char scheme[40]) {
  scheme[0] = '\0';
  // lf lh ..., then the header: checksum, design size, the coding scheme
  // as a length byte and up to 39 characters in header words 2 to 11.
  if (length < 4) return;
  int lh = bytes[2] << 8 | bytes[3];
  if (lh < 12 || length < 24 + 48) return;
  size_t n = bytes[24 + 8];
  if (n > 39) n = 39;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[24 + 9 + i];
    scheme[i] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  scheme[n] = '\0';
}

int font_glyph_encoding(FontRecord* font) {
  if (font->glyph_encoding == 0) {
    font->glyph_encoding = -1;
    char name[320];
    std::snprintf(name, sizeof name, "%s.tfm", font->name);
    if (FILE* f = search_tfm(font, name)) {
      uint8_t head[24 + 48];
      size_t got = std::fread(head, 1, sizeof head, f);
      std::fclose(f);
      char scheme[40];
      tfm_coding_scheme(head, got, scheme);
      int k = glyph_encoding_for(scheme, font->name);
      if (k >= 0) font->glyph_encoding = static_cast<int8_t>(k + 1);
    }
  }
  return font->glyph_encoding - 1;
}

void write_glyph_names(SectionFont* section_fonts) {
  static bool used[128][256];
  bool any[128] = {};
  for (SectionFont* e = section_fonts; e->font; ++e) {
    if (e->font->resident || !has_codes(e)) continue;
    int k = font_glyph_encoding(e->font);
    if (k < 0) continue;
    if (!any[k]) std::memset(used[k], 0, sizeof used[k]);
    any[k] = true;
    for (int c = 0; c < 256; ++c) used[k][c] = used[k][c] || section_uses(e, c);
  }
  for (int k = 0; k < glyph_encoding_count; ++k)
    if (any[k]) write_encoding_names(k, used[k]);
}

void emit_font_glyph_names(FontRecord* font) {
  if (font->glyph_encoding <= 0) return;
  emit_encoding_key(font->glyph_encoding - 1, false);
  emit_word("@fn");
}
