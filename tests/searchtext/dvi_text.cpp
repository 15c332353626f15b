/*
 * Reads a DVI file into the words its characters spell and scores how well a PDF's extracted text
 * gives them back. dvi_words runs the page opcodes, following the baseline, rightward motion and
 * current font, and leaves the words page by page. recovery pairs those pages by index with the
 * ones text_pages cuts, splitting the latter with text_words. Both sides break words by word_char,
 * so their words can be compared as plain strings.
 */
#include "dvi_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "fonts/glyph_names.h"
#include "fonts/glyph_tables.h"

namespace searchtext {
namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 0xD7 and 0xF7 are the multiplication and division signs amid the Latin letters. The ligatures
// U+FB00 to U+FB06 count as letters, so one left in extracted text does not split its word; the
// word merely compares unequal to one spelled "ffi".
bool word_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return (c >= 0x386 && c <= 0x3FF && c != 0x387) || (c >= 0x400 && c <= 0x4FF) ||
         (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0xFB00 && c <= 0xFB06);
}

// An encoding of -1 means the font's characters spell nothing. The size is in DVI units, like the
// motions it is compared with.
struct DviFont {
  int encoding = -1;
  bool math = false;
  int32_t size = 0;
};

// Holds a reference, so the vector must outlive the reader. Past the end it yields zeros and p
// stays put.
struct Reader {
  const std::vector<uint8_t>& b;
  size_t p = 0;
  int64_t unsigned_bytes(int n) {
    int64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | (p < b.size() ? b[p++] : 0);
    return v;
  }
  // Two's complement of n bytes: FF FE reads as 65534, which is at least 32768, so 65536 is taken
  // off to give -2.
  int64_t signed_bytes(int n) {
    int64_t v = unsigned_bytes(n);
    if (n < 4 && v >= (int64_t{1} << (8 * n - 1))) v -= int64_t{1} << (8 * n);
    if (n == 4 && v >= (int64_t{1} << 31)) v -= int64_t{1} << 32;
    return v;
  }
};

}  // namespace

// The lead byte alone sets the length of a sequence, so the input must be valid UTF-8. C3 A9 gives
// 3 << 6 | 0x29 = U+00E9.
std::vector<char32_t> code_points(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::vector<std::string> text_words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  for (char32_t c : code_points(text)) {
    if (word_char(c)) {
      w += utf8(c);
    } else if (!w.empty()) {
      words.push_back(w);
      w.clear();
    }
  }
  // A word that runs to the end of the text has no break after it to store it.
  if (!w.empty()) words.push_back(w);
  return words;
}

