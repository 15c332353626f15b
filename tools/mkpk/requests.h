// Requests for fonts from outside: the positional font name and
// resolution, the lines of a missfont.log and the font-generation job file.
#pragma once

#include <string>
#include <vector>

namespace mkpk {

struct FontRequest {
    std::string name;
    int dpi = 0;
    std::string output;  // where the PK file goes; empty for the default
};

constexpr int max_dpi = 10000;

// A font name that is safe to use as part of a file name: letters, digits
// and "._+-", not starting with "." .
bool valid_font_name(const std::string& name);

// Parses a whole number in 1..max_dpi.
bool parse_dpi(const std::string& text, int& dpi);

// A missfont.log line holds a generator command whose arguments end with
// NAME DPI BASEDPI MAG [MODE] (the %n %d %b %m of the command template).
// The first such group in the line gives the request. Lines without one
// give false.
bool parse_missfont_line(const std::string& line, FontRequest& request);

// The job file: "mode=NAME[H]" or "mode=NAME[H V]" gives the resolution,
// "output=pk[TEMPLATE]" where the fonts go ("@Rr" becomes the resolution,
// "@f" the font name, "\" a "/"; without "@f" it names a directory), and
// each "{font=NAME; mag=M;}" line asks for NAME at round(H * M) dpi.
// Returns false with a reason when the file holds no usable request or
// breaks the format.
bool parse_job_file(const std::string& text, std::vector<FontRequest>& requests, std::string& error);

}  // namespace mkpk
