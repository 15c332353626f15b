// Packing characters into a PK file: the bit-map and run-length raster
// forms (with row repeat counts) and the short, extended-short and long
// character packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkpk {

// One character as it goes into the PK file. The pixel at column x, row y
// (from the top left) lands on device pixel (h - hoff + x, v - voff + y),
// where (h, v) is the reference point.
struct Glyph {
    int code = 0;
    int32_t tfm_width = 0;  // fix_word, fraction of the design size
    int32_t dx = 0;         // escapement in whole pixels
    int32_t w = 0, h = 0;
    int32_t hoff = 0, voff = 0;
    std::vector<uint8_t> pixels;  // w * h bytes, row by row, 1 = black
};

enum class PacketForm { automatic, short_form, extended_short, long_form };
enum class RasterForm { automatic, bitmap, runs };

struct PackOptions {
    PacketForm form = PacketForm::automatic;  // the smallest form the glyph needs at least
    RasterForm raster = RasterForm::automatic;
};

struct PkFont {
    int32_t design_size = 0;  // fix_word
    uint32_t checksum = 0;
    int dpi = 0;
    std::string comment;      // at most 255 bytes are written
    std::vector<Glyph> glyphs;
};

// The raster bytes of one character and the flag bits that describe them.
struct PackedRaster {
    int dyn_f = 14;          // 14: bit map
    bool black_first = false;
    std::vector<uint8_t> bytes;
};

// Removes blank rows and columns from the edges, keeping every black pixel
// where it lands; a blank glyph becomes 0 x 0 with zero offsets.
void trim_glyph(Glyph& glyph);

PackedRaster pack_bitmap(const Glyph& glyph);
// Run-length form with the given dyn_f (1..13), or the best one when dyn_f
// is 0. A glyph without pixels has no run-length form: returns false.
bool pack_runs(const Glyph& glyph, int dyn_f, PackedRaster& out);
// The smaller of the two forms, or the one the options ask for.
PackedRaster pack_raster(const Glyph& glyph, RasterForm form);

// The packet form that holds the glyph: at least `wanted`, larger when its
// numbers need it.
PacketForm packet_form_for(const Glyph& glyph, size_t raster_bytes, PacketForm wanted);

// Appends one character packet.
void write_char_packet(std::vector<uint8_t>& out, const Glyph& glyph, const PackedRaster& raster,
                       PacketForm form);

// The whole PK file: preamble, packets in the order given, postamble padded
// with no-ops to a multiple of four bytes. Escapements must lie within
// +-32767 pixels (checked by the caller).
std::vector<uint8_t> write_pk(const PkFont& font, const PackOptions& options);

}  // namespace mkpk
