#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

const char* environment_value(const char* name) { return getenv(name); }

std::string current_directory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

std::string executable_directory() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash == 0 ? 1 : slash);
}

bool is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool stream_is_directory(FILE* stream) {
  struct stat st;
  return fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode);
}

bool list_directory(const char* path, std::vector<DirectoryEntry>& entries) {
  DIR* dir = opendir(path);
  if (dir == nullptr) return false;
  int fd = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    bool is_dir = e->d_type == DT_DIR;
    // Only links and file systems without entry types need a look at the inode.
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      is_dir = fstatat(fd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(DirectoryEntry{n, is_dir});
  }
  closedir(dir);
  return true;
}

bool directory_identity(const char* path, uint64_t* device, uint64_t* inode) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  *device = static_cast<uint64_t>(st.st_dev);
  *inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

std::string canonical_name(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return path;
  std::string name = resolved;
  free(resolved);
  return name;
}
