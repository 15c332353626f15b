// Encoding vectors (.enc files): a PostScript array of 256 glyph names,
// "/Name [ /a /b ... ] def", with "%" comments.
#pragma once

#include <array>
#include <string>

namespace mkpk {

struct EncodingVector {
    std::string name;                   // the vector's own name, without "/"
    std::array<std::string, 256> glyph; // ".notdef" where the vector has none
};

// Parses the text of an encoding file. Fewer than 256 names leave the rest
// ".notdef"; more than 256 names, or no "[ ... ]", is an error.
bool parse_encoding(const std::string& text, EncodingVector& encoding, std::string& error);

}  // namespace mkpk
