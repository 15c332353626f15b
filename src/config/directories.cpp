#include "config/directories.h"

#include <cstring>

#include "config/trees.h"
#include "platform/platform.h"

DirectoryMemo directory_memo;

namespace {

constexpr size_t most_known = 512;

// Handles kept open at most; directories past them are opened by full name.
// Under a low limit of open files they take no more than a quarter of what
// lies above 64, and none below it: the files the run opens (the DVI file,
// the output, fonts, libraries, figures) keep the room they had without them.
int32_t most_handles() {
  // The limit is asked for once: it does not change while kolmo runs.
  if (directory_memo.most_handles < 0) {
    const int64_t room = (open_files_allowed() - 64) / 4;
    directory_memo.most_handles = room <= 0 ? 0 : room < 64 ? static_cast<int32_t>(room) : 64;
  }
  return directory_memo.most_handles;
}

KnownDirectory* lookup(const std::string& path) {
  for (KnownDirectory& d : directory_memo.known)
    if (d.path == path) return &d;
  return nullptr;
}

// The directory, looked up on first use; null when it cannot be kept.
const KnownDirectory* directory(const std::string& path) {
  if (KnownDirectory* d = lookup(path)) return d;
  if (directory_memo.known.size() >= most_known || directory_memo.handles >= most_handles()) return nullptr;
  int handle = open_directory_handle(path.c_str());
  if (handle == -2) return nullptr;  // no answer, nothing to remember
  if (handle >= 0) directory_memo.handles++;
  directory_memo.known.push_back(KnownDirectory{path, handle});
  return &directory_memo.known.back();
}

}  // namespace

void forget_if_stale() {
  if (directory_memo.programs_started != programs_started()) forget_directories();
}

FILE* open_input(const char* name, const char* mode) {
  forget_if_stale();
  const char* slash = strrchr(name, '/');
  // Only a plain last name is looked up in a directory handle; "." and
  // ".." (and a name ending in "/") go to the system whole.
  const char* base = slash != nullptr ? slash + 1 : nullptr;
  if (base == nullptr || *base == '\0' || strcmp(base, ".") == 0 || strcmp(base, "..") == 0)
    return open_regular_file(name, mode);
  std::string dir = slash == name ? std::string("/") : std::string(name, slash);
  const KnownDirectory* d = directory(dir);
  if (d == nullptr) return open_regular_file(name, mode);
  if (d->handle < 0) return nullptr;
  return open_regular_file_in(d->handle, base, mode);
}

bool directory_known_missing(const std::string& path) {
  forget_if_stale();
  const KnownDirectory* d = lookup(path);
  return d != nullptr && d->handle < 0;
}

void forget_directories() {
  for (const KnownDirectory& d : directory_memo.known) close_directory_handle(d.handle);
  directory_memo = DirectoryMemo{};
  directory_memo.programs_started = programs_started();
  tex_trees.trees.clear();
}
