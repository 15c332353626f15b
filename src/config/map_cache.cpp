// The cache of the installation's merged font maps.
//
// The file: the line "kolmo font maps 3 <bytes>", then the head, <bytes>
// long: fields that each begin with a letter and end with a NUL byte:
//   N P H T  the inputs: map file name, map path, home directory, each tree;
//   S        "<state> <name>": a file or directory and its state then;
//   E        the map configuration that enabled the maps (none: every map);
//   R        the full name of a map read, in reading order;
//   M        a map the configuration names that was not found;
//   V        the twins of the maps alone follow (no "p +" map was read):
//   W        "<Adobe name> <chain> <n>": the twin and the n-th entry of that
//            chain whose line it takes, in the order they were added;
//   C        "<chain> <count> <bytes> <sum>": the entries of a chain of the
//            table, in increasing chain order, with the sum of their text
//            (16 hexadecimal digits);
//   L        the length of the body;
//   K        the sum of the head's fields before it (16 hexadecimal digits).
// Then the body: the text of each chain's entries, in the order of the C
// fields, and nothing after it. An entry is five fields: "n", "s" or "p"
// (no instructions, its own, those of the entry before in its chain) with
// the number of its map among the R fields, the TeX name, the PostScript
// name ("" for the TeX name, or a byte 1 and the number of an earlier entry
// of the chain whose name it shares), the instructions, the download list.
//
// A run reads the head and keeps the file open; a chain's text is read, its
// sum checked and its entries made, pointing into it, when the chain is
// first looked in: a run looks up a few fonts among a thousand lines.
#include "config/map_cache.h"

#include <cstdint>
#include <cstdio>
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

MapCacheState map_cache;

namespace {

constexpr char cache_magic[] = "kolmo font maps 3 ";
constexpr size_t largest_head = 16 << 20;
constexpr size_t largest_chain = static_cast<size_t>(max_allocation);
constexpr size_t entries_per_chain = static_cast<size_t>(max_allocation) / sizeof(ResidentFont);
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

// A sum of a chain's text or of the head, eight bytes at a time, that
// damage fails.
uint64_t add_to_sum(uint64_t sum, const char* bytes, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, 8);
    sum = (sum ^ word) * 0x100000001b3ULL;
    sum ^= sum >> 29;
  }
  for (; i < n; i++) sum = (sum ^ static_cast<uint8_t>(bytes[i])) * 0x100000001b3ULL;
  return sum;
}
constexpr uint64_t sum_start = 0xcbf29ce484222325ULL;

std::string sum_text(uint64_t sum) {
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
  return text;
}

// What the characters of an entry's fields may be, as a map line gives them.
enum CharClass : uint8_t {
  in_word = 1,  // a word of the line: no blank
  in_code = 2,  // the quoted instructions: no quote, no newline
  in_list = 4,  // the download list: words and single spaces
};

struct CharClasses {
  uint8_t of[256];
  constexpr CharClasses() : of() {
    for (int c = 1; c < 256; c++) {
      bool blank = c <= ' ';
      of[c] = static_cast<uint8_t>((blank ? 0 : in_word) | (c != '"' && c != '\n' ? in_code : 0) |
                                   (c == ' ' || !blank ? in_list : 0));
    }
  }
};
constexpr CharClasses char_classes;

uint8_t classes_of(const char* text, size_t length) {
  uint8_t k = 0xff;
  for (size_t i = 0; i < length; i++) k &= char_classes.of[static_cast<uint8_t>(text[i])];
  return k;
}

// A field from the cursor to its NUL.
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

// Numbers separated by single spaces, all of the text.
bool numbers(const std::string& text, std::initializer_list<size_t*> values) {
  size_t at = 0;
  for (size_t* v : values) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (!whole_number(text.data() + at, end - at, *v)) return false;
    at = end + 1;
  }
  return at == text.size() + 1;
}

// An earlier entry named by the digits after the first byte.
bool earlier_entry(const char* text, size_t length, size_t before, size_t& k) {
  return whole_number(text + 1, length - 1, k) && k < before;
}

