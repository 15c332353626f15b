// TFM loading: only the lengths, the checksum and design size of the header,
// the char_info words and the width table are read. A file whose tables do
// not fit the 256-entry working tables, or that ends early, is refused
// rather than read past them.
#include "fonts/tfm.h"

#include <cstdio>
#include <string>

#include "config/config.h"
#include "config/paths.h"
#include "base/messages.h"
#include "fonts/bytes.h"
#include "fonts/records.h"

namespace {

char tfm_name[320];  // the file open_tfm opened: name.tfm, or cmr10.tfm in its stead

}  // namespace

// A font's own area is the one directory it is looked for in; other fonts
// are looked for along the TFM path.
FILE* search_tfm(const FontRecord* font, const char* name) {
  if (font->area && font->area[0]) return search_directory(font->area, name, "rb");
  return search(config.tfm_path ? config.tfm_path : "", name, "rb");
}

int64_t truncate_clamped(double x) {
  if (!(x > -9.0e18 && x < 9.0e18)) return 0;
  return static_cast<int64_t>(x);
}

bool design_size_differs(int32_t file_design_size, int32_t design_size) {
  int64_t d = truncate_clamped(file_design_size * dvi_units.fix_to_dvi);
  return d > static_cast<int64_t>(design_size) + dvi_units.size_tolerance ||
         d < static_cast<int64_t>(design_size) - dvi_units.size_tolerance;
}

int16_t width_to_pixels(int32_t width) {
  int64_t p = width >= 0 ? truncate_clamped(width * dvi_units.dvi_to_pixels + 0.5)
                         : -truncate_clamped(-static_cast<double>(width) * dvi_units.dvi_to_pixels + 0.5);
  return static_cast<int16_t>(p);
}

int32_t scale_fix_word(int32_t x, int32_t s) {
  // The steps of 32-bit fixed point; 64-bit intermediates keep out-of-range
  // operands defined.
  int64_t xx = x, ss = s;
  bool negative = false;
  if (xx < 0) xx = -xx, negative = !negative;
  if (ss < 0) ss = -ss, negative = !negative;
  int64_t xl = xx & 0x7fff, xh = xx >> 15, sl = ss & 0x7fff, sh = ss >> 15;
  int64_t t = (xl * sl) / 32768;
  t = (t + xh * sl + xl * sh) / 32;
  t += (xh * sh) * 1024;
  if (negative) t = -t;
  return static_cast<int32_t>(static_cast<uint32_t>(t));
}

FILE* open_tfm(FontRecord* font) {
  std::snprintf(tfm_name, sizeof tfm_name, "%s.tfm", font->name);
  FILE* f = search_tfm(font, tfm_name);
  if (f) return f;
  // The places looked in: the font's own directory, or the TFM path's.
  bool has_area = font->area && font->area[0];
  std::string places = has_area ? "looked in " + shown_text(font->area) : searched_places(config.tfm_path);
  report(("Can't open font metric file " + shown_text(font->area) + shown_text(tfm_name) + " (" + places + ")")
             .c_str());
  // A font only an included figure names sets nothing of the page: it is
  // left out rather than given another font's widths.
  if (font->figure_size_text != nullptr) {
    report("The included figure's font is left out.");
    return nullptr;
  }
  report("I will use cmr10.tfm instead, so expect bad output.");
  // The stand-in is kolmo's own: it is looked for along the TFM path, not in
  // the directory that lacked the font's file.
  std::snprintf(tfm_name, sizeof tfm_name, "cmr10.tfm");
  f = search(config.tfm_path ? config.tfm_path : "", tfm_name, "rb");
  if (!f)
    fatal(("! I can't find cmr10.tfm; please reinstall me with proper paths (" + searched_places(config.tfm_path) +
           ")")
              .c_str());
  return f;
}

int32_t read_tfm(ByteSource& in, FontRecord* font, const char* file_name, const char** error) {
  in.pair();  // lf
  int32_t lh = in.pair(), bc = in.pair(), ec = in.pair(), nw = in.pair();
  in.skip(14);  // nh nd ni nl nk ne np
  if (in.ended) return *error = "unexpected eof", -1;
  if (ec > 255) return *error = "ec above 255", -1;
  if (nw > 256) return *error = "more than 256 widths", -1;

  uint32_t checksum = static_cast<uint32_t>(in.quad());
  if (checksum != 0 && font->checksum != 0 && checksum != font->checksum)
    reportf("Checksum mismatch in %s", shown_text(file_name).c_str());
  if (design_size_differs(in.quad(), font->design_size))
    reportf("Design size mismatch in %s", shown_text(file_name).c_str());
  in.skip(4 * static_cast<int64_t>(lh - 2));

  int16_t index_of[256];
  for (int16_t& i : index_of) i = 256;
  int32_t count = 0;
  for (int32_t c = bc; c <= ec; ++c) {
    int32_t width_index = in.byte();
    int32_t middle = in.pair();
    int32_t last = in.byte();
    if (in.ended) return *error = "unexpected eof", -1;
    if (width_index >= nw) return *error = "width index past the width table", -1;
    index_of[c] = static_cast<int16_t>(width_index);
    if (width_index != 0 || middle != 0 || last != 0) ++count;
  }
  int32_t widths[256];
  for (int32_t j = 0; j < nw; ++j) widths[j] = scale_fix_word(in.quad(), font->scaled_size);
  if (in.ended) return *error = "unexpected eof", -1;

  for (int32_t c = 0; c < 256; ++c) {
    if (index_of[c] == 256) continue;
    CharRecord& r = font->chars[c];
    r.tfm_width = widths[index_of[c]];
    r.pixel_width = width_to_pixels(r.tfm_width);
    r.flags = font->resident ? CHAR_PRESENT : 0;
  }
  font->state = FONT_LOADED;
  return count;
}

int32_t load_tfm(FontRecord* font) {
  FILE* file = open_tfm(font);
  if (file == nullptr) {
    font->state = FONT_LOADED;
    return 0;
  }
  char name[320];
  std::snprintf(name, sizeof name, "%s.tfm", font->name);
  ByteSource in;
  in.file = file;
  const char* error = nullptr;
  int32_t count = read_tfm(in, font, name, &error);
  std::fclose(file);
  // A refusal names the file read, which is cmr10.tfm when it stood in.
  if (count < 0) reportf("! Bad TFM file %s: %s", shown_text(tfm_name).c_str(), error);
  return count;
}
