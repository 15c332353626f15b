// The cache of the installation's merged font maps.
//
// The file: the line "kolmo font maps 1 <bytes>", then the head, <bytes>
// long: fields that each begin with a letter and end with a NUL byte:
//   N P H T  the inputs: map file name, map path, home directory, each tree;
//   S        "<state> <name>": a file or directory and its state then;
//   E        the map configuration that enabled the maps (none: every map);
//   R        the full name of a map read, in reading order;
//   M        a map the configuration names that was not found.
// Then the blocks of entries, each a field "B<bytes> <count>" and the
// <count> entries, <bytes> long: each entry is five fields, "n" or "s" (no
// instructions, or instructions) with the number of its map among the R
// fields, the TeX name, the PostScript name ("" for the TeX name), the
// instructions, the download list. Then the field "Z" ends the file.
// A block is read straight into storage of its own and its entries keep
// pointing into it, so that loading makes no copy per entry.
#include "config/map_cache.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/font_maps.h"
#include "config/paths.h"
#include "config/resident_map.h"
#include "platform/platform.h"

namespace {

constexpr char cache_magic[] = "kolmo font maps 1 ";
constexpr size_t largest_head = 16 << 20;
constexpr size_t entries_per_block = static_cast<size_t>(max_allocation) / sizeof(ResidentFont);
// Begins a PostScript name field that names an earlier entry's (no
// PostScript name holds the byte).
constexpr char ps_reference = '\x01';

void add_field(std::string& text, char tag, const std::string& value) {
  text += tag;
  text += value;
  text += '\0';
}

// The inputs that choose which files are read, as the N, P, H, T fields.
std::string cache_inputs() {
  std::string text;
  add_field(text, 'N', config.map_file_name != nullptr ? config.map_file_name : "");
  add_field(text, 'P', config.map_path != nullptr ? config.map_path : "");
  add_field(text, 'H', expand_home_name("~"));
  for (const std::string& tree : config.trees) add_field(text, 'T', tree);
  return text;
}

// What the characters of an entry's fields may be, as a map line gives them.
enum CharClass : uint8_t {
  in_word = 1,     // a word of the line: no blank
  in_ps_name = 2,  // a PostScript name: printable, no delimiter
  in_code = 4,     // the quoted instructions: no quote, no newline
  in_list = 8,     // the download list: words and single spaces
};

struct CharClasses {
  uint8_t of[256];
  constexpr CharClasses() : of() {
    for (int c = 1; c < 256; c++) {
      bool blank = c <= ' ';
      bool delimiter = c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
                       c == '}' || c == '/' || c == '%';
      of[c] = static_cast<uint8_t>((blank ? 0 : in_word) | (!blank && c < 0x7f && !delimiter ? in_ps_name : 0) |
                                   (c != '"' && c != '\n' ? in_code : 0) | (c == ' ' || !blank ? in_list : 0));
    }
  }
};
constexpr CharClasses char_classes;

// A field from the cursor to its NUL, with the classes all its characters share.
struct Cursor {
  const char* at;
  const char* end;
  bool field(const char*& text, size_t& length) {
    const void* nul = memchr(at, '\0', static_cast<size_t>(end - at));
    if (nul == nullptr) return false;
    text = at;
    length = static_cast<size_t>(static_cast<const char*>(nul) - at);
    at += length + 1;
    return true;
  }
  bool classed_field(const char*& text, size_t& length, uint8_t& classes) {
    if (!field(text, length)) return false;
    uint8_t k = 0xff;
    for (size_t i = 0; i < length; i++) k &= char_classes.of[static_cast<uint8_t>(text[i])];
    classes = k;
    return true;
  }
};

// A decimal number of at most nine digits, the whole of the text.
bool whole_number(const char* text, size_t length, size_t& value) {
  if (length == 0 || length > 9) return false;
  value = 0;
  for (size_t i = 0; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<size_t>(text[i] - '0');
  }
  return true;
}

// "<a> <b>", two numbers.
bool number_pair(const char* text, size_t length, size_t& a, size_t& b) {
  const char* space = static_cast<const char*>(memchr(text, ' ', length));
  return space != nullptr && whole_number(text, static_cast<size_t>(space - text), a) &&
         whole_number(space + 1, length - static_cast<size_t>(space + 1 - text), b);
}

// What a cache gives before it is added.
struct Loaded {
  std::string enabled_by;
  std::vector<std::string> read, missing;
  std::vector<const char*> found;                       // pooled full names of the maps read
  std::vector<std::pair<ResidentFont*, size_t>> blocks;  // entries, and how many
  std::vector<void*> storage;                            // every block allocated
  void release_storage() {
    for (void* s : storage) release(s);
    storage.clear();
    blocks.clear();
  }
};

// An earlier entry of the block named by the digits after the first byte.
bool earlier_entry(const char* text, size_t length, size_t before, size_t& k) {
  return whole_number(text + 1, length - 1, k) && k < before;
}

// Entry i of a block, parsed where it lies; the entries before it are done.
bool parse_entry(Cursor& c, const Loaded& loaded, ResidentFont* entries, size_t i) {
  const char *head, *tex, *ps, *special, *downloads;
  size_t head_n, tex_n, ps_n, special_n, downloads_n, map, k;
  uint8_t tex_k, special_k, downloads_k;
  if (!c.field(head, head_n) || !c.classed_field(tex, tex_n, tex_k) || !c.field(ps, ps_n) ||
      !c.classed_field(special, special_n, special_k) || !c.classed_field(downloads, downloads_n, downloads_k))
    return false;
  ResidentFont& e = entries[i];
  char kind = head_n > 0 ? head[0] : '\0';
  if ((kind != 'n' && kind != 's' && kind != 'p') || !earlier_entry(head, head_n, loaded.found.size(), map))
    return false;
  if (tex_n == 0 || !(tex_k & in_word) || strchr("\"<*#;%", tex[0]) != nullptr) return false;
  e.tex_name = tex;
  e.tfm_name = tex;
  // The PostScript name: none (the TeX name), its own, or that of an earlier
  // entry that has one of its own.
  if (ps_n == 0) {
    e.ps_name = tex;
  } else if (ps[0] == ps_reference) {
    if (!earlier_entry(ps, ps_n, i, k) || entries[k].ps_name == entries[k].tex_name) return false;
    e.ps_name = entries[k].ps_name;
  } else {
    uint8_t ps_k = 0xff;
    for (size_t j = 0; j < ps_n; j++) ps_k &= char_classes.of[static_cast<uint8_t>(ps[j])];
    if (!(ps_k & in_ps_name) || ps[0] == '"') return false;
    e.ps_name = ps;
  }
  // The instructions: none, their own, or the same as the entry before.
  if (!(special_k & in_code) || (kind != 's' && special_n > 0)) return false;
  e.special_code = kind == 's' ? special : nullptr;
  if (kind == 'p') {
    if (i == 0 || entries[i - 1].special_code == nullptr) return false;
    e.special_code = entries[i - 1].special_code;
  }
  if (!(downloads_k & in_list) || downloads_n > static_cast<size_t>(resident_download_room)) return false;
  e.download_files = downloads_n > 0 ? downloads : nullptr;
  e.map_file = loaded.found[map];
  e.next = nullptr;
  e.twin_of = nullptr;
  return true;
}

// A block of entries, read from the file into storage of its own.
bool read_block(FILE* file, size_t bytes, size_t count, Loaded& loaded) {
  if (bytes == 0 || bytes > static_cast<size_t>(max_allocation) || count == 0 || count > entries_per_block)
    return false;
  auto* text = static_cast<char*>(allocate(static_cast<int32_t>(bytes)));
  loaded.storage.push_back(text);
  if (fread(text, 1, bytes, file) != bytes) return false;
  auto* entries = static_cast<ResidentFont*>(allocate(static_cast<int32_t>(count * sizeof(ResidentFont))));
  loaded.storage.push_back(entries);
  Cursor c{text, text + bytes};
  for (size_t i = 0; i < count; i++)
    if (!parse_entry(c, loaded, entries, i)) return false;
  if (c.at != c.end) return false;
  loaded.blocks.emplace_back(entries, count);
  return true;
}

// A short field read from the file: up to its NUL, at most `room` bytes.
bool read_short_field(FILE* file, std::string& text, size_t room) {
  text.clear();
  for (int ch; (ch = getc_unlocked(file)) != EOF;) {
    if (ch == '\0') return true;
    if (text.size() == room) return false;
    text += static_cast<char>(ch);
  }
  return false;
}

// The blocks after the head, up to the "Z" that ends the file.
bool read_blocks(FILE* file, Loaded& loaded) {
  std::string field;
  for (;;) {
    if (!read_short_field(file, field, 24)) return false;
    if (field == "Z") return getc_unlocked(file) == EOF;
    size_t bytes, count;
    if (field.empty() || field[0] != 'B' || !number_pair(field.data() + 1, field.size() - 1, bytes, count) ||
        !read_block(file, bytes, count, loaded))
      return false;
  }
}

// The S fields: every file and directory as it was recorded.
bool states_unchanged(Cursor& c) {
  while (c.at < c.end && *c.at == 'S') {
    const char* value;
    size_t length;
    if (!c.field(value, length)) return false;
    const char* space = static_cast<const char*>(memchr(value, ' ', length));
    if (space == nullptr) return false;
    std::string name(space + 1, value + length);
    if (file_state(name.c_str()) != std::string(value + 1, space)) return false;
  }
  return true;
}

// Skips the inputs and states unread (the fuzz target's way in).
void skip_inputs(Cursor& c) {
  while (c.at < c.end && *c.at != '\0' && strchr("NPHTS", *c.at) != nullptr) {
    const char* value;
    size_t length;
    if (!c.field(value, length)) return;
  }
}

// The E, R and M fields, the rest of the head.
bool parse_maps(Cursor& c, Loaded& loaded) {
  while (c.at < c.end) {
    const char* value;
    size_t length;
    if (!c.field(value, length) || length < 2) return false;
    std::string text(value + 1, length - 1);
    switch (value[0]) {
      case 'E':
        if (!loaded.enabled_by.empty() || !loaded.found.empty()) return false;
        loaded.enabled_by = text;
        break;
      case 'R': {
        std::string base = text.substr(text.rfind('/') + 1);
        if (base.empty() || text.size() >= static_cast<size_t>(name_buffer_size)) return false;
        loaded.read.push_back(base);
        loaded.found.push_back(pool_store(text.c_str()));
        break;
      }
      case 'M':
        if (text.find('/') != std::string::npos || loaded.enabled_by.empty()) return false;
        loaded.missing.push_back(text);
        break;
      default: return false;
    }
  }
  return true;
}

// The head: the inputs and states (compared with the system's now when
// check_files), then the maps.
bool parse_head(const std::string& head, bool check_files, Loaded& loaded) {
  Cursor c{head.data(), head.data() + head.size()};
  if (check_files) {
    std::string inputs = cache_inputs();
    if (head.compare(0, inputs.size(), inputs) != 0) return false;
    c.at += inputs.size();
    // Another tree, or another map path, would follow the inputs.
    if (c.at < c.end && *c.at != '\0' && strchr("NPHT", *c.at) != nullptr) return false;
    if (!states_unchanged(c)) return false;
  } else {
    skip_inputs(c);
  }
  return parse_maps(c, loaded);
}

// The first line: the magic words and the length of the head.
bool read_first_line(FILE* file, size_t& head_bytes) {
  char line[48];
  size_t n = 0;
  for (int ch; n < sizeof line - 1 && (ch = getc_unlocked(file)) != EOF && ch != '\n';) line[n++] = static_cast<char>(ch);
  size_t magic = sizeof cache_magic - 1;
  return n > magic && memcmp(line, cache_magic, magic) == 0 && whole_number(line + magic, n - magic, head_bytes) &&
         head_bytes <= largest_head;
}

void add_loaded(Loaded& loaded) {
  for (auto& [entries, count] : loaded.blocks)
    for (size_t i = 0; i < count; i++) resident_link(&entries[i]);
  remember_map_files(loaded.found);
  installation_maps.enabled_by = loaded.enabled_by;
  installation_maps.read = std::move(loaded.read);
  installation_maps.missing = std::move(loaded.missing);
}

// The blocks being written: the entries of the current one and, to write
// each PostScript name once a block, where they first stand.
struct BlockWriter {
  std::string text;  // the file so far
  std::string records;
  size_t count = 0;
  std::map<std::string, size_t> ps_names;
  const ResidentFont* previous = nullptr;
};

// One entry as the blocks hold it; false when its map is not among those read.
bool add_entry_record(BlockWriter& w, const ResidentFont& e, const std::vector<const char*>& found, size_t& map) {
  while (map < found.size() && found[map] != e.map_file) map++;
  if (map == found.size()) return false;
  std::string& r = w.records;
  bool same_code = e.special_code != nullptr && w.previous != nullptr && w.previous->special_code != nullptr &&
                   strcmp(e.special_code, w.previous->special_code) == 0;
  r += same_code ? 'p' : e.special_code != nullptr ? 's' : 'n';
  r += std::to_string(map);
  r += '\0';
  r.append(e.tex_name).push_back('\0');
  if (e.ps_name != e.tex_name) {
    auto [at, added] = w.ps_names.emplace(e.ps_name, w.count);
    if (added)
      r.append(e.ps_name);
    else
      r.append(1, ps_reference).append(std::to_string(at->second));
  }
  r += '\0';
  if (e.special_code != nullptr && !same_code) r.append(e.special_code);
  r += '\0';
  if (e.download_files != nullptr) r.append(e.download_files);
  r += '\0';
  w.previous = &e;
  w.count++;
  return true;
}

void add_block(BlockWriter& w) {
  if (w.count == 0) return;
  add_field(w.text, 'B', std::to_string(w.records.size()) + " " + std::to_string(w.count));
  w.text += w.records;
  w.records.clear();
  w.count = 0;
  w.ps_names.clear();
  w.previous = nullptr;
}

// The E, R and M fields of the maps just read; false when a name the
// notice gives is not the one the next run derives from the full name.
bool add_maps_fields(std::string& text, const MapReading& reading) {
  if (!installation_maps.enabled_by.empty()) add_field(text, 'E', installation_maps.enabled_by);
  if (reading.found.size() != installation_maps.read.size()) return false;
  for (size_t i = 0; i < reading.found.size(); i++) {
    std::string found = reading.found[i];
    if (found.size() >= static_cast<size_t>(name_buffer_size) ||
        found.substr(found.rfind('/') + 1) != installation_maps.read[i])
      return false;
    add_field(text, 'R', found);
  }
  for (const std::string& m : installation_maps.missing) add_field(text, 'M', m);
  return true;
}

}  // namespace

