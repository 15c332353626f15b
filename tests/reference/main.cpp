// kolmo-reference: an independent rasterizer of DVI pages for the render
// check. It reads the DVI file itself and writes one PBM per output page,
// sized like Ghostscript's page at the run's resolution, with the pixels a
// printer should blacken for kolmo's output of the same run (see README.md).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bitmap.h"
#include "dvi_bytes.h"
#include "dvi_file.h"
#include "fail.h"
#include "glyph_fonts.h"
#include "interpreter.h"

namespace {

// Turns a command line into numbered PBM files. The option parser fills one Options value, and
// main hands its parts to the DVI reader, the page selection and the drawing code. The order
// matters: the preamble sets the units that fonts are loaded with, and collecting the pages
// completes the font table that drawing then only reads. One bitmap and one list of drawn
// characters are reused from page to page. Bad input at any stage goes to fail, which the parsers
// rely on not to return.
struct Options {
  std::string dvi_name;
  std::string out_pattern = "page%d.pbm";
  int hres = 300, vres = 300;
  // Negative means not given; parse_options then derives the value from the final resolution of
  // that axis.
  int maxdrift_h = -1, maxdrift_v = -1;
  int32_t magnification = 0;
  int mag_mode = 0;  // 1: replace the file's, -1: multiply it
  int32_t offset_h = 0, offset_v = 0;
  bool reverse = false;
  int page_copies = 1, collated_copies = 1;
  Selection select;
  double paper_w = 612, paper_h = 792;  // big points
  FontPlaces places;
  bool verbose = false;
  bool missing_fonts = false;  // list the fonts without a dump and stop
  std::string chars_file;      // list the characters each page draws
};

const char* usage_text =
    "usage: kolmo-reference [options] file.dvi\n"
    "  -o PATTERN      output PBM names, %d = output page number from 1 (page%d.pbm)\n"
    "  -D n | -X n | -Y n   resolution (both | horizontal | vertical), default 300\n"
    "  -x n | -y n     replace | multiply the DVI magnification (times 1000)\n"
    "  -e n            maxdrift in pixels (default derived from the resolution)\n"
    "  -O h,v          page offset, TeX dimensions (e.g. 1in,-2.5mm)\n"
    "  -r              reverse page order     -b n  copies of each page\n"
    "  -C n            collated copies        -A / -B  odd / even pages only\n"
    "  -p n / -l n     first / last page (\\count0)  -n n  at most n pages\n"
    "  -pp LIST        page ranges, e.g. 1-3,7,10-\n"
    "  --dumps DIR     kolmo-mkpk raster dumps (DIR/<dpi>dpi/<name>.<dpi>dump or DIR/<name>.<dpi>dump);\n"
    "                  may be repeated, searched in order\n"
    "  --tfm DIR       TFM files for fonts without dumps (DIR/<name>.tfm)\n"
    "  --last-resort LIST  last-resort resolutions, ascending, e.g. 300,600\n"
    "  --paper W,H     page size in PostScript points (default 612,792, letter)\n"
    "  -v              list fonts and the pages written on standard error\n"
    "  --missing-fonts print NAME DPI of each font without a dump and stop\n"
    "  --chars FILE    list, per page of the first copy, the characters drawn from rasters:\n"
    "                  a line 'page COUNT0', then 'NAME SCALED_SIZE CODE...' per font\n";

// The whole text must be a number: strtol stops at the first character it cannot use, so "12a"
// leaves end on the "a" and fails. Empty text needs its own test, because there end already points
// at the terminating zero.
long parse_long(const std::string& text, const char* what) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') fail(std::string("bad number for ") + what + ": " + text);
  return v;
}

// A page side in PostScript points, fractions allowed.
double parse_points(const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // Written as !(v > 0) rather than v <= 0 so that a "nan", which strtod accepts, is refused as
  // well.
  if (text.empty() || *end != '\0' || !(v > 0)) fail("bad number for --paper: " + text);
  return v;
}

