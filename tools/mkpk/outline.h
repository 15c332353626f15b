// Outline fonts through FreeType: opening, finding the glyph of a TFM
// character code, and rendering it in monochrome.
#pragma once

#include <cstdint>
#include <string>

#include "encoding.h"
#include "pk_write.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace mkpk {

// How TFM character codes find their glyphs.
enum class Layout {
    by_name,  // through an encoding vector's glyph names
    bakoma,   // BaKoMa TrueType fonts: by code, with the code points of bakoma_code_point
    builtin,  // the font's own encoding (a Type 1 font's built-in vector)
};

struct OutlineFont {
    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
    bool hinting = false;

    OutlineFont() = default;
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;
    ~OutlineFont();
};

// The BaKoMa TrueType fonts keep the characters of codes 0 to 32 and 127
// away from the control and space code points of their Unicode cmap:
// codes 0-9 sit at U+00A1 to U+00AA, codes 10-32 at code + 0xA3 (U+00AD to
// U+00C3, stepping over U+00AB and U+00AC), except code 20, whose U+00B7
// the fonts carry as U+2219 (the Windows symbol mapping of that byte), and
// code 127 sits at U+00C4. Every other code is its own code point. (The
// U+0020 and U+00A0 spaces of the fonts belong to no TFM character.)
uint32_t bakoma_code_point(int code);

bool open_outline(const std::string& path, OutlineFont& font, std::string& error);

// Sets the size: `ppem` pixels to the em (the design size at the resolution).
bool set_pixel_size(OutlineFont& font, double ppem, std::string& error);

// The glyph index of a character code, 0 when the font has none. `label`
// names what was looked for, for messages: "/Gamma" or "U+00A1".
unsigned find_glyph(const OutlineFont& font, Layout layout, const EncodingVector* encoding,
                    int code, std::string& label);

// The glyph's own name in the font, empty when it has none.
std::string glyph_name(const OutlineFont& font, unsigned glyph_index);

// Renders a glyph at the current size into glyph.w/h/hoff/voff/pixels
// (untrimmed) and gives its advance in pixels. With `render` false the
// glyph is only loaded for its advance and left empty.
bool render_glyph(const OutlineFont& font, unsigned glyph_index, bool render, Glyph& glyph,
                  double& advance, std::string& error);

}  // namespace mkpk
