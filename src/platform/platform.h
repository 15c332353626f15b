// The small POSIX layer: environment, current directory, the executable's
// own directory, whether an open stream is a directory, directory listings.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The value of an environment variable, or null when it is not set.
const char* environment_value(const char* name);
// The current directory, or "" when it cannot be found.
std::string current_directory();
// The directory holding the running executable, or "" when unknown.
std::string executable_directory();
bool is_directory(const char* path);
// True when the open stream refers to a directory (which opens on POSIX but
// is never a file that a search is looking for).
bool stream_is_directory(FILE* stream);

// One entry of a directory listing.
struct DirectoryEntry {
  std::string name;
  bool is_directory;
};
// The entries of a directory other than "." and "..", in the order the
// system gives them; symbolic links count as what they point to. False when
// the directory cannot be read.
bool list_directory(const char* path, std::vector<DirectoryEntry>& entries);
// The device and inode of a directory, to notice one reached twice through
// symbolic links; false when it cannot be found.
bool directory_identity(const char* path, uint64_t* device, uint64_t* inode);
// The name with "." and ".." components and symbolic links resolved, or the
// name itself when it cannot be resolved.
std::string canonical_name(const char* path);
