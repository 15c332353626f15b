/*
 * Cuts encoding text into tokens on demand and fills a 256-entry table from the names between the
 * first "[" and the next "]". One position, moved on by next_token, serves both the header loop
 * and the name loop, so the second continues where the first stopped.
 */
#include "encoding.h"

namespace mkpk {

namespace {

bool is_delimiter(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0' || c == '[' ||
           c == ']' || c == '{' || c == '}' || c == '/' || c == '%' || c == '(' || c == ')' ||
           c == '<' || c == '>';
}

// Returns the next token: "[", "]", a name with its leading "/", or a bare
// word. Comments are skipped. An empty result means the end of the text.
std::string next_token(const std::string& text, size_t& pos)
{
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '%') {
            while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
                pos++;
        } else if (is_delimiter(c) && c != '[' && c != ']' && c != '/') {
            pos++;
        } else {
            break;
        }
    }
    if (pos >= text.size())
        return {};
    size_t start = pos;
    if (text[pos] == '[' || text[pos] == ']')
        return std::string(1, text[pos++]);
    // The slash is itself a delimiter, so it is stepped over before the scan; "/a/b" gives "/a"
    // and then "/b", and a slash with nothing after it gives just "/".
    if (text[pos] == '/')
        pos++;
    while (pos < text.size() && !is_delimiter(text[pos]))
        pos++;
    return text.substr(start, pos - start);
}

}  // namespace

bool parse_encoding(const std::string& text, EncodingVector& encoding, std::string& error)
{
    encoding = EncodingVector{};
    encoding.glyph.fill(".notdef");
    size_t pos = 0;
    std::string token;
    while (!(token = next_token(text, pos)).empty() && token != "[") {
        if (token[0] == '/' && encoding.name.empty())
            encoding.name = token.substr(1);
    }
    // The loop also ends on an empty token, which means the text ran out before a bracket.
    if (token != "[") {
        error = "no \"[\" starts the encoding vector";
        return false;
    }
    size_t count = 0;
    while (!(token = next_token(text, pos)).empty() && token != "]") {
        if (token[0] != '/' || token.size() < 2) {
            error = "\"" + token + "\" is not a glyph name";
            return false;
        }
        // Tested before the store, so a 257th name is refused instead of being written past the
        // array.
        if (count == 256) {
            error = "more than 256 names";
            return false;
        }
        encoding.glyph[count++] = token.substr(1);
    }
    if (token != "]") {
        error = "no \"]\" ends the encoding vector";
        return false;
    }
    return true;
}

}  // namespace mkpk