// A TeX dimension in scaled points, as kolmo reads -O: a decimal number with
// four exact fraction digits (a fifth rounds) and a two-letter unit.
int32_t parse_dimension(const char*& s) {
  // Takes the pointer by reference and leaves it just after the unit, so that parse_offsets can go
  // on from there to the second dimension.
  static const struct { const char* unit; long factor; } units[] = {
      {"cm", 1864680}, {"pt", 65536}, {"pc", 786432}, {"mm", 186468}, {"sp", 1},
      {"bp", 65782},   {"dd", 70124}, {"cc", 841489}, {"in", 4736286}};
  bool negative = *s == '-';
  if (negative) ++s;
  if (*s < '0' || *s > '9') fail("dimension without a number");
  long whole = 0, num = 0, den = 1;
  while (*s >= '0' && *s <= '9') {
    whole = whole * 10 + (*s++ - '0');
    // Tested at each digit, so whole is still small when it is next multiplied by ten, however
    // long the input is.
    if (whole > 100000000) fail("dimension too large");
  }
  if (*s == '.') {
    ++s;
    for (; *s >= '0' && *s <= '9'; ++s) {
      if (den <= 1000) {
        den *= 10;
        // The fraction is num/den, with den growing to 10000 over four digits. A fifth digit only
        // adds half a unit or nothing: .12345 gives 1234/10000, then 2469/20000. After that den
        // matches neither branch, so further digits are passed over.
        num = num * 10 + (*s - '0');
      } else if (den == 10000) {
        den = 20000;
        num = 2 * num + (*s >= '5' ? 1 : 0);
      }
    }
  }
  while (*s == ' ') ++s;
  for (const auto& u : units) {
    if (std::strncmp(s, u.unit, 2) == 0) {
      s += 2;
      // Whole multiples of the unit come first; the remainder of factor / den is added below,
      // rounded to nearest. For 2.5mm, num is 5 and den 10: 2 * 186468 + 5 * 18646 = 466166, then
      // (2 * 5 * 8 + 10) / 20 = 4, giving 466170.
      long e = whole * u.factor + num * (u.factor / den);
      if (e > 1073741824L) fail("dimension too large");
      long r = e + (2 * num * (u.factor % den) + den) / (2 * den);
      // The sign is applied after rounding, so a negative offset is the exact mirror of the
      // positive one. The limit of 2^30 above keeps the result within int32_t.
      return int32_t(negative ? -r : r);
    }
  }
  fail("dimension without a unit");
}

// Both dimensions are required: with only "1in" the second call finds the end of the text and
// fails for want of a number.
void parse_offsets(const std::string& text, int32_t& h, int32_t& v) {
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  h = parse_dimension(s);
  while (*s == ' ' || *s == ',') ++s;
  v = parse_dimension(s);
}

std::vector<int> parse_sizes(const std::string& text) {
  std::vector<int> sizes;
  size_t at = 0;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    // An empty item, as in "300,,600", fails in parse_long, while a comma at the very end is
    // accepted because the loop stops there.
    sizes.push_back(int(parse_long(text.substr(at, comma - at), "--last-resort")));
    at = comma + 1;
  }
  for (size_t i = 1; i < sizes.size(); ++i)
    if (sizes[i] <= sizes[i - 1]) fail("--last-resort sizes must be ascending");
  return sizes;
}

// Items separated by commas or blanks: n, a-b, a:b, a-, -b (negative when a
// number may begin), :b.
void parse_ranges(const std::string& text, Options& o) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ',' || text[i] == ' ')) ++i;
    if (i >= text.size()) break;
    size_t end = text.find_first_of(", ", i);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(i, end - i);
    i = end;
    size_t sep = item.find(':');
    // A colon is looked for first, so "-5:-2" runs from -5 to -2. Without one, the search for "-"
    // starts at the second character, which keeps a leading minus as a sign: "-5" is the single
    // page -5 and "-5-3" runs from -5 to 3.
    if (sep == std::string::npos) sep = item.find('-', 1);
    std::string lo = sep == std::string::npos ? item : item.substr(0, sep);
    std::string hi = sep == std::string::npos ? item : item.substr(sep + 1);
    // A missing bound becomes a billion either way, so "3-" is open upwards. For a single number
    // lo and hi are the same text.
    int32_t low = lo.empty() ? -1000000000 : int32_t(parse_long(lo, "-pp"));
    int32_t high = hi.empty() ? 1000000000 : int32_t(parse_long(hi, "-pp"));
    o.select.ranges.push_back({low, high});
  }
  o.select.ranges_given = true;
}

// The allowance grows more slowly at higher resolutions, in whole-number division: 300 gives 3,
// 600 gives 6, 1198 and 1199 both give 8, and 1200 gives 9.
int default_maxdrift(int r) {
  if (r < 600) return r / 100;
  if (r < 1199) return r / 200 + 3;
  return r / 400 + 6;
}

