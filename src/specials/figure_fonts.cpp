// Fonts used inside included figures (see figure_fonts.h).
#include "specials/figure_fonts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/budget.h"
#include "base/messages.h"
#include "base/secure.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/paths.h"
#include "base/convert.h"
#include "fonts/charges.h"
#include "fonts/download.h"
#include "config/resident_map.h"
#include "fonts/records.h"
#include "output/headers.h"
#include "output/primitives.h"
#include "output/subsets.h"

// Reads the comment lines at the head of a figure, charges the fonts they name to the current page
// and later writes those fonts for the setup. scan_figure_fonts passes a font line to
// parse_font_comment, which finds or creates the record, registers it through add_figure_font and
// charges its characters through mark_figure_chars. emit_fstore then walks the table that these
// calls filled. fill_hex_table has to run before the first scan, since it empties that table and
// sets the digit values used for decoding.
FigureFontTables figure_font_tables;

namespace {

constexpr int line_room = 500;  // 499 characters and the terminator
const char hex_digits[] = "0123456789ABCDEFabcdef";

bool is_hex(char c) { return c != '\0' && strchr(hex_digits, c) != nullptr; }

// The next word of a comment line, cut off in place; null when none is left.
char* next_word(char** cursor) {
  char* p = *cursor;
  while (*p == ' ') p++;
  // The cursor stays put here, so a further call returns null again and parse_font_comment can ask
  // for four words without a check between them.
  if (*p == '\0') return nullptr;
  char* word = p;
  while (*p != '\0' && *p != ' ') p++;
  if (*p != '\0') *p++ = '\0';
  *cursor = p;
  return word;
}

void cut_line_end(char* text) {
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
}

// A size the figure writes goes into the setup as a PostScript number, so
// only a plain decimal number is taken; anything else counts as no size.
int32_t figure_size(const char* word) {
  // strtod alone would also take "inf", "0x10" or "1e3"; the character check shuts them out. It
  // lets "1.2.3" through, but strtod stops at the second point and the test of end below returns
  // 0.
  if (word == nullptr || word[0] == '\0' || strspn(word, "0123456789.+-") != strlen(word)) return 0;
  char* end = nullptr;
  double points = strtod(word, &end);
  if (end == word || *end != '\0') return 0;
  int32_t size = truncate_to_int32(points * figure_size_factor());
  return size > 0 ? size : 0;
}

// The font is needed by a figure on this page: loaded and charged like a
// font the page selects; current_font becomes it.
// A record the figure made is marked as a figure's font before it loads, so
// that a missing metric file leaves it out instead of standing in cmr10.
void register_font(FontRecord* f, const char* size_text, bool known) {
  bool first = !known || f->figure_size_text == nullptr;
  if (!known) f->figure_size_text = pool_store(size_text);
  charge_font(f);
  // The figure's own code uses the PostScript font: all of it is sent.
  if (f->resident != nullptr) send_font_whole(f->resident->ps_name);
  if (!first) return;
  if (known) f->figure_size_text = pool_store(size_text);
  add_figure_font(f);
}

// The area of a font word: its directory part, up to and including the last "/".
std::string font_word_area(const char* word) {
  const char* slash = strrchr(word, '/');
  return slash != nullptr ? std::string(word, static_cast<size_t>(slash + 1 - word)) : "";
}

FontRecord* figure_font(char* word, const char* size_text, int32_t scaled, int32_t design) {
  std::string area = font_word_area(word);
  // The area is a prefix of the word, so its length leads to the name: "fonts/cmr10" gives the
  // area "fonts/", length 6, and the name "cmr10".
  const char* name = word + area.size();
  FontRecord* f = find_font_record(name, area.c_str(), scaled, 0, size_text);
  if (f != nullptr) {
    register_font(f, size_text, true);
    return f;
  }
  // The word lies in the caller's line buffer, which the next line of the figure overwrites, so a
  // new record is given stored copies.
  const char* pool_area = pool_store(area.c_str());
  const char* pool_name = pool_store(name);
  f = create_font_record(pool_name, pool_area, 0, scaled, design);
  register_font(f, size_text, false);
  return f;
}

// A font name written as a PostScript string, escaped as the page strings
// are, so that no character of it can end the string.
void emit_name_string(const char* area, const char* name) {
  std::string s = "(";
  for (const char* part : {area, name}) {
    // Bytes are read as unsigned, since a negative char would print as a long octal number. The
    // percent sign is 37, octal 45, and becomes \045.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(part); *p != 0; p++) {
      char piece[8];
      if (*p < 32 || *p == '%' || *p >= 127) {
        snprintf(piece, sizeof piece, "\\%03o", *p);
      } else if (*p == '(' || *p == ')' || *p == '\\') {
        snprintf(piece, sizeof piece, "\\%c", *p);
      } else {
        piece[0] = static_cast<char>(*p);
        piece[1] = '\0';
      }
      s += piece;
    }
  }
  s += ")";
  emit_word(s.c_str());
  emit_word("cvn");
}

