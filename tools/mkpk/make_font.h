// Building one PK font: TFM metrics, glyph lookup, rendering and trimming.
#pragma once

#include <string>
#include <vector>

#include "outline.h"
#include "pk_write.h"
#include "tfm_metrics.h"

namespace mkpk {

struct FontSource {
    std::string name;           // the TFM name, e.g. cmr10
    std::string tfm_file;
    std::string outline_file;
    std::string encoding_file;  // empty unless the layout is by_name
    Layout layout = Layout::builtin;
    bool hinting = false;
};

// A character of the TFM that did not come out as it should.
struct CharIssue {
    int code = 0;
    std::string label;   // the glyph looked for ("/Gamma", "U+00A1")
    std::string glyph;   // the name of the glyph found, if the font names it
    double advance = 0;  // the glyph's advance in pixels
    double tfm = 0;      // its TFM width in pixels
};

struct BuildReport {
    std::vector<CharIssue> missing;      // no glyph in the outline font
    std::vector<CharIssue> advance_off;  // advance and TFM width differ by more than a pixel
};

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, size_t limit, std::string& error);

// The escapement in whole pixels of a TFM width at the design size and
// resolution.
int32_t escapement_pixels(int32_t tfm_width, int32_t design_size, int dpi);

// Makes the PK font of `source` at `dpi`: every TFM character the outline
// font has, rendered and trimmed. With `render` false only the lookups and
// advances are checked (the glyphs are left without rasters).
bool build_pk_font(const FontSource& source, int dpi, PkFont& font, BuildReport& report,
                   std::string& error, bool render = true);

}  // namespace mkpk
