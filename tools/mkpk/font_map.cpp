/*
 * Reads font-map text line by line, cuts each line into words and quoted strings, and sorts the
 * files marked with "<" into encoding or outline by their suffix. A line that marks no outline
 * file leaves no entry, even when it names an encoding.
 */
#include "font_map.h"

#include <cctype>
#include <vector>

namespace mkpk {

namespace {

bool ends_with(const std::string& s, const char* tail)
{
    std::string t(tail);
    if (s.size() < t.size())
        return false;
    // Only s is folded to lower case, so tail must be given in lower case: "X.PFB" matches ".pfb".
    for (size_t i = 0; i < t.size(); i++)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i])
            return false;
    return true;
}

std::vector<std::string> split_map_line(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            i++;
        } else if (line[i] == '"') {
            // A quoted string is one token, spaces included. Without a closing quote it takes the
            // rest of the line, and end + 1 then lies past the size and stops the loop.
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                end = line.size();
            tokens.push_back(line.substr(i, end - i + 1));
            i = end + 1;
        } else {
            size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '"')
                i++;
            tokens.push_back(line.substr(start, i - start));
        }
    }
    return tokens;
}

}  // namespace

void parse_font_map(const std::string& text, std::map<std::string, MapEntry>& entries)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || std::string("%#*;").find(line[0]) != std::string::npos)
            continue;
        std::vector<std::string> tokens = split_map_line(line);
        if (tokens.empty())
            continue;
        MapEntry entry;
        bool file_next = false;
        for (size_t i = 1; i < tokens.size(); i++) {
            std::string t = tokens[i];
            if (t[0] == '"')
                continue;
            bool file = file_next || t[0] == '<';
            file_next = false;
            // "<<x.pfb" and "<[x.pfb" have skip 2 and leave "x.pfb". A token made only of these
            // marks has no name, so it passes the mark on to the next word.
            size_t skip = t.find_first_not_of("<[");
            if (skip == std::string::npos) {
                file_next = true;
                continue;
            }
            if (!file)
                continue;
            t = t.substr(skip);
            if (ends_with(t, ".enc"))
                entry.encoding_file = t;
            else if (ends_with(t, ".pfb") || ends_with(t, ".pfa") || ends_with(t, ".ttf") ||
                     ends_with(t, ".otf"))
                entry.outline_file = t;
        }
        if (!entry.outline_file.empty())
            entries.emplace(tokens[0], entry);
    }
}

}  // namespace mkpk
