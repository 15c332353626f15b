// The small POSIX layer: environment, current directory, the executable's
// own directory, opening regular files for reading, directory listings,
// the user's cache directory and starting the font generator.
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
// Opens a file for reading only when it is a regular file: a directory
// opens on POSIX but is never a file wanted, and a FIFO without a writer
// would block the open for ever, a device or a pipe be read without end.
// The check is made on the opened file, before anything is read from it.
// Null when the file cannot be opened or is not a regular file.
FILE* open_regular_file(const char* name, const char* mode);
// The size in bytes of an open file, or -1 when it is not known.
int64_t open_file_size(FILE* file);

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
// The per-user cache directory: $XDG_CACHE_HOME when it is an absolute
// path, else $HOME/.cache; "" when neither is known.
std::string user_cache_directory();

// Starts a program directly, never through a shell, and waits for it.
// argv[0] without a "/" is looked for beside the running executable, then
// along PATH. `environment` adds or replaces NAME=VALUE entries. The
// program's standard output goes to our standard error (our standard output
// may be the PostScript), its standard input is /dev/null. Returns its exit
// code, 127 when it could not be started, 128 + n when signal n ended it.
int start_program_and_wait(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment);