// Options are applied from left to right, so a later one overrides an earlier one: "-D 600 -X 300"
// ends with 300 across and 600 down. Of several file names the last is kept.
Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Returns the text attached after the first skip characters, or else consumes the next
    // argument by advancing i. Long options pass their full length, so their value is always the
    // next argument. "-D600" and "-D 600" are equivalent.
    auto value = [&](size_t skip) -> std::string {
      if (a.size() > skip) return a.substr(skip);
      if (i + 1 >= argc) fail("option " + a + " needs a value");
      return argv[++i];
    };
    if (a == "--dumps") o.places.dump_dirs.push_back(value(a.size()));
    else if (a == "--tfm") o.places.tfm_dir = value(a.size());
    else if (a == "--last-resort") o.places.last_resort_sizes = parse_sizes(value(a.size()));
    else if (a == "--paper") {
      std::string v = value(a.size());
      size_t comma = v.find(',');
      if (comma == std::string::npos) fail("--paper wants W,H");
      o.paper_w = parse_points(v.substr(0, comma));
      o.paper_h = parse_points(v.substr(comma + 1));
    } else if (a == "--chars") {
      o.chars_file = value(a.size());
    } else if (a == "--missing-fonts") {
      o.missing_fonts = true;
    } else if (a == "-h" || a == "--help") {
      std::fputs(usage_text, stdout);
      std::exit(0);
    } else if (a.rfind("-pp", 0) == 0) parse_ranges(value(3), o);
    else if (a.size() >= 2 && a[0] == '-') {
      switch (a[1]) {
        case 'o': o.out_pattern = value(2); break;
        case 'D': o.hres = o.vres = int(parse_long(value(2), "-D")); break;
        case 'X': o.hres = int(parse_long(value(2), "-X")); break;
        case 'Y': o.vres = int(parse_long(value(2), "-Y")); break;
        case 'x': o.magnification = int32_t(parse_long(value(2), "-x")); o.mag_mode = 1; break;
        case 'y': o.magnification = int32_t(parse_long(value(2), "-y")); o.mag_mode = -1; break;
        case 'e': o.maxdrift_h = o.maxdrift_v = int(parse_long(value(2), "-e")); break;
        case 'O': parse_offsets(value(2), o.offset_h, o.offset_v); break;
        case 'r': o.reverse = a.size() < 3 || a[2] != '0'; break;
        case 'b': o.page_copies = int(parse_long(value(2), "-b")); break;
        case 'C': o.collated_copies = int(parse_long(value(2), "-C")); break;
        case 'A': o.select.odd_only = true; break;
        case 'B': o.select.even_only = true; break;
        case 'p':
          o.select.first_page = int32_t(parse_long(value(2), "-p"));
          o.select.first_given = true;
          break;
        case 'l':
          o.select.last_page = int32_t(parse_long(value(2), "-l"));
          o.select.last_given = true;
          break;
        case 'n': o.select.max_pages = parse_long(value(2), "-n"); break;
        case 'v': o.verbose = true; break;
        default: fail("unknown option " + a + " (-h lists them)");
      }
    } else {
      o.dvi_name = a;
    }
  }
  if (o.dvi_name.empty()) {
    std::fputs(usage_text, stderr);
    std::exit(2);
  }
  if (o.hres < 10 || o.vres < 10 || o.hres > 10000 || o.vres > 10000) fail("resolution out of range");
  if (o.page_copies < 1 || o.collated_copies < 1) fail("copies must be 1 or more");
  if (o.out_pattern.find("%d") == std::string::npos) fail("-o pattern needs %d");
  // Done after the loop, so that -D, -X and -Y count wherever they stand on the command line. A
  // negative -e also ends up here and gets the default.
  if (o.maxdrift_h < 0) o.maxdrift_h = default_maxdrift(o.hres);
  if (o.maxdrift_v < 0) o.maxdrift_v = default_maxdrift(o.vres);
  return o;
}

// One page's entry of the --chars listing: each font's codes, ascending,
// fonts in name and size order (the same font under two DVI numbers is one).
void list_chars(FILE* out, int32_t count0,
                const std::vector<std::pair<const RefFont*, uint32_t>>& drawn) {
  std::map<std::pair<std::string, int32_t>, std::set<uint32_t>> by_font;
  // The set drops repeats and sorts the codes, so the order and number of times a page sets a
  // character do not show in the listing.
  for (const auto& d : drawn) by_font[{d.first->name, d.first->scaled_size}].insert(d.second);
  std::fprintf(out, "page %ld\n", long(count0));
  for (const auto& f : by_font) {
    std::fprintf(out, "%s %ld", f.first.first.c_str(), long(f.first.second));
    for (uint32_t c : f.second) std::fprintf(out, " %u", c);
    std::fputc('\n', out);
  }
}

