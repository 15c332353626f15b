/*
 * Wraps the Linux calls for files, directories, the environment and child programs, and reports
 * failure through return values. Directories are reached in two ways: a handle serves to open
 * files by name inside it, while a listing first yields the directory's identity and is then read
 * once, which also closes it. Files, open streams and directory identities are all turned into the
 * same one-line state text. New file contents go to a temporary name and are renamed into place. A
 * counter of started programs, a counter for temporary names and the listing buffer are shared by
 * all calls.
 */
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

extern char** environ;

const char* environment_value(const char* name) { return getenv(name); }

std::string current_directory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

std::string executable_path() {
  char buffer[PATH_MAX];
  // readlink writes no closing zero, so the string is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  return std::string(buffer, static_cast<size_t>(n));
}

std::string executable_directory() {
  std::string path = executable_path();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // A program directly in the root keeps its slash: "/kolmo" gives "/", not an empty string, which
  // would mean the directory is unknown.
  return path.substr(0, slash == 0 ? 1 : slash);
}

bool is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// O_NOCTTY keeps a terminal opened by name from becoming the controlling one, and O_CLOEXEC keeps
// these descriptors out of the programs started below.
constexpr int input_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The stream of a file opened with O_NONBLOCK (without it, opening a FIFO
// waits for a writer), when it is a regular file. The flag stays: reads of
// a regular file never wait for data to arrive, so it changes nothing for
// them, and leaving it spares a call for every file opened.
FILE* regular_stream(int fd, const char* mode) {
  // Takes over the descriptor, including the -1 of a failed open: it ends up owned by the returned
  // stream or is closed here.
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, mode);
  if (f == nullptr) close(fd);
  return f;
}

}  // namespace

FILE* open_regular_file(const char* name, const char* mode) {
  return regular_stream(open(name, input_flags), mode);
}

int open_directory_handle(const char* path) {
  // O_PATH gives a handle that can only serve as a starting point, as for openat; the directory
  // cannot be listed through it.
  int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) return fd;
  // -1 says the path cannot be used as a directory. -2 covers other failures, such as running out
  // of descriptors, which say nothing about the path. close_directory_handle accepts both.
  switch (errno) {
    case ENOENT: case ENOTDIR: case EACCES: case ELOOP: case ENAMETOOLONG: return -1;
    default: return -2;
  }
}

void close_directory_handle(int handle) {
  if (handle >= 0) close(handle);
}

FILE* open_regular_file_in(int handle, const char* name, const char* mode) {
  return regular_stream(openat(handle, name, input_flags), mode);
}

// The descriptor returned must go to either read_directory_listing or close_directory_listing, not
// both, as each closes it. The identity is taken from the open descriptor, so it belongs to the
// very directory that is then read.
int open_directory_listing(const char* path, DirectoryIdentity* identity) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  identity->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  identity->changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  identity->size = static_cast<int64_t>(st.st_size);
  identity->mode = static_cast<uint32_t>(st.st_mode);
  return fd;
}

void close_directory_listing(int listing) { close(listing); }

bool read_directory_listing(int fd, std::vector<DirectoryEntry>& entries) {
  // Read straight from the system into a buffer of the size readdir uses
  // (not on the stack, whose untouched pages it would reach).
  alignas(dirent64) static char buffer[32768];
  bool ok = true;
  for (;;) {
    ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n <= 0) {
      // Zero is the end of the directory and a negative count an error. After an error the entries
      // read so far stay in the vector.
      ok = n == 0;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      // Records differ in length, so the step comes from the record itself, and it is taken before
      // the `continue` below, which would otherwise loop forever.
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      bool is_dir = e->d_type == DT_DIR;
      // Only links and file systems without entry types need a look at the inode.
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st;
        // The flag 0 follows links, so a link to a directory counts as one. A dangling link is
        // still listed, as no directory.
        is_dir = fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      entries.push_back(DirectoryEntry{name, is_dir});
    }
  }
  close(fd);
  return ok;
}

std::string canonical_name(const char* path) {
  char* resolved = realpath(path, nullptr);
  // A path that cannot be resolved, for instance because it does not exist, comes back as it was
  // given.
  if (resolved == nullptr) return path;
  std::string name = resolved;
  free(resolved);
  return name;
}

int64_t modification_time(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

namespace {

// Appends a number in decimal (digits made backwards in a small buffer).
void append_decimal(std::string& text, unsigned long long n) {
  char digits[24];
  int i = 0;
  // The test comes after the first digit, so that 0 gives "0" and not an empty text.
  do digits[i++] = static_cast<char>('0' + n % 10);
  while ((n /= 10) != 0);
  while (i > 0) text += digits[--i];
}

void append_time(std::string& text, const struct timespec& t) {
  append_decimal(text, static_cast<unsigned long long>(t.tv_sec));
  char nanoseconds[10];
  long ns = t.tv_nsec;
  // Always nine digits, with leading zeros: 5 nanoseconds after second 100 gives "100.000000005:".
  // The colon closes the field, so state_text adds none after a time.
  for (int i = 8; i >= 0; i--, ns /= 10) nanoseconds[i] = static_cast<char>('0' + ns % 10);
  nanoseconds[9] = ':';
  text += '.';
  text.append(nanoseconds, 10);
}

// Written by hand, not by printf: a run that uses the font-map cache
// states some twenty files.
std::string state_text(char kind, const struct timespec& modified, const struct timespec& changed, int64_t size,
                       uint64_t inode, uint64_t device, unsigned mode) {
  std::string text;
  text.reserve(80);
  text += kind;
  text += ':';
  append_time(text, modified);
  append_time(text, changed);
  append_decimal(text, static_cast<unsigned long long>(size));
  text += ':';
  append_decimal(text, inode);
  text += ':';
  append_decimal(text, device);
  text += ':';
  char octal[8];
  int i = 0;
  // Only the permission bits are kept, at most four octal digits; the file type is already told by
  // `kind`.
  mode &= 07777;
  do octal[i++] = static_cast<char>('0' + mode % 8);
  while ((mode /= 8) != 0);
  while (i > 0) text += octal[--i];
  return text;
}

std::string stat_text(const struct stat& st) {
  char kind = S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : 'o';
  return state_text(kind, st.st_mtim, st.st_ctim, static_cast<int64_t>(st.st_size),
                    static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_dev), st.st_mode);
}

struct timespec from_ns(int64_t ns) {
  struct timespec t;
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  return t;
}

}  // namespace

