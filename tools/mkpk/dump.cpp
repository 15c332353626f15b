/*
 * Turns a PkFont into line-based text: a format line, a font line, then for each glyph its metrics
 * followed by its raster, and a closing "end" line.
 */
#include "dump.h"

namespace mkpk {

std::string format_dump(const std::string& name, const PkFont& font)
{
    std::string out = "kolmo-mkpk-dump 1\n";
    out += "font " + name + " dpi " + std::to_string(font.dpi) + " designsize " +
           std::to_string(font.design_size) + " checksum " + std::to_string(font.checksum) + "\n";
    for (const Glyph& g : font.glyphs) {
        out += "char " + std::to_string(g.code) + " w " + std::to_string(g.w) + " h " +
               std::to_string(g.h) + " hoff " + std::to_string(g.hoff) + " voff " +
               std::to_string(g.voff) + " dx " + std::to_string(g.dx) + " tfmwidth " +
               std::to_string(g.tfm_width) + "\n";
        for (int32_t y = 0; y < g.h; y++) {
            // Pixels lie row by row, g.w to a row without padding; at w 5, x 2 of row 3 is
            // pixels[17].
            for (int32_t x = 0; x < g.w; x++)
                out += g.pixels[size_t(y) * g.w + x] ? '1' : '0';
            out += '\n';
        }
    }
    out += "end\n";
    return out;
}

}  // namespace mkpk
