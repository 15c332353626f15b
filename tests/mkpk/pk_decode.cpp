/*
 * Walks a PK file command by command and rebuilds the pixels of its characters. decode_pk checks
 * the preamble, passes opcodes below 240 to decode_char as flag bytes, and stops at the postamble.
 * decode_char reads one of three header layouts, then gives the raster bytes to a BitSource, read
 * either bit by bit or as runs through decode_runs and packed_number. Reads past the end return 0
 * and set a flag that stays set, so callers can read several fields and test once afterwards. On
 * failure the font may already hold earlier characters.
 */
#include "pk_decode.h"

namespace {

// Reads big-endian numbers from the file. It keeps a reference, so the vector must outlive it.
struct Reader {
    const std::vector<uint8_t>& data;
    size_t pos = 0;
    bool failed = false;

    uint32_t unsigned_n(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) {
            if (pos >= data.size()) {
                failed = true;
                return 0;
            }
            v = v << 8 | data[pos++];
        }
        return v;
    }
    // Spreads the sign bit of a short field: the byte 0x80 becomes 0xffffff80, which is -128. Four
    // bytes need only the cast, and the shift by 32 would be undefined.
    int32_t signed_n(int n)
    {
        uint32_t v = unsigned_n(n);
        if (n < 4 && (v >> (8 * n - 1)))
            v |= ~uint32_t(0) << (8 * n);
        return int32_t(v);
    }
};

// Raster bytes read as 4-bit or 1-bit units, most significant first.
struct BitSource {
    const uint8_t* p;
    size_t size;
    // Also tells decode_char how much of the packet was used.
    size_t bit = 0;
    bool overrun = false;

