/*
 * Wraps FreeType for the PK builder: opens a scalable font, sets its size, maps character codes to
 * glyph indices and turns glyphs into rasters of one byte per pixel. open_outline must succeed
 * first, and set_pixel_size must come before render_glyph, because the size is state kept in the
 * face. The charmap is also face state, so find_glyph selects it again on each lookup that needs
 * one. OutlineFont owns the library and face handles and releases them in its destructor.
 */
#include "outline.h"

#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace mkpk {

namespace {

std::string ft_error_text(FT_Error code)
{
    const char* text = FT_Error_String(code);
    // FT_Error_String returns null when FreeType was built without its error texts.
    if (text)
        return text;
    return "FreeType error " + std::to_string(code);
}

}  // namespace

// Codes 0 to 9 map to A1 to AA, 10 to 32 to AD to C3, and 127 to C4; the rest stay as they are.
// Code 20 must be tested before its range, which would give B7 instead of 2219.
uint32_t bakoma_code_point(int code)
{
    if (code >= 0 && code <= 9)
        return uint32_t(0xA1 + code);
    if (code == 20)
        return 0x2219;
    if (code >= 10 && code <= 32)
        return uint32_t(0xA3 + code);
    if (code == 127)
        return 0xC4;
    return uint32_t(code);
}

bool open_outline(const std::string& path, OutlineFont& font, std::string& error)
{
    FT_Library library;
    FT_Error e = FT_Init_FreeType(&library);
    if (e) {
        error = "cannot start FreeType: " + ft_error_text(e);
        return false;
    }
    FT_Face face;
    e = FT_New_Face(library, path.c_str(), 0, &face);
    if (e) {
        FT_Done_FreeType(library);
        error = "cannot read outline font " + path + ": " + ft_error_text(e);
        return false;
    }
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        error = path + " is not an outline font";
        return false;
    }
    // Stored only once everything has succeeded; the failure paths above release the handles
    // themselves, so the destructor never sees a dead one. The font passed in must not hold
    // handles yet, as they would be overwritten.
    font.library = library;
    font.face = face;
    return true;
}

OutlineFont::~OutlineFont()
{
    // The face goes first, since closing the library also destroys the faces it still holds.
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
}

bool set_pixel_size(OutlineFont& font, double ppem, std::string& error)
{
    // At 72 dpi a point is a pixel, so the 26.6 size is pixels to the em.
    FT_F26Dot6 size = FT_F26Dot6(std::lround(ppem * 64.0));
    // One unit is 1/64 pixel: 83.02 becomes 5313, while a zero, negative or tiny size ends up
    // below 1.
    if (size < 1) {
        error = "pixel size too small";
        return false;
    }
    FT_Error e = FT_Set_Char_Size(font.face, 0, size, 72, 72);
    if (e) {
        error = "cannot set the size: " + ft_error_text(e);
        return false;
    }
    return true;
}

// Returns 0 when there is no glyph, with label set in either case so the caller can report what
// was sought. The code must lie within the encoding vector. A by_name layout without an encoding
// falls through to the built-in lookup.
unsigned find_glyph(const OutlineFont& font, Layout layout, const EncodingVector* encoding,
                    int code, std::string& label)
{
    FT_Face face = font.face;
    char text[32];
    if (layout == Layout::by_name && encoding) {
        const std::string& name = encoding->glyph[size_t(code)];
        label = "/" + name;
        if (name == ".notdef")
            return 0;
        return FT_Get_Name_Index(face, name.c_str());
    }
    if (layout == Layout::bakoma) {
        uint32_t cp = bakoma_code_point(code);
        std::snprintf(text, sizeof text, "U+%04X", unsigned(cp));
        label = text;
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
            return 0;
        return FT_Get_Char_Index(face, cp);
    }
    std::snprintf(text, sizeof text, "code %d", code);
    label = text;
    // The first of these charmaps the font has decides the result, even if it lacks the code;
    // later ones are then not tried.
    for (FT_Encoding enc : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_EXPERT, FT_ENCODING_ADOBE_STANDARD,
                            FT_ENCODING_ADOBE_LATIN_1})
        if (FT_Select_Charmap(face, enc) == 0)
            return FT_Get_Char_Index(face, FT_ULong(code));
    return 0;
}

std::string glyph_name(const OutlineFont& font, unsigned glyph_index)
{
    char name[128] = "";
    if (!FT_HAS_GLYPH_NAMES(font.face) || FT_Get_Glyph_Name(font.face, glyph_index, name, sizeof name) != 0)
        return {};
    return name;
}

bool render_glyph(const OutlineFont& font, unsigned glyph_index, bool render, Glyph& glyph,
                  double& advance, std::string& error)
{
    FT_Face face = font.face;
    // Embedded bitmaps are skipped so that the raster comes from the outline.
    FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO;
    if (!font.hinting)
        flags |= FT_LOAD_NO_HINTING;
    FT_Error e = FT_Load_Glyph(face, glyph_index, flags);
    if (!e && render)
        e = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
    if (e) {
        error = ft_error_text(e);
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    // This is the unhinted advance in 16.16 pixels, set by loading alone, so the check without
    // rendering gets it too.
    advance = double(slot->linearHoriAdvance) / 65536.0;
    if (!render) {
        glyph.w = glyph.h = glyph.hoff = glyph.voff = 0;
        glyph.pixels.clear();
        return true;
    }
    const FT_Bitmap& bm = slot->bitmap;
    // A negative pitch means the rows are stored bottom up, but the copy below reads from the top
    // down.
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.pitch < 0) {
        error = "FreeType gave no black-and-white raster";
        return false;
    }
    // At one byte per pixel this caps the copy at 256 MiB.
    if (size_t(bm.width) * size_t(bm.rows) > (size_t(1) << 28)) {
        error = "raster too large";
        return false;
    }
    glyph.w = int32_t(bm.width);
    glyph.h = int32_t(bm.rows);
    // The offset is counted from the raster's left edge to the origin, hence the sign: a
    // bitmap_left of 3 gives -3.
    glyph.hoff = -slot->bitmap_left;
    // The top row's upper edge is bitmap_top above the baseline; the row
    // just above the baseline is the reference row.
    glyph.voff = slot->bitmap_top - 1;
    glyph.pixels.assign(size_t(glyph.w) * size_t(glyph.h), 0);
    for (int32_t y = 0; y < glyph.h; y++) {
        // Rows are pitch bytes apart, which may include padding, so the step cannot be derived
        // from the width.
        const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        // The leftmost pixel is the high bit of its byte: x = 10 reads byte 1, shifted right by 5.
        for (int32_t x = 0; x < glyph.w; x++)
            glyph.pixels[size_t(y) * glyph.w + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    // A blank glyph such as a space may have just one zero dimension; both are made zero so that
    // size and pixels agree.
    if (glyph.w == 0 || glyph.h == 0) {
        glyph.w = glyph.h = 0;
        glyph.pixels.clear();
    }
    return true;
}

}  // namespace mkpk