std::string map_cache_name() {
  std::string cache = kolmo_cache_directory();
  return cache.empty() ? cache : cache + "/font-maps";
}

bool load_map_cache_from(FILE* file, bool check_files) {
  size_t head_bytes;
  if (!read_first_line(file, head_bytes)) return false;
  std::string head(head_bytes, '\0');
  if (fread(head.data(), 1, head_bytes, file) != head_bytes) return false;
  Loaded loaded;
  if (!parse_head(head, check_files, loaded) || !read_blocks(file, loaded)) {
    loaded.release_storage();
    return false;
  }
  add_loaded(loaded);
  return true;
}

bool load_map_cache() {
  if (settings.secure) return false;
  std::string name = map_cache_name();
  if (name.empty()) return false;
  FILE* f = open_traced(name.c_str(), "rb");
  if (f == nullptr) return false;
  bool loaded = load_map_cache_from(f, true);
  fclose(f);
  if (debugging(D_PATHS))
    fprintf(stderr, "%s the font maps of the cache %s\n", loaded ? "Using" : "Not using", name.c_str());
  return loaded;
}

std::string map_cache_text(const MapReading& reading, const std::vector<const ResidentFont*>& entries) {
  std::string head = cache_inputs();
  for (const auto& [name, state] : reading.watched) add_field(head, 'S', state + " " + name);
  if (!add_maps_fields(head, reading)) return "";
  BlockWriter w;
  w.text = cache_magic + std::to_string(head.size()) + "\n" + head;
  size_t map = 0;
  for (const ResidentFont* e : entries) {
    // An entry that would make the block too long starts the next one.
    BlockWriter one;
    size_t one_map = map;
    if (!add_entry_record(one, *e, reading.found, one_map) || one.records.size() > static_cast<size_t>(max_allocation))
      return "";
    if (w.records.size() + one.records.size() > static_cast<size_t>(max_allocation) || w.count == entries_per_block)
      add_block(w);
    add_entry_record(w, *e, reading.found, map);
  }
  add_block(w);
  add_field(w.text, 'Z', "");
  return w.text;
}

void save_map_cache(const MapReading& reading, const std::vector<const ResidentFont*>& entries) {
  if (settings.secure) return;
  std::string name = map_cache_name();
  if (name.empty() || !reading.cacheable || !make_directories(kolmo_cache_directory())) return;
  std::string text = map_cache_text(reading, entries);
  bool saved = !text.empty() && replace_file(name, text);
  if (debugging(D_PATHS))
    fprintf(stderr, "%s the font maps in the cache %s\n", saved ? "Kept" : "Could not keep", name.c_str());
}
