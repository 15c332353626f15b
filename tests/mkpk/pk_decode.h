// A PK reader for the tests, written apart from kolmo-mkpk's writer and
// from kolmo's own PK loader: it turns a whole PK file back into pixels.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DecodedChar {
    int form = 0;          // 0 short, 1 extended short, 2 long
    int dyn_f = 0;         // 14 for a bit map
    int32_t tfm_width = 0;
    int32_t dx = 0;        // PK dx / 65536 (whole pixels)
    int32_t dy = 0;
    int32_t w = 0, h = 0, hoff = 0, voff = 0;
    std::vector<uint8_t> pixels;  // w * h, 1 = black
};

struct DecodedFont {
    std::string comment;
    int32_t design_size = 0;
    uint32_t checksum = 0;
    int32_t hppp = 0, vppp = 0;
    std::map<int, DecodedChar> chars;
};

// Returns false with a reason when the file breaks the format.
bool decode_pk(const std::vector<uint8_t>& file, DecodedFont& font, std::string& error);
