// Font-map lines that say which outline font and encoding make a TFM font:
//   NAME [PSNAME] ["... ReEncodeFont"] [<file.enc] [<file.pfb]
// ("<<" and "<[" are read like "<"; the file may also follow a lone "<").
#pragma once

#include <map>
#include <string>

namespace mkpk {

struct MapEntry {
    std::string outline_file;   // as written, usually a base name
    std::string encoding_file;  // empty when the font keeps its own encoding
};

// Adds the entries of a map file's text that name an outline font; an
// earlier entry for the same name wins.
void parse_font_map(const std::string& text, std::map<std::string, MapEntry>& entries);

}  // namespace mkpk