// A file that cannot be looked at gives "-", which no real state equals, since those start with a
// letter.
std::string file_state(const char* path) {
  struct stat st;
  return stat(path, &st) != 0 ? "-" : stat_text(st);
}

std::string open_file_state(FILE* file) {
  struct stat st;
  return fstat(fileno(file), &st) != 0 ? "-" : stat_text(st);
}

// For times since 1970 this is the text file_state gives for the same directory, without another
// look at it.
std::string directory_state(const DirectoryIdentity& identity) {
  return state_text('d', from_ns(identity.modified_ns), from_ns(identity.changed_ns), identity.size, identity.inode,
                    identity.device, identity.mode);
}

bool make_directories(const std::string& path) {
  // The search starts at 1 to pass over a root slash: "/a/b" makes "/a" and then "/a/b". EEXIST is
  // accepted even for a plain file, so the check at the end decides.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return is_directory(path.c_str());
}

std::string temporary_name(const std::string& name) {
  static unsigned counter = 0;
  // The process number keeps two processes apart, the counter two calls in one process. The name
  // stays in the target's directory, as rename cannot cross file systems.
  return name + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
}

bool replace_file(const std::string& name, const std::string& text) {
  std::string temporary = temporary_name(name);
  FILE* f = fopen(temporary.c_str(), "wx");
  if (f == nullptr) return false;
  bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that it runs even after a short write, and because buffered data may
  // fail only there. The old file stays untouched until the rename.
  if (fclose(f) == 0 && written && rename(temporary.c_str(), name.c_str()) == 0) return true;
  remove(temporary.c_str());
  return false;
}

std::string user_cache_directory() {
  const char* xdg = getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is passed over in favour of HOME, and an empty result means there is
  // no cache directory.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] == '\0') return "";
  std::string dir = home;
  if (dir.back() != '/') dir += '/';
  return dir + ".cache";
}

namespace {

bool is_executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The environment of the child: ours, with the given entries added or
// replacing those of the same name.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra)
      if (x.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into the strings of `list`, which must outlive them unchanged. The null
// pointer at the end is how the spawn calls find the end.
std::vector<char*> c_strings(std::vector<std::string>& list) {
  std::vector<char*> out;
  for (std::string& s : list) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

namespace {
uint32_t started_programs = 0;
}

uint32_t programs_started() { return started_programs; }

// Returns the child's exit code, 128 plus the signal number if a signal ended it (9 gives 137), or
// 127 when it could not be started or waited for.
int start_program_and_wait(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
  if (argv.empty() || argv[0].empty()) return 127;
  std::vector<std::string> args = argv;
  std::vector<std::string> env = child_environment(environment);
  bool search_path = args[0].find('/') == std::string::npos;
  // A bare name is looked for beside our own executable first, and in PATH only when it is not
  // there.
  if (search_path) {
    std::string beside = executable_directory() + "/" + args[0];
    if (!executable_directory().empty() && is_executable_file(beside)) {
      args[0] = beside;
      search_path = false;
    }
  }
  std::vector<char*> c_args = c_strings(args);
  std::vector<char*> c_env = c_strings(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads nothing from our input, and its output joins standard error, so it cannot mix
  // into what we write to standard output.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  // Text still buffered must go out now, or it would appear after the child's messages.
  fflush(stdout);
  fflush(stderr);
  pid_t pid;
  int started = search_path
                    ? posix_spawnp(&pid, c_args[0], &actions, nullptr, c_args.data(), c_env.data())
                    : posix_spawn(&pid, c_args[0], &actions, nullptr, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return 127;
  started_programs++;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 127;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

// Reads at a given place without moving the descriptor's offset. Short reads are continued; false
// means an error or that the file ended early, with `into` perhaps partly filled.
bool read_file_at(FILE* file, char* into, size_t bytes, uint64_t offset) {
  while (bytes > 0) {
    ssize_t n = pread(fileno(file), into, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    bytes -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Goes past the stream's buffer, so it must not follow buffered reads, which may have moved the
// descriptor further than the caller has read. Both the end of the file and an error give 0.
size_t read_unbuffered(FILE* file, void* into, size_t bytes) {
  for (;;) {
    ssize_t n = read(fileno(file), into, bytes);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return 0;
  }
}

int64_t open_file_size(FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int64_t open_files_allowed() {
  struct rlimit limit {};
  // No limit, a limit too large for the type and a failed query all give the largest number.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(INT64_MAX))
    return INT64_MAX;
  return static_cast<int64_t>(limit.rlim_cur);
}
