/*
 * Reads font requests from text and checks them before they reach the caller. The small helpers
 * test number shapes and cut values out of lines; parse_dpi, parse_missfont_line and
 * parse_job_file build on them. In a job file the order of lines matters: the mode line sets the
 * resolution and the output line the path template for the requests below them. Each request then
 * gets its rounded resolution and, if a template is set, its expanded path.
 */
#include "requests.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace mkpk {

namespace {

// At most nine digits, so that strtol cannot overflow even a 32-bit long.
bool is_whole_number(const std::string& t)
{
    if (t.empty() || t.size() > 9)
        return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Takes "1.", ".5" and "12" but not "." alone; signs and exponents are refused.
bool is_decimal(const std::string& t)
{
    bool digit = false, point = false;
    for (char c : t) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The text between "key=" and the end of the item (";" or "}"), trimmed.
bool item_value(const std::string& line, const std::string& key, std::string& value)
{
    size_t at = line.find(key + "=");
    if (at == std::string::npos)
        return false;
    size_t start = at + key.size() + 1;
    // Without a ";" or "}" the value runs to the end of the line.
    size_t end = line.find_first_of(";}", start);
    value = trim(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    return true;
}

// "NAME[A]" or "NAME[A B]": the numbers in the brackets.
bool bracket_numbers(const std::string& value, std::vector<std::string>& numbers)
{
    size_t open = value.find('['), close = value.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::istringstream in(value.substr(open + 1, close - open - 1));
    std::string t;
    while (in >> t)
        numbers.push_back(t);
    return !numbers.empty();
}

// For cmr10 at 600 dpi, "dpi@Rr/@f.pk" becomes "dpi600/cmr10.pk", while "pk\@Rr", having no "@f",
// becomes "pk/600/cmr10.600pk".
std::string expand_output(const std::string& pattern, const FontRequest& request)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern.compare(i, 3, "@Rr") == 0) {
            out += std::to_string(request.dpi);
            // The loop's own i++ skips the third character of the mark.
            i += 2;
        } else if (pattern.compare(i, 2, "@f") == 0) {
            out += request.name;
            i += 1;
        } else {
            out += pattern[i] == '\\' ? '/' : pattern[i];
        }
    }
    if (pattern.find("@f") == std::string::npos) {
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += request.name + "." + std::to_string(request.dpi) + "pk";
    }
    return out;
}

}  // namespace

// With no slash allowed, a name stays a single path component, and the ban on a leading dot also
// rules out "..".
bool valid_font_name(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name[0] == '.')
        return false;
    // The cast matters because isalnum is undefined for negative char values.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '+' && c != '-')
            return false;
    return true;
}

// Leaves dpi unchanged on failure, which parse_missfont_line relies on.
bool parse_dpi(const std::string& text, int& dpi)
{
    if (!is_whole_number(text))
        return false;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < 1 || v > max_dpi)
        return false;
    dpi = int(v);
    return true;
}

bool parse_missfont_line(const std::string& line, FontRequest& request)
{
    std::istringstream in(line);
    std::vector<std::string> t;
    std::string word;
    while (in >> word)
        t.push_back(word);
    // Slides a window of four words along the line. In "gen cmr10 600 600 1.0" the window at "gen"
    // fails because "cmr10" is no number, and the next one matches. The third and fourth words are
    // only checked for their shape. parse_dpi comes last, so the request is not touched until the
    // other tests have passed.
    for (size_t i = 0; i + 3 < t.size(); i++) {
        if (valid_font_name(t[i]) && is_whole_number(t[i + 1]) && is_whole_number(t[i + 2]) &&
            is_decimal(t[i + 3]) && parse_dpi(t[i + 1], request.dpi)) {
            request.name = t[i];
            request.output.clear();
            return true;
        }
    }
    return false;
}

bool parse_job_file(const std::string& text, std::vector<FontRequest>& requests, std::string& error)
{
    std::istringstream in(text);
    std::string line, value, output;
    // Zero means that no mode line has been seen yet.
    long hres = 0;
    while (std::getline(in, line)) {
        // Tested before mode and output, so a line containing "font=" is taken as a request
        // whatever else it holds. Lines matching none of the three are skipped.
        if (line.find("font=") != std::string::npos) {
            std::string name, mag;
            if (!item_value(line, "font", name) || !item_value(line, "mag", mag) || !is_decimal(mag)) {
                error = "unreadable request \"" + trim(line) + "\"";
                return false;
            }
            if (!valid_font_name(name)) {
                error = "\"" + name + "\" is not a font name";
                return false;
            }
            if (hres <= 0) {
                error = "a request comes before the mode line";
                return false;
            }
            // Rounds to the nearest whole number: 600 * 1.095445 = 657.267 gives 657. The range is
            // checked while the value is still a double, since a huge magnification would not fit
            // an int.
            double dpi = std::floor(double(hres) * std::strtod(mag.c_str(), nullptr) + 0.5);
            if (dpi < 1 || dpi > max_dpi) {
                error = "the resolution of " + name + " is out of range";
                return false;
            }
            FontRequest request{name, int(dpi), {}};
            // The request needs its name and resolution first, because expand_output reads both.
            // An empty template leaves the path empty.
            request.output = output.empty() ? std::string() : expand_output(output, request);
            requests.push_back(request);
        } else if (item_value(line, "mode", value)) {
            std::vector<std::string> numbers;
            if (!bracket_numbers(value, numbers) || !is_whole_number(numbers[0])) {
                error = "unreadable mode line \"" + trim(line) + "\"";
                return false;
            }
            // Compared as text, so "600 0600" is refused too.
            if (numbers.size() > 1 && numbers[1] != numbers[0]) {
                error = "different horizontal and vertical resolutions are not supported";
                return false;
            }
            hres = std::strtol(numbers[0].c_str(), nullptr, 10);
            if (hres <= 0 || hres > max_dpi) {
                error = "resolution out of range in \"" + trim(line) + "\"";
                return false;
            }
        } else if (item_value(line, "output", value)) {
            size_t open = value.find('['), close = value.rfind(']');
            if (open == std::string::npos || close == std::string::npos || close < open) {
                error = "unreadable output line \"" + trim(line) + "\"";
                return false;
            }
            // The text before the bracket is ignored. The template holds until the next output
            // line replaces it.
            output = trim(value.substr(open + 1, close - open - 1));
        }
    }
    if (requests.empty()) {
        error = "no font requests";
        return false;
    }
    return true;
}

}  // namespace mkpk