// True when the name can stand directly after a slash: at most 29 characters, none of them a
// listed delimiter or outside 32 to 126. Where char is signed, bytes above 127 are negative and
// fail the first comparison.
bool plain_name(const char* name) {
  if (strlen(name) >= 30) return false;
  for (const char* p = name; *p != '\0'; p++) {
    if (*p < 32 || *p > 126 || strchr("()<>[]{}%/", *p) != nullptr) return false;
  }
  return true;
}

void emit_font_name(const FontRecord* f) {
  if (f->area[0] == '\0' && plain_name(f->name)) {
    std::string word = std::string("/") + f->name;
    emit_word(word.c_str());
  } else {
    emit_name_string(f->area, f->name);
  }
}

// Writes one name, then a size and a key for each record whose mark is exactly 1, then the number
// of pairs. The records of a chain share name and area, so the first marked one can supply the
// name. With two of three records marked the count is 2; with none marked nothing is written.
void emit_entry(FontRecord* head) {
  FontRecord* first = head;
  while (first != nullptr && first->figure_marks != 1) first = first->figure_next;
  if (first == nullptr) return;
  emit_font_name(first);
  int32_t pairs = 0;
  for (FontRecord* f = head; f != nullptr; f = f->figure_next) {
    if (f->figure_marks != 1) continue;
    emit_word(f->figure_size_text);
    emit_font_key(f->section_font_number);
    pairs++;
  }
  emit_number(pairs);
  emit_word("fstore");
}

}  // namespace

// Both cases of a letter get the same value, 11 for B and b. Other characters keep 0, which is
// also the value of the digit 0, so the table cannot reveal a bad digit and mark_figure_chars has
// to test with is_hex first.
void fill_hex_table() {
  memset(figure_font_tables.hex_value, 0, sizeof figure_font_tables.hex_value);
  const char* upper = "0123456789ABCDEF";
  for (int i = 0; i < 16; i++) figure_font_tables.hex_value[static_cast<uint8_t>(upper[i])] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; i++) figure_font_tables.hex_value[static_cast<uint8_t>('a' + i)] = static_cast<uint8_t>(10 + i);
  figure_font_tables.figure_font_count = 0;
}

double figure_size_factor() {
  // Pixels per point divided by pixels per DVI unit, times the magnification in thousandths. With
  // hres 720, dvi_to_pixels 0.001 and magnification 2000 this is 720 / 0.072 * 2 = 20000.
  return settings.hres / (72.0 * dvi_units.dvi_to_pixels) * dvi_units.magnification / 1000.0;
}

int32_t parse_vm_usage(const char* text) {
  char* end = nullptr;
  long first = strtol(text, &end, 10);
  if (end == text) {
    report("Missing data in VMusage comment");
    return 0;
  }
  const char* rest = end;
  long second = strtol(rest, &end, 10);
  // The larger of one or two numbers counts: "100 250" gives 250 and "100" alone gives 100. A long
  // can be wider than 32 bits, hence the clamping before the cast.
  long larger = end != rest && second > first ? second : first;
  if (larger > INT32_MAX) larger = INT32_MAX;
  if (larger < INT32_MIN) larger = INT32_MIN;
  return static_cast<int32_t>(larger);
}

void add_figure_font(FontRecord* f) {
  FigureFontTables& t = figure_font_tables;
  // Every record costs 20, and a new name costs 40 more plus its length and that of the area:
  // "cmr10" without an area takes 65 the first time and 20 for another size.
  printer_memory.vm_left -= 20;
  for (int16_t i = 0; i < t.figure_font_count; i++) {
    FontRecord* head = t.figure_font_table[i];
    if (strcmp(head->name, f->name) == 0 && strcmp(head->area, f->area) == 0) {
      f->figure_next = head;
      t.figure_font_table[i] = f;
      return;
    }
  }
  if (t.figure_font_count >= figure_font_room) report("! Too many fonts in included psfiles");
  printer_memory.vm_left -= static_cast<int32_t>(strlen(f->name) + strlen(f->area)) + 40;
  f->figure_next = nullptr;
  t.figure_font_table[t.figure_font_count++] = f;
}