std::vector<std::string> text_pages(const std::string& text) {
  std::vector<std::string> pages(1);
  for (char c : text) {
    if (c == '\f') pages.emplace_back();
    else pages.back() += c;
  }
  // A form feed after the last page leaves one blank piece: "a\fb\f" splits in three and keeps
  // two. Blank pages further forward stay, so page indexes still match the DVI file's.
  if (pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
  return pages;
}

std::vector<PageWords> dvi_words(const std::string& dvi_path, const std::string& tfm_dir) {
  std::vector<uint8_t> bytes = read_file(dvi_path);
  Reader in{bytes};
  std::map<int64_t, DviFont> fonts;
  std::vector<PageWords> pages;
  // Points into the map, whose elements do not move when later fonts are added.
  DviFont* font = nullptr;
  Word word;
  double moved = 0;  // rightward motion since the last character, in DVI units
  int64_t v = 0, line_v = 0, word_v = 0;
  int line = 0;
  // hyphen_at_end: the last character was a hyphen right after a word. join_next: a line break
  // followed it. With "exam-" above "ple", the hyphen stores "exam", the move down sets join_next,
  // and "ple" is appended to make "example".
  bool hyphen_at_end = false, join_next = false;
  auto end_word = [&] {
    if (!word.text.empty() && !pages.empty()) {
      // A word broken with a hyphen at the end of a line is one word, as
      // pdftotext joins it.
      if (join_next && !pages.back().empty()) {
        // The joined word keeps the line number of its first half.
        pages.back().back().text += word.text;
        pages.back().back().math = pages.back().back().math || word.math;
      } else {
        pages.back().push_back(word);
      }
    }
    join_next = false;
    word = Word{};
  };
  auto set = [&](int64_t c) {
    // For a 10pt font (655360 units) the limit is 131072: a word space of 218453 ends the word, a
    // small kern does not. Character widths are not part of moved.
    if (font && font->size > 0 && moved > font->size / 5.0) end_word();
    moved = 0;
    // A word stays on one baseline: a sub- or superscript is a word of
    // its own, as a PDF reader sees it.
    if (!word.text.empty() && v != word_v) end_word();
    if (word.text.empty()) {
      // Measured from the baseline that began the line, so a subscript within one font size keeps
      // the line number. Numbers run on across pages; recovery compares them within one page.
      if (font && (v - line_v > font->size || line_v - v > font->size)) ++line, line_v = v;
      word.line = line;
      word_v = v;
    }
    const char* text = nullptr;
    if (font && font->encoding >= 0 && c >= 0 && c < 256) text = glyph_encodings[font->encoding].names[c].text;
    if (!text) return end_word();
    for (char32_t cp : code_points(text)) {
      if (!word_char(cp)) {
        // Must be taken before end_word empties the word. The second hyphen of "--" follows no
        // word, so it clears the flag and nothing is joined.
        bool ends_with_hyphen = cp == '-' && !word.text.empty();
        if (hyphen_at_end && !word.text.empty()) join_next = false;
        end_word();
        hyphen_at_end = ends_with_hyphen;
        continue;
      }
      // A letter after the hyphen on the same line: "well-known" stays two words.
      if (hyphen_at_end) join_next = false, hyphen_at_end = false;
      word.text += utf8(cp);
      word.math = word.math || font->math;
    }
  };
  auto move_right = [&](int64_t d) {
    if (d > 0) moved += static_cast<double>(d);
  };
  auto move_down = [&](int64_t d) {
    v += d;
    // Smaller shifts leave the hyphen state alone; set still splits the word there, because the
    // baseline differs.
    if (font && (d > font->size / 2 || -d > font->size / 2)) {
      end_word();
      // After end_word, which clears join_next.
      if (hyphen_at_end && d > 0) join_next = true;
      hyphen_at_end = false;
    }
  };
  int64_t w = 0, x = 0, y = 0, z = 0;
  std::vector<int64_t> stack;
  while (in.p < bytes.size()) {
    int op = bytes[in.p++];
    if (op < 128) {
      set(op);
    } else if (op <= 131) {
      set(in.unsigned_bytes(op - 127));
    } else if (op == 132 || op == 137) {
      // Skips the rule's height. Opcode 137 places a rule without moving, so its width does not
      // count.
      in.p += 4;
      int64_t width = in.signed_bytes(4);
      if (op == 132) move_right(width);
    } else if (op <= 136) {
      set(in.unsigned_bytes(op - 132));
    } else if (op == 139) {
      // Ten counts and a back pointer, four bytes each. Clearing the flags keeps a hyphen from
      // joining words across pages.
      in.p += 44;
      pages.emplace_back();
      word = Word{};
      w = x = y = z = v = line_v = 0;
      hyphen_at_end = join_next = false;
    } else if (op == 140) {
      // Stores the page's last word, which the next page start would discard.
      end_word();
    } else if (op == 141) {
      stack.insert(stack.end(), {v, w, x, y, z});
    } else if (op == 142) {
      if (stack.size() >= 5) {
        z = stack.back(), stack.pop_back();
        y = stack.back(), stack.pop_back();
        x = stack.back(), stack.pop_back();
        w = stack.back(), stack.pop_back();
        // Returning to the saved baseline goes through move_down, so a large jump ends the word
        // just as an explicit move does.
        int64_t dv = stack.back() - v;
        stack.pop_back();
        move_down(dv);
      }
    } else if (op <= 146) {
      move_right(in.signed_bytes(op - 142));
    } else if (op == 147) {
      move_right(w);
    } else if (op <= 151) {
      move_right(w = in.signed_bytes(op - 147));
    } else if (op == 152) {
      move_right(x);
    } else if (op <= 156) {
      move_right(x = in.signed_bytes(op - 152));
    } else if (op <= 160) {
      move_down(in.signed_bytes(op - 156));
    } else if (op == 161) {
      move_down(y);
    } else if (op <= 165) {
      move_down(y = in.signed_bytes(op - 161));
    } else if (op == 166) {
      move_down(z);
    } else if (op <= 170) {
      move_down(z = in.signed_bytes(op - 166));
    } else if (op <= 234) {
      font = &fonts[op - 171];
    } else if (op <= 238) {
      font = &fonts[in.unsigned_bytes(op - 234)];
    } else if (op <= 242) {
      in.p += static_cast<size_t>(in.unsigned_bytes(op - 238));
    } else if (op <= 246) {
      int64_t k = in.unsigned_bytes(op - 242);
      in.p += 4;
      int32_t size = static_cast<int32_t>(in.unsigned_bytes(4));
      in.p += 4;
      // Lengths of the directory and of the name; the directory is skipped and the name alone
      // finds the TFM file.
      size_t a = bytes[in.p], l = bytes[in.p + 1];
      in.p += 2;
      std::string name(bytes.begin() + static_cast<long>(in.p + a), bytes.begin() + static_cast<long>(in.p + a + l));
      in.p += a + l;
      DviFont f;
      f.size = size;
      std::vector<uint8_t> tfm = read_file(tfm_dir + "/" + name + ".tfm");
      char scheme[40];
      tfm_coding_scheme(tfm.data(), tfm.size(), scheme);
      f.encoding = glyph_encoding_for(scheme, name.c_str());
      if (f.encoding >= 0) {
        std::string id = glyph_encodings[f.encoding].id;
        f.math = id.rfind("lm-math", 0) == 0;
      }
      if (fonts.find(k) == fonts.end()) fonts[k] = f;
    } else if (op == 247) {
      // Version byte, numerator, denominator and magnification, then a comment with its length
      // byte. The units are not needed, as motions are compared only with font sizes.
      in.p += 13;
      in.p += bytes[in.p] + 1;
    } else if (op == 248) {
      break;
    }
  }
  return pages;
}

// Matches in three passes per page: lines in order, then strays, then math characters. taken stops
// an extracted word from being used twice. A page absent from the text has all its words missed.
Recovery recovery(const std::vector<PageWords>& expected, const std::vector<std::string>& pages) {
  Recovery r;
  auto miss = [&](size_t page, const Word& w) {
    if (r.missed.size() < 40) r.missed.push_back("p" + std::to_string(page + 1) + (w.math ? ":$" : ":") + w.text);
  };
  for (size_t p = 0; p < expected.size(); ++p) {
    const PageWords& page = expected[p];
    std::vector<std::string> got = p < pages.size() ? text_words(pages[p]) : std::vector<std::string>{};
    std::vector<bool> taken(got.size(), false);
    r.expected += static_cast<long>(page.size());
    std::vector<const Word*> math_lines, out_of_order;
    for (size_t first = 0; first < page.size();) {
      size_t last = first;
      bool math = false;
      // One math word makes the whole line a math line, its plain words included.
      for (; last < page.size() && page[last].line == page[first].line; ++last) math = math || page[last].math;
      if (math) {
        for (size_t i = first; i < last; ++i) math_lines.push_back(&page[i]);
        first = last;
        continue;
      }
      // The line's words in order: the longest common subsequence with the
      // page's words not yet matched.
      std::vector<size_t> free;
      for (size_t j = 0; j < got.size(); ++j)
        if (!taken[j]) free.push_back(j);
      const size_t n = last - first, m = free.size();
      auto word = [&](size_t i) -> const std::string& { return page[first + i].text; };
      // t[i][j] is the longest match between the line's words from i on and the free words from j
      // on. It is filled from the end, where the extra row and column are zero.
      std::vector<std::vector<uint32_t>> t(n + 1, std::vector<uint32_t>(m + 1, 0));
      for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
          t[i][j] = word(i) == got[free[j]] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
      // Line "a b c" against "b a c": t[0][1] and t[1][0] are both 2, and a tie gives up the
      // line's word, so "a" is set aside; "b" matches, the extracted "a" is passed over, "c"
      // matches.
      for (size_t i = 0, j = 0; i < n;) {
        if (j < m && word(i) == got[free[j]] && t[i][j] == t[i + 1][j + 1] + 1) {
          taken[free[j]] = true;
          ++r.found, ++i, ++j;
        } else if (j < m && t[i][j + 1] > t[i + 1][j]) {
          ++j;
        } else {
          // Held until all the page's lines are matched, lest it take a copy that a later line has
          // in order.
          out_of_order.push_back(&page[first + i]);
          ++i;
        }
      }
      first = last;
    }
    // Words the reader moved out of their line (a footnote mark it puts at
    // the end, smaller type it sets apart) are still there to be found.
    for (const Word* w : out_of_order) {
      bool found = false;
      for (size_t j = 0; j < got.size() && !found; ++j)
        if (!taken[j] && got[j] == w->text) taken[j] = found = true;
      if (found) ++r.found_out_of_order;
      else miss(p, *w);
    }
    // Lines with math, whose order and grouping into words are the PDF
    // reader's: their characters among those of the page's words left
    // over; a word is missed when one of its characters is short.
    std::map<char32_t, long> pool, need;
    for (size_t j = 0; j < got.size(); ++j)
      if (!taken[j])
        for (char32_t c : code_points(got[j])) ++pool[c];
    for (const Word* w : math_lines)
      for (char32_t c : code_points(w->text)) ++need[c];
    for (const Word* w : math_lines) {
      bool found = true;
      // need sums all the math lines, so a shortage hits every word with that character: three
      // words "x" with two left over are all missed.
      for (char32_t c : code_points(w->text)) found = found && pool[c] >= need[c];
      if (found) ++r.found_in_math;
      else miss(p, *w);
    }
  }
  return r;
}

}  // namespace searchtext
