// The tokens of PostScript text as an interpreter's scanner splits it, for
// tests of code that may change only the white space between them (the line
// breaking of literal specials): comments are dropped, a string is one token
// with its bytes as written (parentheses nest, a backslash escapes the next
// byte), a name or number runs to white space or a delimiter. Also a maker
// of PostScript-like texts, rich in what the breaking must respect, from a
// stream of choices (random bytes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testkit {

inline bool ps_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
inline bool ps_line_end(char c) { return c == '\n' || c == '\r' || c == '\f'; }
inline bool ps_delimiter(char c) { return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr; }

inline std::vector<std::string> ps_tokens(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (ps_white(c)) {
      i++;
    } else if (c == '%') {
      while (i < n && !ps_line_end(text[i])) i++;
    } else if (c == '(') {
      const size_t start = i++;
      for (int depth = 1; i < n && depth > 0;) {
        const char d = text[i++];
        if (d == '\\')
          i += i < n ? 1 : 0;
        else if (d == '(')
          depth++;
        else if (d == ')')
          depth--;
      }
      out.push_back(text.substr(start, i - start));
    } else if (ps_delimiter(c) && c != '/') {
      out.push_back(std::string(1, c));
      i++;
    } else {
      const size_t start = i++;  // a leading "/" belongs to the name
      while (i < n && !ps_white(text[i]) && !ps_delimiter(text[i])) i++;
      out.push_back(text.substr(start, i - start));
    }
  }
  return out;
}

// Each byte picks one piece; long runs of words pass column 66 often.
inline std::string ps_text_from_choices(const uint8_t* data, size_t size) {
  static const char* const pieces[] = {
      " ",        " ",       " ",      "  ",       "(",        ")",         "\\",      "\\\\",
      "\\(",      "\\)",     "%",      "\n",       "\r",       "\t",        "moveto",  "12",
      "/name",    "<41 42>", "{",      "}",        "[",        "]",         "x",       "0 0 lineto",
      " % note ", "(a b)",   "((c d) e)", "(\\\\)", "newpath", "gsave 1 0 0 setrgbcolor", "%%", "\f",
  };
  constexpr size_t count = sizeof pieces / sizeof pieces[0];
  std::string text;
  for (size_t i = 0; i < size; i++) text += pieces[data[i] % count];
  return text;
}

}  // namespace testkit
