// The small POSIX layer: environment, current directory, the executable's
// own directory, opening regular files for reading, the output file and
// its removal on interruption, directory listings, the user's cache
// directory and starting the font generator.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The value of an environment variable, or null when it is not set.
const char* environment_value(const char* name);
// The current directory, or "" when it cannot be found.
std::string current_directory();
// The running executable's full name, or "" when unknown.
std::string executable_path();
// The directory holding the running executable, or "" when unknown.
std::string executable_directory();
bool is_directory(const char* path);
// Opens a file for reading only when it is a regular file: a directory
// opens on POSIX but is never a file wanted, and a FIFO without a writer
// would block the open for ever, a device or a pipe be read without end.
// The check is made on the opened file, before anything is read from it.
// Null when the file cannot be opened or is not a regular file.
FILE* open_regular_file(const char* name, const char* mode);
// A handle on a directory, for opening the files in it by their bare names
// (open_regular_file_in): the system then looks up one name instead of the
// whole path. It needs no read permission, only what a path through the
// directory needs. -1 when the directory cannot be reached (missing, not a
// directory, not searchable); -2 when the system could not tell (out of
// file handles or memory).
int open_directory_handle(const char* path);
void close_directory_handle(int handle);
// As open_regular_file, for a name without "/" in the directory of `handle`.
FILE* open_regular_file_in(int handle, const char* name, const char* mode);
// Reads exactly `bytes` at `offset` of an open file, leaving its position
// alone; false when they cannot all be read.
bool read_file_at(FILE* file, char* into, size_t bytes, uint64_t offset);
// One read of up to `bytes` from where an open file stands, straight from
// the system, past the stream's buffer: only for a stream nothing has been
// read through yet. A regular file on a local disk gives fewer bytes only
// at its end (a network or user-space file system may give fewer before
// it). 0 at the end or on an error.
size_t read_unbuffered(FILE* file, void* into, size_t bytes);
// The size in bytes of an open file, or -1 when it is not known.
int64_t open_file_size(FILE* file);
// How many files the process may have open at once (its soft limit);
// INT64_MAX when there is no limit or it cannot be told.
int64_t open_files_allowed();

// Opens the PostScript output `name` for writing. A new name, or a regular
// file of ours (one link) in a directory we may write, is written as a
// temporary file of a unique name in the same directory, with the mode a
// new file gets (0666 less the umask) or the replaced file's mode and
// group; `temporary` is its name, to be renamed over `name` when the file
// is whole. Anything else (a symbolic link, a FIFO or device, a file of
// another owner or in a directory we may not write) is opened in place,
// as is `name` when no temporary file can be made; `temporary` is then "".
FILE* open_output_file(const char* name, std::string& temporary);
// The line written when a signal removes the temporary file (the program
// name and ": " go before it).
void set_interrupt_note(const std::string& temporary, const std::string& note);
// Renames the whole temporary file over `name`; 0, or the system's reason
// (the temporary file is then removed).
int commit_output_file(const std::string& temporary, const char* name);
// Removes an unfinished temporary file.
void discard_output_file(const std::string& temporary);
// On SIGINT, SIGTERM or SIGHUP the temporary files being written are
// removed, their notes written, and the process ends by the same signal.
// A signal ignored when the program started stays ignored.
void remove_temporaries_on_signals(const char* program_name);

// One entry of a directory listing.
struct DirectoryEntry {
  std::string name;
  bool is_directory;
};
// The device and inode of a directory, to notice one reached twice through
// symbolic links; with its times, size and mode when it was opened (what
// file_state says of it).
struct DirectoryIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  int64_t size = 0;
  uint32_t mode = 0;
  bool operator<(const DirectoryIdentity& o) const {
    return device != o.device ? device < o.device : inode < o.inode;
  }
};
// The file_state text of a directory as it was when its listing was opened.
std::string directory_state(const DirectoryIdentity& identity);
// A directory opened for listing, -1 when it cannot be read; its identity
// comes with it (no second look-up of the path).
int open_directory_listing(const char* path, DirectoryIdentity* identity);
void close_directory_listing(int listing);
// The entries of the directory other than "." and "..", in the order the
// system gives them; symbolic links count as what they point to. Closes the
// listing; false when it cannot be read.
bool read_directory_listing(int listing, std::vector<DirectoryEntry>& entries);
// The name with "." and ".." components and symbolic links resolved, or the
// name itself when it cannot be resolved.
std::string canonical_name(const char* path);
// The time a file or directory was last changed, in nanoseconds since the
// epoch; -1 when it does not exist.
int64_t modification_time(const char* path);
// What the system says of a file or directory now, as a text without blanks
// that changes whenever the file is written, replaced, renamed or has its
// mode changed: its kind, modification and status-change times (to the
// nanosecond), size, inode and device; "-" when it does not exist.
std::string file_state(const char* path);
// The same for an open file.
std::string open_file_state(FILE* file);
// Makes a directory and those above it that are missing (mode 0700 for the
// user's cache); true when it exists afterwards.
bool make_directories(const std::string& path);
// A name unique to this process for a temporary file beside `name`.
std::string temporary_name(const std::string& name);
// Writes `text` as the file `name`, whole or not at all: into a temporary
// file beside it (new, of the mode 0666 less the umask), renamed over the
// name once written. Others reading the name see the old file or the new.
bool replace_file(const std::string& name, const std::string& text);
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
// How many programs start_program_and_wait has started: a program may have
// made files and directories, so what was learned of the disk before it ran
// may be out of date.
uint32_t programs_started();
