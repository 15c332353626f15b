// What a DVI file's characters spell, for the searchable-text checks: the
// words of each page, from the glyph tables' text of every character of a
// font whose encoding is known, broken where TeX moved right by more than a
// fifth of the font's size, moved down, or set a character that is no
// letter or digit. And the measure of how many of them a PDF's extracted
// text gives back.
#pragma once
#include <string>
#include <vector>

namespace searchtext {

struct Word {
  std::string text;   // UTF-8
  bool math = false;  // set (in part) in a math font: its order on the line is the PDF's own
  int line = 0;       // words of one baseline share it
};
using PageWords = std::vector<Word>;

// The words of each page of a DVI file; fonts' TFM files are read from
// tfm_dir. Fonts of unknown encoding spell nothing (they break words).
std::vector<PageWords> dvi_words(const std::string& dvi_path, const std::string& tfm_dir);
// The words of a text (letters and digits, every other character a break).
std::vector<std::string> text_words(const std::string& utf8);
// pdftotext's output cut into its pages (form feeds).
std::vector<std::string> text_pages(const std::string& text);

struct Recovery {
  long expected = 0;
  long found = 0;               // text words in order on their line
  long found_out_of_order = 0;  // text words the reader put elsewhere on the page
  long found_in_math = 0;       // words of lines with math
  std::vector<std::string> missed;  // a sample of the words not found
  double ratio() const {
    return expected ? static_cast<double>(found + found_out_of_order + found_in_math) / expected : 1.0;
  }
  double in_order() const { return expected ? static_cast<double>(found + found_in_math) / expected : 1.0; }
};
// The words of each line of a page in order (the longest common
// subsequence with the page's words not yet matched); the lines may come in
// any order, as a PDF reader orders columns and table cells its own way.
// Words a line misses may still be found elsewhere on the page (out of
// order). A line with math is a multiset of characters, taken from the
// characters of the page's words left over.
Recovery recovery(const std::vector<PageWords>& expected, const std::vector<std::string>& pages);

// The code points of a UTF-8 text, and back.
std::vector<char32_t> code_points(const std::string& utf8);
std::string utf8(char32_t cp);

}  // namespace searchtext