    unsigned bits(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; i++, bit++) {
            if (bit / 8 >= size) {
                overrun = true;
                return 0;
            }
            // Bit 0 of the raster is the top bit of the first byte, hence 7 - bit % 8.
            v = v << 1 | ((p[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    }
};

// A packed number as the PK format defines it; 14 and 15 are returned as
// -1 and -2 (the repeat-count markers).
long packed_number(BitSource& in, int dyn_f)
{
    unsigned i = in.bits(4);
    if (i == 0) {
        // Each nybble read up to the first non-zero one (that one too)
        // stands for one more digit after it.
        int digits = 0;
        unsigned j;
        // Past the end bits() returns 0 for good, so without the overrun test this loop would not
        // finish.
        do {
            j = in.bits(4);
            digits++;
        } while (j == 0 && !in.overrun);
        long v = j;
        for (int k = 0; k < digits; k++)
            v = v * 16 + in.bits(4);
        // Continues where two nybbles stop. With dyn_f 10 the nybbles 0, 1, 0 give v = 16, and 16
        // - 15 + 48 + 10 = 59, one more than the two-nybble maximum of 58.
        return v - 15 + (13 - dyn_f) * 16 + dyn_f;
    }
    if (int(i) <= dyn_f)
        return i;
    // Two nybbles. With dyn_f 10, 11 followed by 0 gives 11, and 13 followed by 15 gives 2 * 16 +
    // 15 + 11 = 58.
    if (i < 14)
        return (long(i) - dyn_f - 1) * 16 + in.bits(4) + dyn_f + 1;
    return i == 14 ? -1 : -2;
}

// black is the colour of the first run, and c.pixels must already hold w * h entries. With no
// pixels the loop is skipped, so the remainder by c.w never divides by zero.
bool decode_runs(BitSource& in, int dyn_f, bool black, DecodedChar& c, std::string& error)
{
    size_t total = size_t(c.w) * size_t(c.h);
    size_t filled = 0;        // pixels written, repeated rows included
    long repeat = 0;          // copies still owed to the current row
    bool repeat_set = false;
    while (filled < total) {
        long n = packed_number(in, dyn_f);
        if (n < 0) {
            if (repeat_set) {
                error = "second repeat count for one row";
                return false;
            }
            // Marker 15 means one copy and has no number after it; marker 14 is followed by the
            // count as a packed number.
            repeat = n == -2 ? 1 : packed_number(in, dyn_f);
            if (repeat < 0) {
                error = "repeat count inside a repeat count";
                return false;
            }
            repeat_set = true;
            // A repeat count is not a run, so the colour must not change.
            continue;
        }
        if (in.overrun) {
            error = "raster ends inside a run";
            return false;
        }
        for (long k = 0; k < n; k++) {
            if (filled >= total) {
                error = "run goes past the last row";
                return false;
            }
            c.pixels[filled++] = black;
            // Tested after each pixel because a run may cross rows. For "##..", "##..", "..##",
            // "..##" the white run of 4 fills the end of row one, the copy of row one is put in,
            // and the other two white pixels begin row three.
            if (filled % size_t(c.w) == 0 && repeat_set) {
                size_t row_start = filled - size_t(c.w);
                for (long r = 0; r < repeat; r++) {
                    if (filled + size_t(c.w) > total) {
                        error = "repeated rows go past the last row";
                        return false;
                    }
                    for (int32_t x = 0; x < c.w; x++)
                        c.pixels[filled++] = c.pixels[row_start + size_t(x)];
                }
                // The count belongs to this row alone; the next row may have its own.
                repeat_set = false;
            }
        }
        black = !black;
    }
    return true;
}

bool decode_char(Reader& r, uint8_t flag, int& code, DecodedChar& c, std::string& error)
{
    // The low three bits choose the header layout, bit 3 is the colour of the first run, and the
    // top four bits are dyn_f.
    int low = flag & 7;
    size_t end;
    if (low < 4) {
        c.form = 0;
        uint32_t pl = (flag & 3u) * 256 + r.unsigned_n(1);
        code = int(r.unsigned_n(1));
        // The length counts from just after the character code, so the end has to be worked out
        // before more is read.
        end = r.pos + pl;
        c.tfm_width = int32_t(r.unsigned_n(3));
        c.dx = int32_t(r.unsigned_n(1));
        c.w = int32_t(r.unsigned_n(1));
        c.h = int32_t(r.unsigned_n(1));
        c.hoff = r.signed_n(1);
        c.voff = r.signed_n(1);
    } else if (low < 7) {
        c.form = 1;
        // Here the low bits are 4 to 6, so the mask leaves 0 to 2 as the top part of the length.
        uint32_t pl = (flag & 3u) * 65536 + r.unsigned_n(2);
        code = int(r.unsigned_n(1));
        end = r.pos + pl;
        c.tfm_width = int32_t(r.unsigned_n(3));
        c.dx = int32_t(r.unsigned_n(2));
        c.w = int32_t(r.unsigned_n(2));
        c.h = int32_t(r.unsigned_n(2));
        c.hoff = r.signed_n(2);
        c.voff = r.signed_n(2);
    } else {
        c.form = 2;
        int32_t pl = r.signed_n(4);
        code = int(r.signed_n(4));
        end = r.pos + size_t(pl);
        c.tfm_width = r.signed_n(4);
        int32_t dx = r.signed_n(4);
        // The long form gives dx in 1/65536 pixel, while the shorter forms and DecodedChar use
        // whole pixels.
        if (dx % 65536 != 0) {
            error = "dx is not a whole number of pixels";
            return false;
        }
        c.dx = dx / 65536;
        c.dy = r.signed_n(4);
        c.w = r.signed_n(4);
        c.h = r.signed_n(4);
        c.hoff = r.signed_n(4);
        c.voff = r.signed_n(4);
    }
    // Must precede the allocation and the subtraction end - r.pos below. A negative length in the
    // long form puts end before r.pos and is caught here.
    if (r.failed || end > r.data.size() || end < r.pos || c.w < 0 || c.h < 0) {
        error = "packet of character " + std::to_string(code) + " is cut short or malformed";
        return false;
    }
    c.dyn_f = flag >> 4;
    c.pixels.assign(size_t(c.w) * size_t(c.h), 0);
    // Limited to this packet, so a raster that is too short cannot borrow bits from the next one.
    BitSource in{r.data.data() + r.pos, end - r.pos};
    if (c.dyn_f == 14) {
        // Rows are not padded to bytes: a glyph 17 wide and 2 high takes 34 bits, which fill 5
        // bytes.
        for (uint8_t& p : c.pixels)
            p = uint8_t(in.bits(1));
    } else if (c.dyn_f == 15 || !decode_runs(in, c.dyn_f, (flag & 8) != 0, c, error)) {
        if (c.dyn_f == 15)
            error = "dyn_f 15";
        error = "character " + std::to_string(code) + ": " + error;
        return false;
    }
    // The raster must fill the packet: no bytes left over, none missing.
    if (in.overrun || (in.bit + 7) / 8 != end - r.pos) {
        error = "character " + std::to_string(code) + ": raster does not match the packet length";
        return false;
    }
    // The raster was read through the BitSource, so the reader itself has not moved past it yet.
    r.pos = end;
    return true;
}

}  // namespace

bool decode_pk(const std::vector<uint8_t>& file, DecodedFont& font, std::string& error)
{
    Reader r{file};
    font = DecodedFont{};
    if (r.unsigned_n(1) != 247 || r.unsigned_n(1) != 89) {
        error = "no preamble";
        return false;
    }
    uint32_t k = r.unsigned_n(1);
    for (uint32_t i = 0; i < k; i++)
        font.comment += char(r.unsigned_n(1));
    font.design_size = r.signed_n(4);
    font.checksum = r.unsigned_n(4);
    font.hppp = r.signed_n(4);
    font.vppp = r.signed_n(4);
    for (;;) {
        uint8_t op = uint8_t(r.unsigned_n(1));
        // Also catches a preamble that was cut short, because the failed flag is never cleared.
        if (r.failed) {
            error = "no postamble";
            return false;
        }
        if (op < 240) {
            int code = 0;
            DecodedChar c;
            if (!decode_char(r, op, code, c, error))
                return false;
            if (font.chars.count(code)) {
                error = "character " + std::to_string(code) + " twice";
                return false;
            }
            font.chars[code] = c;
        } else if (op <= 243) {
            // Specials carry their length in one to four bytes: 240 has one, 243 has four. A
            // length that runs past the file makes the next read fail.
            uint32_t n = r.unsigned_n(op - 239);
            r.pos += n;
        } else if (op == 244) {
            // This command has a four-byte parameter, which must be consumed or it would be taken
            // for commands.
            r.unsigned_n(4);
        } else if (op == 245) {
            break;
        } else if (op != 246) {
            error = "unexpected command " + std::to_string(op);
            return false;
        }
    }
    while (r.pos < file.size())
        if (file[r.pos++] != 246) {
            error = "something other than no-ops after the postamble";
            return false;
        }
    if (file.size() % 4 != 0) {
        error = "file length is not a multiple of four";
        return false;
    }
    return true;
}
