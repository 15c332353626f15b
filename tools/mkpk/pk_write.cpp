/*
 * Turns glyph bitmaps into the bytes of a PK font. write_pk drives the work: for each glyph it has
 * pack_raster choose between bit map and run lengths, asks packet_form_for for a layout that holds
 * the result, and lets write_char_packet append both. The run-length path lists runs and repeat
 * counts once in plan_runs, then pack_runs prices that list for different dyn_f values before
 * coding it. No state is kept between calls. write_pk packs glyphs with the borders they come
 * with, so trim_glyph has to run before it.
 */
#include "pk_write.h"

#include <algorithm>
#include <cmath>

namespace mkpk {

namespace {

// A packet's flag byte reaches at most 14 * 16 + 15 = 239, so a reader can tell the commands from
// 245 up from the start of a character packet.
constexpr uint8_t pk_post = 245, pk_no_op = 246, pk_pre = 247, pk_id = 89;

// Big-endian, low `count` bytes only. Negative values cast to uint32_t keep their two's complement
// form: -3 in one byte comes out as 0xFD.
void put_bytes(std::vector<uint8_t>& out, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; i--)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Collects 4-bit values, high nybble first.
struct NybbleWriter {
    std::vector<uint8_t> bytes;
    // True while the last byte still has its low nybble free; an odd total leaves that nybble
    // zero.
    bool half = false;
    void put(unsigned nybble)
    {
        if (half)
            bytes.back() |= uint8_t(nybble);
        else
            bytes.push_back(uint8_t(nybble << 4));
        half = !half;
    }
};

// The runs of one glyph in reading order, over the rows that are not
// covered by a repeat count, and the repeat counts placed before runs.
struct RunPlan {
    bool black_first = false;
    std::vector<uint32_t> runs;
    std::vector<uint32_t> repeat_before;  // per run: extra copies of its row, 0 for none
};

bool row_is_uniform(const Glyph& g, int32_t row)
{
    const uint8_t* p = &g.pixels[size_t(row) * g.w];
    return std::all_of(p, p + g.w, [&](uint8_t v) { return v == p[0]; });
}

bool rows_equal(const Glyph& g, int32_t a, int32_t b)
{
    const uint8_t* pa = &g.pixels[size_t(a) * g.w];
    return std::equal(pa, pa + g.w, &g.pixels[size_t(b) * g.w]);
}

// A repeat count applies to the row in which the following run begins, so
// it is given only to rows with a colour change inside them (some run
// starts there); uniform rows are left to the long runs that cover them.
RunPlan plan_runs(const Glyph& g)
{
    RunPlan plan;
    // Needs at least one pixel, which pack_runs checks before calling. Colours are compared by
    // value below, so black has to be the same number throughout.
    plan.black_first = g.pixels[0] != 0;
    uint8_t colour = g.pixels[0];
    uint32_t length = 0;
    for (int32_t row = 0; row < g.h;) {
        uint32_t copies = 0;
        if (!row_is_uniform(g, row))
            while (row + 1 + int32_t(copies) < g.h && rows_equal(g, row, row + 1 + copies))
                copies++;
        bool repeat_pending = copies > 0;
        const uint8_t* p = &g.pixels[size_t(row) * g.w];
        for (int32_t x = 0; x < g.w; x++) {
            // The first pixel of the glyph starts a run without a colour change, so a repeat count
            // for row 0 can stand before run 0.
            bool starts_run = p[x] != colour || (row == 0 && x == 0);
            if (p[x] != colour) {
                plan.runs.push_back(length);
                colour = p[x];
                length = 0;
            }
            if (starts_run) {
                // The previous run is already pushed, so the size is the index of the new one. A
                // row that opens in the colour the row above ended with gets its count at its
                // first colour change.
                size_t index = plan.runs.size();  // the run now starting
                if (plan.repeat_before.size() <= index)
                    plan.repeat_before.resize(index + 1, 0);
                if (repeat_pending) {
                    plan.repeat_before[index] = copies;
                    repeat_pending = false;
                }
            }
            length++;
        }
        row += 1 + int32_t(copies);
    }
    // Closes the last run. Rows 010, 010, 000 give runs 1, 1, 4 and repeat_before 1, 0, 0: the
    // second row is only counted, and the last run crosses into the third.
    plan.runs.push_back(length);
    plan.repeat_before.resize(plan.runs.size(), 0);
    return plan;
}

// Largest number that fits in two nybbles: 3 * 16 + 10 = 58 for dyn_f 10. For dyn_f 13 it is 13,
// so no number takes two nybbles.
uint32_t two_nybble_limit(int dyn_f)
{
    return uint32_t(13 - dyn_f) * 16 + uint32_t(dyn_f);
}

int hex_digits(uint32_t v)
{
    int d = 1;
    while (v >>= 4)
        d++;
    return d;
}

// Nybbles taken by the packed number n (n >= 1).
int packed_size(uint32_t n, int dyn_f)
{
    if (n <= uint32_t(dyn_f))
        return 1;
    if (n <= two_nybble_limit(dyn_f))
        return 2;
    return 2 * hex_digits(n - two_nybble_limit(dyn_f) + 15) - 1;
}

void put_packed(NybbleWriter& out, uint32_t n, int dyn_f)
{
    if (n <= uint32_t(dyn_f)) {
        out.put(n);
    } else if (n <= two_nybble_limit(dyn_f)) {
        // The first nybble stays within dyn_f + 1 to 13, leaving 14 and 15 free to mark repeat
        // counts. With dyn_f 10, n = 58 gives m = 47 and the nybbles 13, 15.
        uint32_t m = n - uint32_t(dyn_f) - 1;
        out.put(m / 16 + uint32_t(dyn_f) + 1);
        out.put(m % 16);
    } else {
        // Adding 15 makes the smallest m 16, so there are at least two digits and one leading
        // zero; the zeros tell a reader how many digits follow. With dyn_f 10, n = 59 gives m = 16
        // and the nybbles 0, 1, 0.
        uint32_t m = n - two_nybble_limit(dyn_f) + 15;
        int digits = hex_digits(m);
        for (int i = 1; i < digits; i++)
            out.put(0);
        for (int i = digits - 1; i >= 0; i--)
            out.put((m >> (4 * i)) & 15);
    }
}

// Has to count the same nybbles that pack_runs writes, marks included, because the choice of dyn_f
// rests on it.
size_t plan_size(const RunPlan& plan, int dyn_f)
{
    size_t nybbles = 0;
    for (size_t i = 0; i < plan.runs.size(); i++) {
        uint32_t rep = plan.repeat_before[i];
        if (rep == 1)
            nybbles += 1;
        else if (rep > 1)
            nybbles += 1 + size_t(packed_size(rep, dyn_f));
        nybbles += size_t(packed_size(plan.runs[i], dyn_f));
    }
    return nybbles;
}

bool fits_signed(int32_t v, int bits)
{
    int32_t limit = int32_t(1) << (bits - 1);
    return v >= -limit && v < limit;
}

bool fits_unsigned(int32_t v, int bits)
{
    // From 31 bits on, a non-negative int32_t fits anyway, and the shift would overflow.
    return v >= 0 && (bits >= 31 || v < (int32_t(1) << bits));
}

}  // namespace

void trim_glyph(Glyph& g)
{
    // The bounds start inside out, so bottom stays -1 when no pixel is black.
    int32_t top = g.h, bottom = -1, left = g.w, right = -1;
    for (int32_t y = 0; y < g.h; y++)
        for (int32_t x = 0; x < g.w; x++)
            if (g.pixels[size_t(y) * g.w + x]) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (bottom < 0) {
        g.w = g.h = g.hoff = g.voff = 0;
        g.pixels.clear();
        return;
    }
    int32_t w = right - left + 1, h = bottom - top + 1;
    std::vector<uint8_t> trimmed(size_t(w) * h);
    for (int32_t y = 0; y < h; y++)
        std::copy_n(&g.pixels[size_t(y + top) * g.w + left], w, &trimmed[size_t(y) * w]);
    g.pixels = std::move(trimmed);
    // A pixel lands at h - hoff + x, so offset and column drop by the same amount: column 3 with
    // hoff 5 becomes column 0 with hoff 2, both at h - 2. The old w must stay in place until the
    // copy above is done, as it is the source stride.
    g.hoff -= left;
    g.voff -= top;
    g.w = w;
    g.h = h;
}

PackedRaster pack_bitmap(const Glyph& g)
{
    PackedRaster out;
    out.dyn_f = 14;
    size_t total = size_t(g.w) * size_t(g.h);
    // Rows follow each other without padding; only the last byte is filled up. A 3 x 3 glyph takes
    // 9 bits, hence 2 bytes.
    out.bytes.assign((total + 7) / 8, 0);
    for (size_t i = 0; i < total; i++)
        if (g.pixels[i])
            out.bytes[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}

bool pack_runs(const Glyph& g, int dyn_f, PackedRaster& out)
{
    if (g.w <= 0 || g.h <= 0)
        return false;
    RunPlan plan = plan_runs(g);
    if (dyn_f <= 0) {
        dyn_f = 1;
        size_t best = plan_size(plan, 1);
        for (int f = 2; f <= 13; f++) {
            size_t size = plan_size(plan, f);
            // On a tie the smaller dyn_f stays.
            if (size < best) {
                best = size;
                dyn_f = f;
            }
        }
    }
    NybbleWriter writer;
    for (size_t i = 0; i < plan.runs.size(); i++) {
        uint32_t rep = plan.repeat_before[i];
        if (rep == 1) {
            writer.put(15);
        } else if (rep > 1) {
            writer.put(14);
            put_packed(writer, rep, dyn_f);
        }
        put_packed(writer, plan.runs[i], dyn_f);
    }
    out.dyn_f = dyn_f;
    out.black_first = plan.black_first;
    out.bytes = std::move(writer.bytes);
    return true;
}

PackedRaster pack_raster(const Glyph& g, RasterForm form)
{
    PackedRaster runs;
    // A glyph without pixels ends up as an empty bit map even when runs are asked for.
    if (form == RasterForm::bitmap || !pack_runs(g, 0, runs))
        return pack_bitmap(g);
    if (form == RasterForm::runs)
        return runs;
    size_t bitmap_bytes = (size_t(g.w) * size_t(g.h) + 7) / 8;
    return runs.bytes.size() < bitmap_bytes ? runs : pack_bitmap(g);
}

PacketForm packet_form_for(const Glyph& g, size_t raster_bytes, PacketForm wanted)
{
    // A negative dx fails the unsigned tests and so leads to the long form.
    bool tfm_fits = fits_unsigned(g.tfm_width, 24);
    // The packet length has ten bits here, two of them in the flag byte, hence the limit of 1024.
    bool short_fits = tfm_fits && fits_unsigned(g.dx, 8) && fits_unsigned(g.w, 8) &&
                      fits_unsigned(g.h, 8) && fits_signed(g.hoff, 8) && fits_signed(g.voff, 8) &&
                      raster_bytes + 8 < 1024;
    // The top part of the length is added to 4 in the flag's low bits. It may reach 2 but not 3,
    // since 4 + 3 = 7 marks the long form.
    bool extended_fits = tfm_fits && fits_unsigned(g.dx, 16) && fits_unsigned(g.w, 16) &&
                         fits_unsigned(g.h, 16) && fits_signed(g.hoff, 16) &&
                         fits_signed(g.voff, 16) && raster_bytes + 13 < 3 * 65536;
    if (wanted == PacketForm::long_form)
        return PacketForm::long_form;
    if (wanted == PacketForm::extended_short)
        return extended_fits ? PacketForm::extended_short : PacketForm::long_form;
    if (short_fits)
        return PacketForm::short_form;
    return extended_fits ? PacketForm::extended_short : PacketForm::long_form;
}

void write_char_packet(std::vector<uint8_t>& out, const Glyph& g, const PackedRaster& raster,
                       PacketForm form)
{
    uint32_t flag = uint32_t(raster.dyn_f) << 4 | (raster.black_first ? 8u : 0u);
    uint32_t n = uint32_t(raster.bytes.size());
    if (form == PacketForm::short_form) {
        // The length counts what follows the character code: 3 bytes of width, 5 single bytes and
        // the raster. For 300 raster bytes it is 308, stored as 1 in the flag and 52 in the next
        // byte.
        uint32_t pl = n + 8;
        out.push_back(uint8_t(flag | (pl >> 8)));
        put_bytes(out, pl, 1);
        put_bytes(out, uint32_t(g.code), 1);
        put_bytes(out, uint32_t(g.tfm_width), 3);
        put_bytes(out, uint32_t(g.dx), 1);
        put_bytes(out, uint32_t(g.w), 1);
        put_bytes(out, uint32_t(g.h), 1);
        put_bytes(out, uint32_t(g.hoff), 1);
        put_bytes(out, uint32_t(g.voff), 1);
    } else if (form == PacketForm::extended_short) {
        uint32_t pl = n + 13;
        out.push_back(uint8_t(flag | 4 | (pl >> 16)));
        put_bytes(out, pl, 2);
        put_bytes(out, uint32_t(g.code), 1);
        put_bytes(out, uint32_t(g.tfm_width), 3);
        put_bytes(out, uint32_t(g.dx), 2);
        put_bytes(out, uint32_t(g.w), 2);
        put_bytes(out, uint32_t(g.h), 2);
        put_bytes(out, uint32_t(g.hoff), 2);
        put_bytes(out, uint32_t(g.voff), 2);
    } else {
        out.push_back(uint8_t(flag | 7));
        put_bytes(out, n + 28, 4);
        put_bytes(out, uint32_t(g.code), 4);
        put_bytes(out, uint32_t(g.tfm_width), 4);
        // The long form holds the escapement in 1/65536 pixel, followed by a vertical escapement
        // of zero.
        put_bytes(out, uint32_t(g.dx) << 16, 4);
        put_bytes(out, 0, 4);
        put_bytes(out, uint32_t(g.w), 4);
        put_bytes(out, uint32_t(g.h), 4);
        put_bytes(out, uint32_t(g.hoff), 4);
        put_bytes(out, uint32_t(g.voff), 4);
    }
    out.insert(out.end(), raster.bytes.begin(), raster.bytes.end());
}

std::vector<uint8_t> write_pk(const PkFont& font, const PackOptions& options)
{
    std::vector<uint8_t> out;
    out.push_back(pk_pre);
    out.push_back(pk_id);
    // The length goes into one byte, so a longer comment is cut.
    std::string comment = font.comment.substr(0, 255);
    out.push_back(uint8_t(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    put_bytes(out, uint32_t(font.design_size), 4);
    put_bytes(out, font.checksum, 4);
    // Pixels per point scaled by 65536, the same for both directions; 600 dpi gives 544093.
    uint32_t ppp = uint32_t(std::lround(font.dpi / 72.27 * 65536.0));
    put_bytes(out, ppp, 4);
    put_bytes(out, ppp, 4);
    for (const Glyph& g : font.glyphs) {
        PackedRaster raster = pack_raster(g, options.raster);
        write_char_packet(out, g, raster, packet_form_for(g, raster.bytes.size(), options.form));
    }
    out.push_back(pk_post);
    while (out.size() % 4 != 0)
        out.push_back(pk_no_op);
    return out;
}

}  // namespace mkpk
