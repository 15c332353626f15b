// The merged result of the installation's font maps, kept in kolmo's cache
// directory (<cache>/kolmo/font-maps) so that a run without a psfonts.map
// need not read and parse every map again. The file records what decided
// the result: the map file name, the map path, the home directory and the
// trees; the state (times, size, inode) of kolmo itself, of every
// updmap.cfg place looked at, of every directory of the trees' fonts/map
// directories (a map added or removed changes its directory) and of every
// map read. A run uses it only when all of these are as recorded; then it
// also knows that no tree holds the main map. Otherwise the maps are read
// and the file replaced. The file is outside data: anything in it that a
// map line could not have given makes it ignored.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct ResidentFont;

// What a reading of the installation's maps gives, for the cache.
struct MapReading {
  // The files and directories whose state decides it, each with its state
  // taken before what it holds was read (a change while the maps are read
  // then makes the cache stale, never a stale result current).
  std::vector<std::pair<std::string, std::string>> watched;
  std::vector<const char*> found;  // the full names of the maps read, as their entries name them
  bool cacheable = true;           // false when a state could not be known
};

// The cache file's name; "" when there is no cache directory.
std::string map_cache_name();
// Adds the entries of the cache when it is current, with the maps read
// (resident_map.files_read, installation_maps); false, with nothing added,
// when there is none, it is not current or not sound. Not under -R.
bool load_map_cache();
// The same from an open cache file; with check_files false the inputs and
// states are not compared (for the fuzz target).
bool load_map_cache_from(FILE* file, bool check_files);
// Replaces the cache with the maps just read: their entries in the order
// they were added. Nothing is written under -R, without a cache directory,
// or when a line was refused with a warning (the next run says it again).
void save_map_cache(const MapReading& reading, const std::vector<const ResidentFont*>& entries);
// The cache file's text for a reading (what save_map_cache writes); "" when
// an entry cannot be written.
std::string map_cache_text(const MapReading& reading, const std::vector<const ResidentFont*>& entries);
