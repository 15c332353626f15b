// kolmo-plant: plants one known fault in a PostScript page description so
// that tests can show the render check catches it.
//   kolmo-plant glyph IN OUT  the first absolute move (h v a) of the first
//                             page gets h + 1: the characters shown from
//                             there move one pixel right
//   kolmo-plant rule IN OUT   the first rule (h v w h v, or h v V) of the
//                             first page is dropped
// Exit code 0 when the fault was planted, 2 when there was nowhere to plant it.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Token {
  size_t at, length;
};

// Splits PostScript text into tokens, passing over comments and keeping
// literal and hexadecimal strings whole.
std::vector<Token> tokens_of(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '%') {
      while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      size_t start = i++;
      int depth = 1;
      while (i < s.size() && depth > 0) {
        if (s[i] == '\\') ++i;
        else if (s[i] == '(') ++depth;
        else if (s[i] == ')') --depth;
        ++i;
      }
      out.push_back({start, i - start});
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] != '<') {
      size_t start = i;
      while (i < s.size() && s[i] != '>') ++i;
      out.push_back({start, ++i - start});
    } else if (std::strchr("[]{}<>)", c)) {
      out.push_back({i++, 1});
    } else {
      size_t start = i;
      while (i < s.size() && s[i] == '/') ++i;  // a literal name keeps its slash
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) &&
             !std::strchr("()<>[]{}/%", s[i]))
        ++i;
      out.push_back({start, i - start});
    }
  }
  return out;
}

bool is_integer(const std::string& t) {
  size_t i = t[0] == '-' ? 1 : 0;
  if (i >= t.size()) return false;
  for (; i < t.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

// Index of the first token equal to word after the first bop, with count
// integer operands before it; -1 when there is none.
long find_operator(const std::string& s, const std::vector<Token>& t, const std::string& word,
                   int count) {
  size_t k = 0;
  while (k < t.size() && s.compare(t[k].at, t[k].length, "bop") != 0) ++k;
  for (++k; k < t.size(); ++k) {
    if (s.compare(t[k].at, t[k].length, "eop") == 0) return -1;
    if (s.compare(t[k].at, t[k].length, word) != 0 || k < size_t(count)) continue;
    bool ok = true;
    for (int j = 1; j <= count; ++j) ok = ok && is_integer(s.substr(t[k - j].at, t[k - j].length));
    if (ok) return long(k);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kolmo-plant glyph|rule IN.ps OUT.ps\n");
    return 2;
  }
  std::string mode = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kolmo-plant: cannot read %s\n", argv[2]);
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string s = buffer.str();
  std::vector<Token> t = tokens_of(s);
  if (mode == "glyph") {
    long k = find_operator(s, t, "a", 2);
    if (k < 0) {
      std::fprintf(stderr, "kolmo-plant: no absolute move on the first page\n");
      return 2;
    }
    const Token& h = t[size_t(k - 2)];
    long value = std::strtol(s.substr(h.at, h.length).c_str(), nullptr, 10);
    s.replace(h.at, h.length, std::to_string(value + 1));
  } else if (mode == "rule") {
    long k = find_operator(s, t, "v", 4);
    long kk = find_operator(s, t, "V", 2);
    if (k < 0 && kk < 0) {
      std::fprintf(stderr, "kolmo-plant: no rule on the first page\n");
      return 2;
    }
    bool full = k >= 0 && (kk < 0 || k < kk);
    const Token& op = t[size_t(full ? k : kk)];
    s.replace(op.at, op.length, full ? "pop pop pop pop" : "pop pop");
  } else {
    std::fprintf(stderr, "kolmo-plant: unknown fault %s\n", mode.c_str());
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << s;
  return out ? 0 : 2;
}
