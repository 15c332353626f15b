// The font maps of a TeX installation without a generated psfonts.map.
#include "config/font_maps.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "base/messages.h"
#include "config/config.h"
#include "config/config_file.h"
#include "config/map_cache.h"
#include "config/paths.h"
#include "config/resident_map.h"
#include "config/trees.h"
#include "platform/platform.h"

InstallationMaps installation_maps;

namespace {

// The families of the standard 35 PostScript fonts in the TeX font names:
// AvantGarde, Bookman, Courier, Helvetica, NewCenturySchlbk, Palatino,
// Symbol, Times, ZapfChancery, ZapfDingbats.
constexpr const char* standard_families[] = {"ag", "bk", "cr", "hv", "nc", "pl", "sy", "tm", "zc", "zd"};

bool is_standard_family(const char* name) {
  for (const char* f : standard_families)
    if (name[0] == f[0] && name[1] == f[1]) return true;
  return false;
}

// The map configurations of the installations, in the order they are looked
// for: Debian's, then TeX Live's, each in the trees in order.
bool find_map_configuration(std::string& found, std::string& text, MapReading& reading) {
  for (const char* file : {"updmap.cfg-DEBIAN", "web2c/updmap.cfg"})
    for (const std::string& tree : config.trees) {
      std::string name = expand_home_name(tree) + "/" + file;
      reading.watched.emplace_back(name, file_state(name.c_str()));
      FILE* f = open_traced(name.c_str(), "r");
      if (f == nullptr) continue;
      std::string line;
      while (read_whole_line(f, line)) text += line + "\n";
      fclose(f);
      found = home_shortened(name);
      return true;
    }
  return false;
}

// A map read: its name for the notice, its full name for the cache.
void map_was_read(const std::string& name, MapReading& reading) {
  installation_maps.read.push_back(name);
  reading.found.push_back(resident_map.last_read);
  reading.watched.emplace_back(resident_map.last_read, resident_map.last_read_state);
}

void read_enabled_maps(const std::string& text, MapReading& reading) {
  for (const std::string& name : enabled_map_names(text)) {
    if (read_font_map_along(config.map_path, name.c_str()))
      map_was_read(name, reading);
    else
      installation_maps.missing.push_back(name);
  }
}

void read_every_map(MapReading& reading) {
  for (const std::string& tree : config.trees) {
    std::string root = expand_home_name(tree) + "/fonts/map";
    for (const std::string& file : tree_files_ending(root, ".map")) {
      // A name too long to be a search candidate is passed over, as the
      // tree searches pass it over.
      if (file.size() + 3 > static_cast<size_t>(name_buffer_size)) continue;
      if (!map_read_with_every_map(file.substr(root.size() + 1))) continue;
      // One that cannot be read is watched too: readable, it is read.
      std::string state = file_state(file.c_str());
      if (read_font_map_along("", file.c_str()))
        map_was_read(file.substr(file.rfind('/') + 1), reading);
      else
        reading.watched.emplace_back(file, state);
    }
  }
}

// The Adobe names with no line of their own take their URW twin's.
void add_twins() {
  std::vector<const ResidentFont*> urw;
  for (const ResidentFont* chain : resident_map.resident_table)
    for (const ResidentFont* e = chain; e != nullptr; e = e->next)
      if (e->tex_name[0] == 'u' && is_standard_family(e->tex_name + 1)) urw.push_back(e);
  for (const ResidentFont* e : urw) {
    std::string adobe = std::string("p") + (e->tex_name + 1);
    if (resident_lookup(adobe.c_str()) != nullptr) continue;
    resident_map.current_file = e->map_file;
    resident_add(pool_store(adobe.c_str()), e->ps_name, e->special_code, e->download_files);
    resident_map.current_file = nullptr;
    resident_lookup(adobe.c_str())->twin_of = e->tex_name;
    installation_maps.twins.push_back(adobe);
  }
}

// The roots of the trees' fonts/map directories: the map path's trees and
// those every map is read from.
std::vector<std::string> map_roots() {
  std::vector<std::string> roots;
  for (const char* p = config.map_path != nullptr ? config.map_path : "";;) {
    size_t n = strcspn(p, ";:");
    std::string element(p, n);
    while (element.size() > 1 && element.back() == '/') element.pop_back();
    if (!element.empty()) roots.push_back(expand_home_name(element));
    if (p[n] == '\0') break;
    p += n + 1;
  }
  for (const std::string& tree : config.trees) roots.push_back(expand_home_name(tree) + "/fonts/map");
  std::set<std::string> seen;
  std::vector<std::string> once;
  for (const std::string& root : roots)
    if (seen.insert(root).second) once.push_back(root);
  return once;
}

// Every directory of those trees as it was when listed: their listings
// decided which maps were found, and that no main map is there. A tree
// that could not be listed must be missing still; a map the configuration
// names that a tree holds but could not be opened keeps the result out of
// the cache.
void watch_map_trees(MapReading& reading) {
  for (const std::string& root : map_roots()) {
    const TexTree& tree = walked_tree(root);
    if (tree.directories.empty()) {
      if (file_state(root.c_str()) != "-") reading.cacheable = false;
      reading.watched.emplace_back(root, "-");
    }
    for (size_t i = 0; i < tree.directories.size() && i < tree.listed.size(); i++) {
      if (tree.listed[i].mode == 0) reading.cacheable = false;
      reading.watched.emplace_back(tree.directories[i], directory_state(tree.listed[i]));
    }
    for (const std::string& name : installation_maps.missing)
      if (tree.names.count(name) != 0) reading.cacheable = false;
  }
}

// Whether the table holds no entries yet (no "p +" map had any).
bool table_is_empty() {
  for (const ResidentFont* chain : resident_map.resident_table)
    if (chain != nullptr) return false;
  return true;
}

// Reads the maps as the installation has them, noting what the cache needs;
// false when a line was refused with a warning (the next run must say it
// again: the result is not cached).
bool read_maps_for_the_cache(MapReading& reading) {
  std::string program = executable_path();
  reading.watched.emplace_back(program, file_state(program.c_str()));
  int32_t refused = resident_map.lines_refused;
  resident_map.recording = true;
  std::string found, text;
  if (find_map_configuration(found, text, reading)) {
    installation_maps.enabled_by = found;
    read_enabled_maps(text, reading);
  } else {
    read_every_map(reading);
  }
  resident_map.recording = false;
  watch_map_trees(reading);
  return resident_map.lines_refused == refused;
}

// The names are the installation's (file names, the words of its map
// configuration): quoted as every outside text is.
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + shown_text(n.c_str());
  return text;
}

