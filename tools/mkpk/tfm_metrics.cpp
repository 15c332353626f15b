/*
 * Extracts checksum, design size and character widths from the bytes of a TFM file. parse_tfm
 * first checks that the table lengths in the header add up and fit the data, because word_at reads
 * without a bounds check. Only then does it follow each character's width index into the width
 * table.
 */
#include "tfm_metrics.h"

namespace mkpk {

namespace {

uint32_t word_at(const std::vector<uint8_t>& b, size_t word)
{
    size_t i = word * 4;
    return (uint32_t(b[i]) << 24) | (uint32_t(b[i + 1]) << 16) | (uint32_t(b[i + 2]) << 8) | b[i + 3];
}

}  // namespace

bool parse_tfm(const std::vector<uint8_t>& bytes, TfmMetrics& metrics, std::string& error)
{
    if (bytes.size() < 24) {
        error = "file too short for a TFM header";
        return false;
    }
    uint32_t half[12];
    for (int i = 0; i < 12; i++)
        half[i] = (uint32_t(bytes[2 * i]) << 8) | bytes[2 * i + 1];
    uint32_t lf = half[0], lh = half[1], bc = half[2], ec = half[3], nw = half[4];
    uint32_t sum = 6 + lh;
    for (int i = 2; i < 12; i++)
        sum += i < 4 ? 0 : half[i];
    // bc = ec + 1 is allowed and means no characters; the test also keeps the unsigned ec + 1 - bc
    // from wrapping.
    if (bc > ec + 1 || ec > 255) {
        error = "character range out of bounds";
        return false;
    }
    sum += ec + 1 - bc;
    if (lf != sum || size_t(lf) * 4 > bytes.size()) {
        error = "table lengths do not add up to the file length";
        return false;
    }
    // The checksum and design size are the first two header words, at words 6 and 7.
    if (lh < 2 || nw < 1) {
        error = "header or width table missing";
        return false;
    }
    metrics = TfmMetrics{};
    metrics.checksum = word_at(bytes, 6);
    metrics.design_size = int32_t(word_at(bytes, 7));
    if (metrics.design_size <= 0) {
        error = "design size is not positive";
        return false;
    }
    // Positions count in words: lh = 18, bc = 0, ec = 127 put the character table at 24 and the
    // widths at 152.
    size_t char_base = 6 + lh;
    size_t width_base = char_base + (ec + 1 - bc);
    for (uint32_t c = bc; c <= ec; c++) {
        uint32_t index = bytes[(char_base + c - bc) * 4];
        // Width index 0 marks a code without a character.
        if (index == 0)
            continue;
        if (index >= nw) {
            error = "width index out of range for character " + std::to_string(c);
            return false;
        }
        metrics.exists[c] = true;
        metrics.width[c] = int32_t(word_at(bytes, width_base + index));
    }
    return true;
}

}  // namespace mkpk