void mark_figure_chars(FontRecord* f, char* table) {
  cut_line_end(table);
  // The tests stop at the first failure, so a table of one character or none is not read past its
  // terminator.
  bool good = is_hex(table[0]) && is_hex(table[1]) && table[2] == ':';
  for (const char* p = table + (good ? 3 : 0); good && *p != '\0'; p++) good = is_hex(*p);
  if (!good) {
    fprintf(stderr, "%s\n", shown_text(table).c_str());
    report("Bad syntax in included font usage table");
    return;
  }
  const uint8_t* hex = figure_font_tables.hex_value;
  // The digits before the colon give the first character code; each digit after it covers four
  // codes, highest bit first. "41:A" starts at 65, and A is binary 1010, so 65 and 67 are charged.
  int32_t code = hex[static_cast<uint8_t>(table[0])] * 16 + hex[static_cast<uint8_t>(table[1])];
  for (const char* p = table + 3; *p != '\0'; p++) {
    int digit = hex[static_cast<uint8_t>(*p)];
    for (int bit = 8; bit != 0; bit >>= 1) {
      if (code > 255) return;
      if (digit & bit) {
        printer_memory.page_chars++;
        charge_char(&f->chars[code]);
      }
      code++;
    }
  }
}

void parse_font_comment(char* text) {
  cut_line_end(text);
  char* cursor = text;
  char* name = next_word(&cursor);
  if (name == nullptr) return;
  char* size_text = next_word(&cursor);
  char* design_text = next_word(&cursor);
  char* table = next_word(&cursor);
  // Checked before any record is made, so a refused font adds nothing to the tables.
  if (!secure_file_allowed(font_word_area(name).c_str())) return;
  int32_t scaled = figure_size(size_text);
  if (scaled == 0) {
    fprintf(stderr, "%s\n", shown_text(name).c_str());
    report("No scaled size for included font");
    return;
  }
  int32_t design = figure_size(design_text);
  if (design == 0) {
    fprintf(stderr, "%s\n", shown_text(name).c_str());
    report("No design size for included font");
    return;
  }
  FontRecord* f = figure_font(name, size_text, scaled, design);
  header_requests.finclude_pro_needed = true;
  // With this bit set the mark is not 1, so emit_entry passes over the record unless the mark is
  // later changed to exactly 1.
  f->figure_marks |= 4;
  // Only a bitmap or resident font has characters to download for it.
  if (f->state != FONT_LOADED) return;
  // A missing table is passed on as an empty one, which mark_figure_chars reports as bad syntax.
  char empty[1] = "";
  mark_figure_chars(f, table != nullptr ? table : empty);
}

void scan_figure_fonts(const char* name) {
  int64_t remembered = printer_memory.page_chars;
  FontRecord* saved_font = fonts.current_font;
  // A name secure mode refuses is reported when the figure is included.
  if (settings.secure && !secure_name_ok(name)) return;
  FILE*& file = figure_font_tables.scan_file;
  file = search_document(config.fig_path, name, "r");
  if (file == nullptr) return;
  char line[line_room];
  bool vm_seen = false;
  int64_t vm_total = 0;
  while (fgets(line, sizeof line, file) != nullptr) {
    if (line[0] != '%' || (line[1] != '!' && line[1] != '%' && line[1] != '*')) break;
    if (strncmp(line, "%*Font:", 7) == 0) {
      parse_font_comment(line + 7);
    } else if (strncmp(line, "%%VMusage", 9) == 0) {
      const char* colon = strchr(line + 9, ':');
      vm_total += parse_vm_usage(colon != nullptr ? colon + 1 : line + 9);
      vm_seen = true;
    }
  }
  if (vm_seen) {
    int64_t chars = remembered + vm_total;
    printer_memory.page_chars = chars > INT32_MAX ? INT32_MAX : chars < 0 ? 0 : chars;
  }
  fclose(file);
  file = nullptr;
  fonts.current_font = saved_font;
}

void emit_fstore() {
  for (int16_t i = 0; i < figure_font_tables.figure_font_count; i++)
    emit_entry(figure_font_tables.figure_font_table[i]);
}