void notice_maps_read() {
  const InstallationMaps& m = installation_maps;
  if (m.read.empty() && m.missing.empty()) return;
  std::string text = "No " + std::string(config.map_file_name) + " found; read ";
  if (!m.enabled_by.empty())
    text += "the " + std::to_string(m.read.size()) + " font maps that " + shown_text(m.enabled_by.c_str()) + " enables";
  else
    text += "every font map of the TeX trees (" + std::to_string(m.read.size()) + ")";
  text += ": " + listed(m.read) + ".";
  if (!m.missing.empty()) text += " Not found: " + listed(m.missing) + ".";
  if (!m.twins.empty())
    text += " The standard PostScript fonts under their Adobe names (" + std::to_string(m.twins.size()) +
            ", such as " + m.twins.front() + ") take the lines of their URW twins (" +
            urw_twin(m.twins.front().c_str()) + "), with the metrics of their own TFM files.";
  notice(text.c_str());
}

}  // namespace

std::vector<std::string> enabled_map_names(const std::string& text) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t word = line.find_first_not_of(" \t");
    if (word == std::string::npos) continue;
    size_t word_end = line.find_first_of(" \t", word);
    if (word_end == std::string::npos) continue;
    std::string kind = line.substr(word, word_end - word);
    if (kind != "Map" && kind != "MixedMap") continue;
    size_t name = line.find_first_not_of(" \t", word_end);
    if (name == std::string::npos) continue;
    size_t name_end = line.find_first_of(" \t\r", name);
    std::string map = line.substr(name, name_end == std::string::npos ? std::string::npos : name_end - name);
    // A map enabled twice would be read twice, its lines stored again.
    if (map.find('/') == std::string::npos && seen.insert(map).second) names.push_back(map);
  }
  return names;
}

bool map_read_with_every_map(const std::string& relative) {
  static const char* const other_programs[] = {"dvipdfm/", "dvipdfmx/", "pdftex/", "fontname/",
                                               "glyphlist/", "vtex/", "luatex/"};
  for (const char* dir : other_programs)
    if (relative.compare(0, strlen(dir), dir) == 0) return false;
  std::string base = relative.substr(relative.rfind('/') + 1);
  return base.compare(0, 7, "lm-rep-") != 0;
}

std::string urw_twin(const char* tex_name) {
  if (tex_name[0] != 'p' || strlen(tex_name) < 4 || !is_standard_family(tex_name + 1)) return "";
  return std::string("u") + (tex_name + 1);
}

void read_installation_maps() {
  bool alone = table_is_empty();
  MapReading reading;
  bool keep = read_maps_for_the_cache(reading);
  add_twins();
  if (keep) save_map_cache(reading, resident_map.recorded, alone);
  resident_map.recorded = {};
  notice_maps_read();
}

void read_main_or_installation_maps() {
  const char* name = config.map_file_name;
  if (name == nullptr || name[0] == '\0') return;
  if (read_font_map_along(config.config_path, name)) return;
  // A current cache also says that no tree holds the main map. Its twins
  // are those of the maps alone: with "p +" maps the twins are found again.
  bool alone = table_is_empty();
  if (load_map_cache()) {
    if (!alone || !map_cache.twins_known) {
      fill_cached_chains_in_front();
      add_twins();
    }
    notice_maps_read();
    return;
  }
  if (config.map_path != nullptr && read_font_map_along(config.map_path, name)) return;
  read_installation_maps();
}