// Entry i of a chain, parsed where it lies; the entries before it are done.
bool parse_entry(Cursor& c, int chain, ResidentFont* entries, size_t i) {
  const char *head, *tex, *ps, *special, *downloads;
  size_t head_n, tex_n, ps_n, special_n, downloads_n, map, k;
  if (!c.field(head, head_n) || !c.field(tex, tex_n) || !c.field(ps, ps_n) || !c.field(special, special_n) ||
      !c.field(downloads, downloads_n))
    return false;
  ResidentFont& e = entries[i];
  char kind = head_n > 0 ? head[0] : '\0';
  if ((kind != 'n' && kind != 's' && kind != 'p') || !earlier_entry(head, head_n, map_cache.found.size(), map))
    return false;
  if (tex_n == 0 || !(classes_of(tex, tex_n) & in_word) || strchr("\"<*#;%", tex[0]) != nullptr ||
      resident_hash(tex) != chain)
    return false;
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
    // Checked as a map line's is.
    if (!is_postscript_name(ps, ps_n) || ps[0] == '"') return false;
    e.ps_name = ps;
  }
  // The instructions: none, their own, or the same as the entry before.
  if (!(classes_of(special, special_n) & in_code) || (kind != 's' && special_n > 0)) return false;
  e.special_code = kind == 's' ? special : nullptr;
  if (kind == 'p') {
    if (i == 0 || entries[i - 1].special_code == nullptr) return false;
    e.special_code = entries[i - 1].special_code;
  }
  if (!(classes_of(downloads, downloads_n) & in_list) || downloads_n > static_cast<size_t>(resident_download_room))
    return false;
  e.download_files = downloads_n > 0 ? downloads : nullptr;
  e.map_file = map_cache.found[map];
  e.next = nullptr;
  e.twin_of = nullptr;
  return true;
}

// The entries of a chain, made from its text read now; null when the text
// is not what the cache writes.
ResidentFont* make_entries(int chain) {
  const MapCacheState::Chain& c = map_cache.chains[chain];
  auto* text = static_cast<char*>(allocate(static_cast<int32_t>(c.bytes)));
  if (map_cache.file == nullptr || !read_file_at(map_cache.file, text, c.bytes, map_cache.body + c.offset) ||
      (map_cache.check_sums && sum_text(add_to_sum(sum_start, text, c.bytes)) != c.sum))
    return nullptr;
  auto* entries = static_cast<ResidentFont*>(allocate(static_cast<int32_t>(c.count * sizeof(ResidentFont))));
  Cursor cursor{text, text + c.bytes};
  for (size_t i = 0; i < c.count; i++)
    if (!parse_entry(cursor, chain, entries, i)) return nullptr;
  return cursor.at == cursor.end ? entries : nullptr;
}

// A chain the cache says otherwise than a map line could, or whose text
// was damaged: its entries are left out, and the file removed, so that the
// next run reads the maps. The run says so: fonts the maps would make
// resident may be looked for as bitmap fonts instead.
void refuse_cache() {
  if (map_cache.refused) return;
  map_cache.refused = true;
  if (map_cache.name.empty()) return;
  remove(map_cache.name.c_str());
  std::string text = "Font-map cache " + shown_text(map_cache.name.c_str()) +
                     " damaged: removed; the fonts of its damaged part are left out of this run.";
  report(text.c_str());
}

void fill_chain(int chain, bool in_front);

// The n-th entry the cache holds for a chain, the chain made first.
const ResidentFont* cached_entry(int chain, size_t n) {
  if (resident_map.pending[chain]) fill_chain(chain, false);
  const MapCacheState::Chain& c = map_cache.chains[chain];
  return c.made != nullptr && n < c.count ? &c.made[n] : nullptr;
}

// The twins whose Adobe name falls in the chain, after its entries.
void append_twins(int chain, ResidentFont*& tail) {
  for (const MapCacheState::Twin& t : map_cache.twins) {
    if (t.chain != chain) continue;
    const ResidentFont* source = cached_entry(t.source_chain, t.source);
    if (source == nullptr || urw_twin(t.name) != source->tex_name) {
      refuse_cache();
      continue;
    }
    auto* e = static_cast<ResidentFont*>(allocate(sizeof(ResidentFont)));
    *e = ResidentFont{nullptr, t.name, source->ps_name, t.name, source->special_code, source->download_files,
                      source->map_file, source->tex_name};
    (tail == nullptr ? resident_map.resident_table[chain] : tail->next) = e;
    tail = e;
  }
}