// Replaces only the first "%d", and relies on parse_options having checked that there is one. The
// pattern is never used as a printf format, so other percent signs stay as they are.
std::string page_file(const std::string& pattern, long n) {
  std::string name = pattern;
  size_t at = name.find("%d");
  name.replace(at, 2, std::to_string(n));
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  DviBytes dvi;
  if (!dvi.load(o.dvi_name)) fail("cannot read " + o.dvi_name);
  Units units;
  read_preamble(dvi, o.hres, o.vres, o.mag_mode, o.magnification, units);
  FontTable fonts;
  // Fills the font table as well as the page list. It must run before any drawing, since draw_page
  // takes the table as const and cannot add to it.
  std::vector<PageInfo> pages = collect_pages(dvi, o.select, fonts, o.places, units);
  if (o.missing_fonts) {
    std::vector<std::string> seen;
    for (const RefFont* f : fonts.fonts) {
      std::string line = f->name + " " + std::to_string(f->dpi);
      // Two DVI fonts can share a name and resolution, so lines already printed are skipped; a
      // search through seen keeps the order of first definition.
      if (!f->from_dump && std::find(seen.begin(), seen.end(), line) == seen.end()) {
        seen.push_back(line);
        std::printf("%s\n", line.c_str());
      }
    }
    return 0;
  }
  if (o.reverse) std::reverse(pages.begin(), pages.end());
  if (o.verbose) {
    for (const RefFont* f : fonts.fonts)
      std::fprintf(stderr, "font %s dpi %d loaded %d from %s\n", f->name.c_str(), f->dpi,
                   f->loaded_dpi, f->source.empty() ? "(nothing)" : f->source.c_str());
  }
  PageSettings settings;
  settings.maxdrift_h = o.maxdrift_h;
  settings.maxdrift_v = o.maxdrift_v;
  settings.offset_h = o.offset_h;
  settings.offset_v = o.offset_v;
  // One inch is as many pixels as the resolution, which puts the DVI origin one inch in from the
  // left and top.
  settings.origin_x = o.hres;
  settings.origin_y = o.vres;
  // Adding 0.5 before the cut to int rounds to the nearest pixel: 612 points at 300 dpi are 2550
  // pixels, 792 are 3300.
  double w = o.paper_w * o.hres / 72.0 + 0.5, h = o.paper_h * o.vres / 72.0 + 0.5;
  // The negated test also refuses infinite or undefined sizes. With both sides at least 1 and the
  // product limited, each side fits an int.
  if (!(w >= 1 && h >= 1 && w * h <= 400e6)) fail("page of more than 400 million pixels");
  int width = int(w), height = int(h);
  long out = 0;
  Bitmap page;
  FILE* chars_out = nullptr;
  if (!o.chars_file.empty() && !(chars_out = std::fopen(o.chars_file.c_str(), "w")))
    fail("cannot write " + o.chars_file);
  std::vector<std::pair<const RefFont*, uint32_t>> drawn;
  if (chars_out) settings.chars_drawn = &drawn;
  for (int copy = 0; copy < o.collated_copies; ++copy) {
    for (const PageInfo& info : pages) {
      page.resize(width, height);
      // Pages may be reversed or drawn again for another copy, so each one seeks to its own start
      // instead of going on from the last eop.
      dvi.pos = info.start;
      // draw_page appends through the pointer in settings, so without this a page would also list
      // the characters of the pages before it.
      drawn.clear();
      draw_page(dvi, fonts, units, settings, page);
      if (chars_out && copy == 0) list_chars(chars_out, info.count0, drawn);
      for (int k = 0; k < o.page_copies; ++k) {
        // The number runs on through all copies: two pages with -b 2 and -C 2 give files 1 to 8,
        // where 1 and 2 are the same bitmap.
        std::string name = page_file(o.out_pattern, ++out);
        std::string err;
        if (!write_pbm(name, page, err)) fail(err);
        if (o.verbose) std::fprintf(stderr, "page %ld: \\count0 %ld -> %s\n", out, long(info.count0),
                                    name.c_str());
      }
    }
  }
  // The listing is buffered, so a write error such as a full disk may not appear until the file is
  // closed.
  if (chars_out && std::fclose(chars_out) != 0) fail("cannot write " + o.chars_file);
  for (RefFont* f : fonts.fonts) delete f;
  return 0;
}
