// What the searches learn of directories while a run lasts. A search tries
// many names in few directories: each directory is looked up once, and the
// files in it are opened by their bare names through its handle; a
// directory that cannot be reached is remembered, and the names in it fail
// without asking the system again. A program run by kolmo (the font
// generator) may make directories and files, so everything learned before
// it ran is forgotten, the TeX trees' listings too.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct KnownDirectory {
  std::string path;  // as the names opened in it spell it
  int handle;        // -1: the directory cannot be reached
};

struct DirectoryMemo {
  std::vector<KnownDirectory> known;
  int32_t handles = 0;              // open handles among them
  uint32_t programs_started = 0;    // platform count when `known` was begun
  int32_t most_handles = -1;        // handles that may be kept open; -1 until asked
};
extern DirectoryMemo directory_memo;

// Opens an input file (regular files only), as open_regular_file does.
FILE* open_input(const char* name, const char* mode);
// Whether `path` is a directory known to be out of reach; unknown ones are
// not looked up.
bool directory_known_missing(const std::string& path);
// Forgets all when a program has run since the memo was begun.
void forget_if_stale();
// Closes the handles and forgets all that was learned, trees included.
void forget_directories();
