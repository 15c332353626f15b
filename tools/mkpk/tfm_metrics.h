// The few numbers kolmo-mkpk needs from a TFM file: checksum, design size
// and the width of every character that exists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mkpk {

struct TfmMetrics {
    uint32_t checksum = 0;
    int32_t design_size = 0;              // fix_word, 2^-20 pt
    std::array<bool, 256> exists{};       // the character has a char_info
    std::array<int32_t, 256> width{};     // fix_word, fraction of the design size
};

// Parses the bytes of a TFM file. On failure returns false and sets error
// to a short reason; metrics is then unspecified.
bool parse_tfm(const std::vector<uint8_t>& bytes, TfmMetrics& metrics, std::string& error);

}  // namespace mkpk
