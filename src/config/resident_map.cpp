// Resident-font map reader and lookup.
#include "config/resident_map.h"

#include <cstring>
#include <string>

#include "config/config.h"
#include "config/config_file.h"
#include "config/paths.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "platform/platform.h"

ResidentMap resident_map;

namespace {

const char* pooled(const std::string& s) { return pool_store(s.c_str()); }

}  // namespace

namespace {

// (2h + c) mod 73 for every h below 73 and byte c, looked up: the hash of
// every map entry is taken at every start.
struct ChainSteps {
  uint8_t of[2 * (resident_chains - 1) + 256];
  constexpr ChainSteps() : of() {
    for (int i = 0; i < 2 * (resident_chains - 1) + 256; i++) of[i] = static_cast<uint8_t>(i % resident_chains);
  }
};
constexpr ChainSteps chain_steps;

}  // namespace

int resident_hash(const char* name) {
  int h = 12;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; p++)
    h = chain_steps.of[2 * h + *p];
  return h;
}

ResidentFont* resident_lookup(const char* tex_name) {
  int h = resident_hash(tex_name);
  if (resident_map.pending[h]) resident_map.fill_chain(h);
  for (ResidentFont* e = resident_map.resident_table[h]; e != nullptr; e = e->next)
    if (strcmp(e->tex_name, tex_name) == 0) return e;
  return nullptr;
}

void resident_add(const char* tex_name, const char* ps_name, const char* special_code,
                  const char* download_files) {
  auto* e = static_cast<ResidentFont*>(allocate(sizeof(ResidentFont)));
  e->tex_name = tex_name;
  e->ps_name = ps_name != nullptr ? ps_name : tex_name;
  e->tfm_name = tex_name;
  e->special_code = special_code;
  e->download_files = download_files;
  e->map_file = resident_map.current_file;
  e->twin_of = nullptr;
  resident_link(e);
}

void resident_link(ResidentFont* entry) {
  int h = resident_hash(entry->tex_name);
  entry->next = resident_map.resident_table[h];
  resident_map.resident_table[h] = entry;
  if (resident_map.recording) resident_map.recorded.push_back(entry);
}

void resident_fill_pending() {
  for (int h = 0; h < resident_chains; h++)
    if (resident_map.pending[h]) resident_map.fill_chain(h);
}

void resident_reverse() {
  for (ResidentFont*& chain : resident_map.resident_table)
    chain = static_cast<ResidentFont*>(reverse_list(chain));
}

// The PostScript name goes into the output as code ("/name"): a delimiter
// would end the token and run the rest of the line (the line's blanks, all
// control characters among them, already separate the words).
bool is_postscript_name(const char* name, size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= ' ' || c >= 0x7f) return false;
    switch (c) {
      case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return false;
      default: break;
    }
  }
  return true;
}

namespace {

void report_bad_map_name(const std::string& name) {
  resident_map.lines_refused++;
  std::string shown = shown_text(name.substr(0, 100).c_str());
  report(("Font map line with " + shown + " ignored: not a PostScript name.").c_str());
}

}  // namespace

namespace {

// A word of a map line: where it stands in the line and its length.
struct MapWord {
  const char* text = nullptr;
  size_t length = 0;
  bool empty() const { return length == 0; }
  const char* pooled() const { return pool_store_bytes(text, length); }
};

}  // namespace