// Makes a chain's entries from the cache: behind those of the chain already
// (the "p +" maps', which win) when the table is in its final order, else
// in front, in the order reading them would.
void fill_chain(int chain, bool in_front) {
  resident_map.pending[chain] = false;
  MapCacheState::Chain& c = map_cache.chains[chain];
  ResidentFont* entries = c.count > 0 ? make_entries(chain) : nullptr;
  if (c.count > 0 && entries == nullptr) refuse_cache();
  c.made = entries;
  if (in_front) {
    for (size_t i = 0; entries != nullptr && i < c.count; i++) resident_link(&entries[i]);
    return;
  }
  ResidentFont* tail = resident_map.resident_table[chain];
  while (tail != nullptr && tail->next != nullptr) tail = tail->next;
  for (size_t i = 0; entries != nullptr && i < c.count; i++) {
    (tail == nullptr ? resident_map.resident_table[chain] : tail->next) = &entries[i];
    tail = &entries[i];
  }
  append_twins(chain, tail);
}

void fill_chain_last(int chain) { fill_chain(chain, false); }

// The head's fields after the inputs and states.
bool parse_maps(Cursor& c, std::vector<MapCacheState::Twin>& twins) {
  int last_chain = -1;
  bool have_length = false;
  uint64_t body = 0;
  while (c.at < c.end) {
    const char* value;
    size_t length;
    if (!c.field(value, length) || length == 0) return false;
    std::string text(value + 1, length - 1);
    size_t a, b, n;
    switch (value[0]) {
      case 'E':
        if (text.empty() || !map_cache.enabled_by.empty() || !map_cache.found.empty()) return false;
        map_cache.enabled_by = text;
        break;
      case 'R': {
        std::string base = text.substr(text.rfind('/') + 1);
        if (base.empty() || text.size() >= static_cast<size_t>(name_buffer_size)) return false;
        map_cache.read.push_back(base);
        map_cache.found.push_back(pool_store(text.c_str()));
        break;
      }
      case 'M':
        if (text.empty() || text.find('/') != std::string::npos || map_cache.enabled_by.empty()) return false;
        map_cache.missing.push_back(text);
        break;
      case 'V':
        if (!text.empty() || map_cache.twins_known) return false;
        map_cache.twins_known = true;
        break;
      case 'W': {
        size_t space = text.find(' ');
        if (!map_cache.twins_known || space == std::string::npos || urw_twin(text.substr(0, space).c_str()).empty() ||
            !numbers(text.substr(space + 1), {&a, &b}) || a >= static_cast<size_t>(resident_chains))
          return false;
        std::string name = text.substr(0, space);
        twins.push_back({pool_store(name.c_str()), resident_hash(name.c_str()), static_cast<int>(a), b});
        break;
      }
      case 'C': {
        size_t space = text.rfind(' ');
        if (space == std::string::npos || text.size() - space - 1 != 16 ||
            !numbers(text.substr(0, space), {&a, &n, &b}) || static_cast<int>(a) <= last_chain ||
            a >= static_cast<size_t>(resident_chains) || n == 0 || n > entries_per_chain || b == 0 ||
            b > largest_chain || have_length)
          return false;
        last_chain = static_cast<int>(a);
        MapCacheState::Chain& chain = map_cache.chains[a];
        chain.count = static_cast<uint32_t>(n);
        chain.bytes = static_cast<uint32_t>(b);
        chain.offset = body;
        chain.sum = text.substr(space + 1);
        body += b;
        break;
      }
      case 'L':
        if (have_length || !whole_number(text.data(), text.size(), a) || a != body) return false;
        have_length = true;
        break;
      default: return false;
    }
  }
  map_cache.body_bytes = body;
  return have_length;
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

// The head: the inputs and states (compared with the system's now when
// check_files, else passed over), then the maps and chains.
bool parse_head(const std::string& head, bool check_files, std::vector<MapCacheState::Twin>& twins) {
  // The last field is the sum of all before it.
  constexpr size_t sum_field = 18;
  if (head.size() < sum_field || head[head.size() - sum_field] != 'K' || head.back() != '\0') return false;
  size_t fields = head.size() - sum_field;
  if (check_files && sum_text(add_to_sum(sum_start, head.data(), fields)) != head.substr(fields + 1, 16)) return false;
  Cursor c{head.data(), head.data() + fields};
  if (check_files) {
    std::string inputs = cache_inputs();
    if (head.compare(0, inputs.size(), inputs) != 0) return false;
    c.at += inputs.size();
    // Another tree, or another map path, would follow the inputs.
    if (c.at < c.end && *c.at != '\0' && strchr("NPHT", *c.at) != nullptr) return false;
    if (!states_unchanged(c)) return false;
  } else {
    while (c.at < c.end && *c.at != '\0' && strchr("NPHTS", *c.at) != nullptr) {
      const char* value;
      size_t length;
      if (!c.field(value, length)) return false;
    }
  }
  return parse_maps(c, twins);
}

// The first line: the magic words and the length of the head.
bool read_first_line(FILE* file, size_t& line_bytes, size_t& head_bytes) {
  char line[48];
  size_t n = 0;
  int ch = 0;
  while (n < sizeof line - 1 && (ch = getc_unlocked(file)) != EOF && ch != '\n') line[n++] = static_cast<char>(ch);
  line_bytes = n + 1;
  size_t magic = sizeof cache_magic - 1;
  return ch == '\n' && n > magic && memcmp(line, cache_magic, magic) == 0 &&
         whole_number(line + magic, n - magic, head_bytes) && head_bytes <= largest_head;
}

// The entries of one chain as the body holds them, in the order reading
// added them; false when one cannot be written.
bool add_chain_records(std::string& records, const std::vector<const ResidentFont*>& chain,
                       const std::vector<const char*>& found) {
  std::map<std::string, size_t> ps_names;
  const ResidentFont* previous = nullptr;
  for (size_t i = 0; i < chain.size(); i++) {
    const ResidentFont& e = *chain[i];
    size_t map = 0;
    while (map < found.size() && found[map] != e.map_file) map++;
    if (map == found.size()) return false;
    bool same_code = e.special_code != nullptr && previous != nullptr && previous->special_code != nullptr &&
                     strcmp(e.special_code, previous->special_code) == 0;
    records += same_code ? 'p' : e.special_code != nullptr ? 's' : 'n';
    records += std::to_string(map);
    records += '\0';
    records.append(e.tex_name).push_back('\0');
    if (e.ps_name != e.tex_name) {
      auto [at, added] = ps_names.emplace(e.ps_name, i);
      if (added)
        records.append(e.ps_name);
      else
        records.append(1, ps_reference).append(std::to_string(at->second));
    }
    records += '\0';
    if (e.special_code != nullptr && !same_code) records.append(e.special_code);
    records += '\0';
    if (e.download_files != nullptr) records.append(e.download_files);
    records += '\0';
    previous = &e;
  }
  return records.size() <= largest_chain && chain.size() <= entries_per_chain;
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

// The W fields: each twin with the place of the entry whose line it took
// among the entries of that entry's chain.
bool add_twins_fields(std::string& text, const std::vector<std::vector<const ResidentFont*>>& chains) {
  add_field(text, 'V', "");
  for (const std::string& adobe : installation_maps.twins) {
    const ResidentFont* twin = resident_lookup(adobe.c_str());
    if (twin == nullptr || twin->twin_of == nullptr) return false;
    int chain = resident_hash(twin->twin_of);
    size_t n = 0;
    while (n < chains[chain].size() && chains[chain][n]->tex_name != twin->twin_of) n++;
    if (n == chains[chain].size()) return false;
    add_field(text, 'W', adobe + " " + std::to_string(chain) + " " + std::to_string(n));
  }
  return true;
}

}  // namespace

std::string map_cache_name() {
  std::string cache = kolmo_cache_directory();
  return cache.empty() ? cache : cache + "/font-maps";
}

bool load_map_cache_from(FILE* file, bool check_files) {
  size_t line_bytes, head_bytes;
  if (!read_first_line(file, line_bytes, head_bytes)) return false;
  std::string head(head_bytes, '\0');
  if (fread(head.data(), 1, head_bytes, file) != head_bytes) return false;
  std::string name = map_cache.name;
  forget_map_cache();
  map_cache.name = name;
  std::vector<MapCacheState::Twin> twins;
  // The body follows the head, and nothing after it.
  if (!parse_head(head, check_files, twins) ||
      open_file_size(file) != static_cast<int64_t>(line_bytes + head_bytes + map_cache.body_bytes)) {
    forget_map_cache();
    map_cache.name = name;
    return false;
  }
  map_cache.file = file;
  map_cache.body = line_bytes + head_bytes;
  map_cache.check_sums = check_files;
  map_cache.twins = std::move(twins);
  for (int chain = 0; chain < resident_chains; chain++)
    if (map_cache.chains[chain].count > 0) resident_map.pending[chain] = true;
  for (const MapCacheState::Twin& t : map_cache.twins) resident_map.pending[t.chain] = true;
  resident_map.fill_chain = fill_chain_last;
  remember_map_files(map_cache.found);
  installation_maps.enabled_by = map_cache.enabled_by;
  installation_maps.read = map_cache.read;
  installation_maps.missing = map_cache.missing;
  for (const MapCacheState::Twin& t : map_cache.twins) installation_maps.twins.push_back(t.name);
  return true;
}

void forget_map_cache() {
  if (map_cache.file != nullptr) fclose(map_cache.file);
  map_cache = MapCacheState{};
}

bool load_map_cache() {
  if (settings.secure) return false;
  map_cache.name = map_cache_name();
  if (map_cache.name.empty()) return false;
  if (debugging(D_FILES)) fprintf(stderr, "<%s(rb)> ", map_cache.name.c_str());
  FILE* f = open_regular_file(map_cache.name.c_str(), "rb");
  bool loaded = f != nullptr && load_map_cache_from(f, true);
  if (f != nullptr && !loaded) fclose(f);
  if (debugging(D_PATHS))
    fprintf(stderr, "%s the font maps of the cache %s\n", loaded ? "Using" : "Not using", map_cache.name.c_str());
  return loaded;
}

void fill_cached_chains_in_front() {
  installation_maps.twins.clear();
  map_cache.twins.clear();
  for (int chain = 0; chain < resident_chains; chain++)
    if (resident_map.pending[chain]) fill_chain(chain, true);
}

std::string map_cache_text(const MapReading& reading, const std::vector<const ResidentFont*>& entries,
                           bool with_twins) {
  std::string head = cache_inputs();
  for (const auto& [name, state] : reading.watched) add_field(head, 'S', state + " " + name);
  if (!add_maps_fields(head, reading)) return "";
  std::vector<std::vector<const ResidentFont*>> chains(resident_chains);
  for (const ResidentFont* e : entries) chains[resident_hash(e->tex_name)].push_back(e);
  if (with_twins && !add_twins_fields(head, chains)) return "";
  std::string body;
  for (int chain = 0; chain < resident_chains; chain++) {
    if (chains[chain].empty()) continue;
    std::string records;
    if (!add_chain_records(records, chains[chain], reading.found)) return "";
    add_field(head, 'C', std::to_string(chain) + " " + std::to_string(chains[chain].size()) + " " +
                             std::to_string(records.size()) + " " +
                             sum_text(add_to_sum(sum_start, records.data(), records.size())));
    body += records;
  }
  add_field(head, 'L', std::to_string(body.size()));
  add_field(head, 'K', sum_text(add_to_sum(sum_start, head.data(), head.size())));
  return cache_magic + std::to_string(head.size()) + "\n" + head + body;
}

void save_map_cache(const MapReading& reading, const std::vector<const ResidentFont*>& entries, bool with_twins) {
  if (settings.secure) return;
  std::string name = map_cache_name();
  if (name.empty() || !reading.cacheable || !make_directories(kolmo_cache_directory())) return;
  std::string text = map_cache_text(reading, entries, with_twins);
  bool saved = !text.empty() && replace_file(name, text);
  if (debugging(D_PATHS))
    fprintf(stderr, "%s the font maps in the cache %s\n", saved ? "Kept" : "Could not keep", name.c_str());
}
