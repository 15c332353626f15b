// kolmo-sectioncheck OUT.ps CHARS [--expect-sections "N ..."]: checks that each
// section of kolmo's output downloads exactly the characters its pages set.
// CHARS is the reference's --chars listing of the same run (the characters
// each page draws, read from the DVI file by the reference); the PostScript
// side is read from the section's font definitions (the D and I of each
// font key). As the section's two-character keys do not name the fonts, a
// section matches when the characters of its keys, font by font, are the
// characters of its pages' fonts, font by font: the same collection of code
// sets. With --expect-sections, the sections must also hold these numbers
// of pages, in order. Exit 0 when every section matches, 1 when one does
// not, 2 when a file cannot be read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Codes = std::set<int>;

[[noreturn]] void cannot(const std::string& why) {
  std::fprintf(stderr, "kolmo-sectioncheck: %s\n", why.c_str());
  std::exit(2);
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  if (!in) cannot("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The reference's listing: per page, font ("name size") -> codes.
using PageChars = std::map<std::string, Codes>;

std::vector<PageChars> read_listing(const std::string& path) {
  std::vector<PageChars> pages;
  for (const std::string& l : read_lines(path)) {
    if (starts(l, "page ")) {
      pages.emplace_back();
      continue;
    }
    if (pages.empty()) cannot("listing without a page line: " + l);
    std::istringstream words(l);
    std::string name, size;
    words >> name >> size;
    Codes& codes = pages.back()[name + " " + size];
    for (int code; words >> code;) codes.insert(code);
  }
  return pages;
}

struct Section {
  std::string downloads;  // the text before the section's first page
  std::string trailer;    // the text after its section trailer mark
  int pages = 0;
};

// Sections between the section marks, or the whole file as one section
// whose fonts are defined in the prologue, after the header files.
std::vector<Section> read_sections(const std::string& path) {
  std::vector<std::string> lines = read_lines(path);
  bool marked = std::find(lines.begin(), lines.end(), "%KOLMOBeginSection") != lines.end();
  std::vector<Section> sections;
  bool inside = !marked, in_pages = false, in_header = false, in_trailer = false;
  if (!marked) sections.emplace_back();
  for (const std::string& l : lines) {
    if (l == "%%Trailer") break;
    if (starts(l, "%%BeginProcSet")) in_header = true;
    if (in_header) {
      in_header = !starts(l, "%%EndProcSet");
      continue;
    }
    if (marked && l == "%KOLMOBeginSection") {
      sections.emplace_back();
      inside = true;
      in_pages = in_trailer = false;
      continue;
    }
    if (marked && l == "%KOLMOEndSection") inside = false;
    if (!inside) continue;
    if (starts(l, "%%Page:") || starts(l, "%KOLMOSectionPage:")) {
      in_pages = true;
      ++sections.back().pages;
    }
    if (l == "%KOLMOSectionTrailer") in_trailer = true;
    if (!in_pages && !starts(l, "%")) sections.back().downloads += l + "\n";
    if (in_trailer && !starts(l, "%")) sections.back().trailer += l + "\n";
  }
  return sections;
}

// The codes each font key of a section's downloads defines: /Fx ... df or
// dfs, then per character a string (and, for the numbered form, its metrics)
// followed by "code D" or by "I" for the code after the previous one.
std::map<std::string, Codes> downloaded(const std::string& text, int section) {
  std::map<std::string, Codes> fonts;
  std::string key, font;
  long last_number = 0;
  int last_code = -5;
  size_t i = 0;
  auto fail = [&](const std::string& why) {
    cannot("section " + std::to_string(section) + ": " + why);
  };
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == '[' || c == ']') {
      ++i;
      continue;
    }
    if (c == '<') {  // a hexadecimal string: raster data
      size_t end = text.find('>', i);
      if (end == std::string::npos) fail("unterminated string");
      i = end + 1;
      continue;
    }
    if (c == '(') {  // a text string (the file name of @start)
      int depth = 0;
      for (; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '(') ++depth;
        else if (text[i] == ')' && --depth == 0) break;
      }
      ++i;
      continue;
    }
    if (c == '{') {  // a resident font's instructions, a paper's code
      int depth = 0;
      for (; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        else if (text[i] == '}' && --depth == 0) break;
      }
      if (i == text.size()) fail("unterminated procedure");
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
           std::string("[]<>{}()").find(text[end]) == std::string::npos)
      ++end;
    if (end == i) {  // a closing bracket without its opening one
      ++i;
      continue;
    }
    std::string token = text.substr(i, end - i);
    i = end;
    char* stop = nullptr;
    long number = std::strtol(token.c_str(), &stop, 10);
    if (!token.empty() && *stop == '\0') {
      last_number = number;
    } else if (token.size() == 3 && token[0] == '/') {
      key = token.substr(1);
    } else if (token == "df" || token == "dfs") {
      if (key.empty()) fail(token + " without a font key");
      if (fonts.count(key)) fail("font " + key + " defined twice");
      font = key;
      fonts[font];
      last_code = -5;
    } else if (token == "D" || token == "I") {
      if (font.empty()) fail(token + " outside a font definition");
      int code = token == "D" ? static_cast<int>(last_number) : last_code + 1;
      if (code < 0 || code > 255) fail("character code " + std::to_string(code));
      if (!fonts[font].insert(code).second) fail("code " + std::to_string(code) + " twice in " + font);
      last_code = code;
    } else if (token == "E") {
      font.clear();
    } else if (token == "rf") {
      fail("resident fonts are not checked here");
    }
  }
  return fonts;
}