void read_font_map_line(const char* line) {
  unsigned char first = static_cast<unsigned char>(line[0]);
  if (first <= ' ' || first == '*' || first == '#' || first == ';' || first == '%') return;
  // The words are kept as places in the line and pooled once the line is
  // read (a map has thousands of lines, read at every start); the download
  // list keeps its room from line to line.
  static std::string downloads;
  downloads.clear();
  MapWord tex_name, ps_name, special, pending;
  bool have_special = false, have_pending = false;
  const char* p = line;
  for (;;) {
    while (is_blank(*p)) p++;
    if (*p == '\0') break;
    if (*p == '"') {
      const char* end = strchr(p + 1, '"');
      if (end == nullptr) end = p + strlen(p);
      special = {p + 1, static_cast<size_t>(end - (p + 1))};
      have_special = true;
      p = *end == '"' ? end + 1 : end;
      continue;
    }
    const char* end = p;
    while (*end != '\0' && !is_blank(*end)) end++;
    MapWord word{p, static_cast<size_t>(end - p)};
    if (*p == '<') {
      if (have_pending) downloads.append(pending.text, pending.length).push_back(' ');
      pending = {p + 1, word.length - 1};
      have_pending = true;
    } else if (tex_name.empty()) {
      tex_name = word;
    } else {
      ps_name = word;
    }
    p = end;
  }
  if (tex_name.empty()) return;
  if (!ps_name.empty() && !is_postscript_name(ps_name.text, ps_name.length)) {
    report_bad_map_name(std::string(ps_name.text, ps_name.length));
    return;
  }
  if (have_pending) downloads.append(pending.text, pending.length);
  // The list keeps whole names within its room; names that do not fit are dropped.
  if (downloads.size() > static_cast<size_t>(resident_download_room)) {
    size_t cut = downloads.rfind(' ', resident_download_room);
    downloads.resize(cut == std::string::npos ? 0 : cut);
  }
  resident_add(tex_name.pooled(), ps_name.empty() ? nullptr : ps_name.pooled(),
               have_special ? special.pooled() : nullptr, downloads.empty() ? nullptr : pooled(downloads));
}

// One line of a map as read_whole_line gives it: without its newline and
// the CR of a CR LF file.
static void read_map_text_line(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  read_font_map_line(line.c_str());
}

void read_font_map_stream(FILE* file) {
  // Maps of many thousand lines are read at every start: the file is read
  // in large pieces and cut at its newlines.
  static char piece[1 << 14];
  std::string line;
  size_t got;
  while ((got = fread(piece, 1, sizeof piece, file)) > 0) {
    const char* p = piece;
    const char* end = piece + got;
    while (const char* newline = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)))) {
      line.append(p, newline);
      read_map_text_line(line);
      line.clear();
      p = newline + 1;
    }
    line.append(p, end);
  }
  // A last line without a newline still counts.
  if (!line.empty()) read_map_text_line(line);
}

// Keeps the names of the map files read; the font generator reads them too.
void remember_map_file(const char* found) {
  std::string list = resident_map.files_read != nullptr ? resident_map.files_read : "";
  if (list.size() + strlen(found) + 1 >= static_cast<size_t>(pool_block_room)) return;
  if (!list.empty()) list += ';';
  resident_map.files_read = pool_store((list + found).c_str());
}

void remember_map_files(const std::vector<const char*>& found) {
  std::string list = resident_map.files_read != nullptr ? resident_map.files_read : "";
  bool added = false;
  for (const char* name : found) {
    if (list.size() + strlen(name) + 1 >= static_cast<size_t>(pool_block_room)) continue;
    if (!list.empty()) list += ';';
    list += name;
    added = true;
  }
  if (added) resident_map.files_read = pool_store(list.c_str());
}

bool read_font_map_along(const char* path, const char* name) {
  FILE* file = search(path, name, "r");
  if (file == nullptr) return false;
  remember_map_file(paths.found_name);
  resident_map.current_file = pool_store(paths.found_name);
  resident_map.last_read = resident_map.current_file;
  if (resident_map.recording) resident_map.last_read_state = open_file_state(file);
  read_font_map_stream(file);
  resident_map.current_file = nullptr;
  fclose(file);
  return true;
}

bool read_font_map(const char* name) {
  if (name == nullptr) name = config.map_file_name;
  if (name == nullptr || name[0] == '\0') return false;
  // Map files are looked for among the configuration files, then below
  // the fonts/map directories of the TeX trees.
  if (read_font_map_along(config.config_path, name)) return true;
  return config.map_path != nullptr && read_font_map_along(config.map_path, name);
}
