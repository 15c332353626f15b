// kolmo-despecial: the copy of a DVI file that the render check converts.
//   kolmo-despecial IN OUT
// Every special is overwritten with spaces (a special of blanks does
// nothing), except paper sizes ("papersize=..."). Figures, literal
// PostScript, tpic and em: graphics, colours and backgrounds draw marks,
// move them or tint them, which the reference rasterizer does not model
// (a tinted glyph prints partly white on a one-bit device), so they are
// taken out; they are checked by their own tests. The file keeps its length
// and every pointer in it.
// Prints the first papersize special's page size in PostScript points as
// "W,H" (nothing when there is none), for Ghostscript's page and the
// reference's --paper. Exit code 0, or 2 when the file cannot be read or
// written or is not a DVI file up to its postamble.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
  fprintf(stderr, "kolmo-despecial: %s\n", why.c_str());
  exit(2);
}

struct Reader {
  std::vector<unsigned char>& bytes;
  size_t pos = 0;
  uint32_t take(int n) {
    if (pos + static_cast<size_t>(n) > bytes.size()) fail("the file ends inside a command");
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | bytes[pos++];
    return v;
  }
  void skip(size_t n) {
    if (n > bytes.size() - pos) fail("the file ends inside a command");
    pos += n;
  }
};

// Parameter bytes of the commands with fixed parameters (0 for the others).
size_t fixed_parameters(int c) {
  if (c >= 128 && c <= 131) return static_cast<size_t>(c - 127);  // set1..4
  if (c == 132 || c == 137) return 8;                              // rules
  if (c >= 133 && c <= 136) return static_cast<size_t>(c - 132);  // put1..4
  if (c == 139) return 44;                                         // bop
  if (c >= 143 && c <= 170) {                                      // moves
    static const int first[] = {143, 148, 153, 157, 162, 167};
    for (int f : first) {
      if (c >= f && c < f + 4) return static_cast<size_t>(c - f + 1);
    }
    return 0;  // w0, x0, y0, z0
  }
  if (c >= 235 && c <= 238) return static_cast<size_t>(c - 234);  // fnt1..4
  return 0;
}

// Points per unit of the units a paper size may be written in.
double points_per_unit(const std::string& unit) {
  static const struct {
    const char* name;
    double per_inch;
  } units[] = {{"pt", 72.27}, {"bp", 72.0},  {"in", 1.0},    {"cm", 2.54},      {"mm", 25.4},
               {"pc", 6.0225}, {"dd", 67.54}, {"cc", 5.6284}, {"sp", 4736286.72}};
  for (const auto& u : units) {
    if (unit == u.name) return 72.0 / u.per_inch;
  }
  fail("unknown unit in a papersize special: " + unit);
}

// "papersize=W,H" to "W,H" in PostScript points.
std::string paper_of(const std::string& text) {
  const char* p = text.c_str() + strlen("papersize");
  double size[2];
  for (double& s : size) {
    while (*p == '=' || *p == ' ' || *p == ',') p++;
    char* end = nullptr;
    s = strtod(p, &end);
    if (end == p) fail("no number in " + text);
    p = end;
    while (*p == ' ') p++;
    if (strncmp(p, "true", 4) == 0) p += 4;
    s *= points_per_unit(std::string(p, strnlen(p, 2)));
    p += strnlen(p, 2);
  }
  char out[64];
  snprintf(out, sizeof out, "%.4f,%.4f", size[0], size[1]);
  return out;
}

bool kept(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && static_cast<signed char>(text[i]) <= 32) i++;
  return text.compare(i, 9, "papersize") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: kolmo-despecial IN.dvi OUT.dvi");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) fail(std::string("cannot read ") + argv[1]);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Reader r{bytes};
  if (r.take(1) != 247) fail("not a DVI file");
  r.skip(13);
  r.skip(r.take(1));
  std::string paper;
  for (;;) {
    int c = static_cast<int>(r.take(1));
    if (c == 248) break;  // post: the rest holds no specials
    if (c >= 239 && c <= 242) {
      size_t length = r.take(c - 238);
      r.skip(length);
      std::string text(bytes.begin() + static_cast<long>(r.pos - length), bytes.begin() + static_cast<long>(r.pos));
      size_t lead = text.find_first_not_of(" ");
      if (paper.empty() && lead != std::string::npos && text.compare(lead, 9, "papersize") == 0)
        paper = paper_of(text.substr(lead));
      if (!kept(text)) memset(&bytes[r.pos - length], ' ', length);
    } else if (c >= 243 && c <= 246) {
      r.skip(static_cast<size_t>(c - 242) + 12);
      size_t names = r.take(1);
      names += r.take(1);
      r.skip(names);
    } else if (c == 247 || c > 248) {
      fail("unexpected command " + std::to_string(c));
    } else {
      r.skip(fixed_parameters(c));
    }
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail(std::string("cannot write ") + argv[2]);
  if (!paper.empty()) printf("%s\n", paper.c_str());
  return 0;
}
