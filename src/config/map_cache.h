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
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config/resident_map.h"

// What a reading of the installation's maps gives, for the cache.
struct MapReading {
  // The files and directories whose state decides it, each with its state
  // taken before what it holds was read (a change while the maps are read
  // then makes the cache stale, never a stale result current).
  std::vector<std::pair<std::string, std::string>> watched;
  std::vector<const char*> found;  // the full names of the maps read, as their entries name them
  bool cacheable = true;           // false when a state could not be known
};

// The cache a run uses: the text of each chain's entries, made into
// entries when the chain is first looked in.
struct MapCacheState {
  struct Chain {
    uint64_t offset = 0;  // of its text in the body
    uint32_t bytes = 0;
    uint32_t count = 0;
    std::string sum;
    ResidentFont* made = nullptr;  // the entries, once made
  };
  struct Twin {
    const char* name;  // the Adobe name
    int chain;         // its chain
    int source_chain;  // the chain of the entry whose line it takes,
    size_t source;     // and that entry's place among the chain's entries
  };
  std::string name;      // the file
  FILE* file = nullptr;  // open while the run may read its chains
  uint64_t body = 0;     // where the body begins in it
  uint64_t body_bytes = 0;
  bool check_sums = true;
  Chain chains[resident_chains];
  std::vector<Twin> twins;
  bool twins_known = false;  // the file holds the twins of the maps alone
  std::vector<const char*> found;
  std::vector<std::string> read, missing;
  std::string enabled_by;
  bool refused = false;  // a chain was not what the cache writes: the file is removed
};
extern MapCacheState map_cache;

// The cache file's name; "" when there is no cache directory.
std::string map_cache_name();
// Takes the installation maps' result from the cache when it is current:
// the maps read (resident_map.files_read, installation_maps, the twins'
// names), and the entries of each chain, made when resident_lookup first
// looks in it, behind the entries it holds (those of "p +" maps) and
// followed by the chain's twins. False, with nothing taken, when there is
// no cache, it is not current or not sound. Not under -R.
bool load_map_cache();
// The same from an open cache file, which it keeps open when it takes the
// cache (closed by forget_map_cache); with check_files false the inputs,
// the states and the chains' sums are not compared (for the fuzz target).
bool load_map_cache_from(FILE* file, bool check_files);
// Closes the cache file and forgets what was taken from it.
void forget_map_cache();
// Makes every cached chain's entries now, each in front of its chain as
// reading the maps would put them, before the chains are reversed; the
// twins are then left for the caller to add.
void fill_cached_chains_in_front();
// Replaces the cache with the maps just read: their entries in the order
// they were added, and with_twins the twins that followed (when no "p +"
// map had entries before). Nothing is written under -R, without a cache
// directory, or when the reading is not cacheable.
void save_map_cache(const MapReading& reading, const std::vector<const ResidentFont*>& entries, bool with_twins);
// The cache file's text for a reading (what save_map_cache writes); "" when
// it cannot be written.
std::string map_cache_text(const MapReading& reading, const std::vector<const ResidentFont*>& entries,
                           bool with_twins);