// Where the word first stands as a token of its own, or npos.
size_t token_at(const std::string& text, const std::string& word) {
  auto blank = [&](size_t i) { return std::isspace(static_cast<unsigned char>(text[i])) != 0; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    if ((at == 0 || blank(at - 1)) && (at + word.size() == text.size() || blank(at + word.size())))
      return at;
  return std::string::npos;
}

std::string codes_text(const Codes& codes) {
  std::string t;
  for (int c : codes) {
    if (!t.empty()) t += ' ';
    t += std::to_string(c);
  }
  return "{" + t + "}";
}

// One section against the characters its pages set; prints its line and
// returns whether it matches.
bool check_section(const Section& s, int number, int first, const std::map<std::string, Codes>& wanted,
                   bool several) {
  bool good = true;
  std::map<std::string, Codes> got = downloaded(s.downloads, number);
  // In a file of several sections each opens with bos before its fonts and
  // closes with eos, which frees their memory on the printer.
  if (several) {
    size_t bos = token_at(s.downloads, "bos");
    size_t font = std::min({token_at(s.downloads, "df"), token_at(s.downloads, "dfs"),
                            token_at(s.downloads, "rf")});
    if (bos == std::string::npos || (font != std::string::npos && font < bos) ||
        token_at(s.trailer, "eos") == std::string::npos) {
      std::printf("section %d: not bracketed by bos and eos\n", number);
      good = false;
    }
  }
  std::vector<Codes> want_sets, got_sets;
  int chars = 0;
  for (const auto& w : wanted) want_sets.push_back(w.second), chars += static_cast<int>(w.second.size());
  for (const auto& g : got) got_sets.push_back(g.second);
  std::sort(want_sets.begin(), want_sets.end());
  std::sort(got_sets.begin(), got_sets.end());
  std::printf("section %d: pages %d to %d, %zu fonts, %d characters: ", number, first + 1,
              first + s.pages, wanted.size(), chars);
  if (want_sets == got_sets) {
    std::printf("downloads as set\n");
    return good;
  }
  std::printf("downloads differ\n");
  for (const auto& w : wanted)
    if (!std::binary_search(got_sets.begin(), got_sets.end(), w.second))
      std::printf("  set but not downloaded as one font: %s %s\n", w.first.c_str(),
                  codes_text(w.second).c_str());
  for (const auto& g : got)
    if (!std::binary_search(want_sets.begin(), want_sets.end(), g.second))
      std::printf("  downloaded but not set as one font: %s %s\n", g.first.c_str(),
                  codes_text(g.second).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--expect-sections")) {
    std::fputs("usage: kolmo-sectioncheck OUT.ps CHARS [--expect-sections \"N ...\"]\n", stderr);
    return 2;
  }
  std::vector<int> expected_layout;
  if (argc == 5) {
    std::istringstream words(argv[4]);
    for (int n; words >> n;) expected_layout.push_back(n);
  }
  std::vector<Section> sections = read_sections(argv[1]);
  std::vector<PageChars> pages = read_listing(argv[2]);
  int total = 0;
  for (const Section& s : sections) total += s.pages;
  if (total != static_cast<int>(pages.size()))
    cannot("the output has " + std::to_string(total) + " pages, the listing " +
           std::to_string(pages.size()));

  bool bad = false;
  int first = 0;
  for (size_t k = 0; k < sections.size(); ++k) {
    std::map<std::string, Codes> wanted;
    for (int p = first; p < first + sections[k].pages; ++p)
      for (const auto& [font, codes] : pages[static_cast<size_t>(p)])
        wanted[font].insert(codes.begin(), codes.end());
    if (!check_section(sections[k], static_cast<int>(k) + 1, first, wanted, sections.size() > 1))
      bad = true;
    first += sections[k].pages;
  }
  std::vector<int> layout;
  for (const Section& s : sections) layout.push_back(s.pages);
  if (argc == 5 && layout != expected_layout) {
    std::string text;
    for (int n : layout) text += " " + std::to_string(n);
    std::printf("pages per section:%s, not %s\n", text.c_str(), argv[4]);
    bad = true;
  }
  return bad ? 1 : 0;
}
