// The font maps of a TeX installation, read when no generated main map
// (psfonts.map) is found: the maps the installation's map configuration
// enables, or with none every map of the trees, and the lines the Adobe
// names of the standard PostScript fonts take from their URW twins.
#pragma once
#include <string>
#include <vector>

struct InstallationMaps {
  std::string enabled_by;             // the map configuration read, or "" for every map
  std::vector<std::string> read;      // the maps read, by base name, in order
  std::vector<std::string> missing;   // maps the configuration names that were not found
  std::vector<std::string> twins;     // the Adobe names given their URW twin's line
};
extern InstallationMaps installation_maps;

// Reads the installation's maps and adds the twins' lines; one notice says
// what was read. Called in place of the main map when it is not found. The
// result is kept in the cache directory (config/map_cache.h).
void read_installation_maps();
// The main map (config.map_file_name) along the configuration path, else
// the cached result of the installation's maps when it is current (which
// also says that no tree holds the main map), else the main map below the
// trees, else the installation's maps.
void read_main_or_installation_maps();
// The map names of the "Map" and "MixedMap" lines of an updmap.cfg text,
// in order, each once; names with a directory part are passed over.
std::vector<std::string> enabled_map_names(const std::string& text);
// Whether a map below a tree's fonts/map directory (named relative to it)
// is read when every map is: not Latin Modern's replacement maps of
// Computer Modern (lm-rep-*.map), not the maps of other programs
// (dvipdfmx, pdftex, ...) nor the name lists of fontname.
bool map_read_with_every_map(const std::string& relative);
// The URW name whose line an Adobe name of the standard 35 fonts takes
// (pncr8r -> uncr8r), or "" for any other name.
std::string urw_twin(const char* tex_name);
