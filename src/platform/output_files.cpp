// Output files written beside their name and renamed over it when whole,
// and their removal when the run is interrupted (see platform.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace {

// The temporary files being written, for the signal handler: fixed storage
// it can read at any moment. One is open at a time (-i closes each section
// file before the next); a few slots leave room.
struct TemporarySlot {
  volatile sig_atomic_t used = 0;
  char path[4096] = {};
  char note[4608] = {};
  size_t note_length = 0;
};
TemporarySlot temporaries[4];

const char* interrupted_program = "kolmo";

TemporarySlot* slot_of(const std::string& path) {
  for (TemporarySlot& s : temporaries)
    if (s.used != 0 && path == s.path) return &s;
  return nullptr;
}

bool take_slot(const std::string& path) {
  if (path.size() >= sizeof temporaries[0].path) return false;
  for (TemporarySlot& s : temporaries) {
    if (s.used != 0) continue;
    memcpy(s.path, path.c_str(), path.size() + 1);
    s.note[0] = '\0';
    s.note_length = 0;
    s.used = 1;
    return true;
  }
  return false;
}

void free_slot(const std::string& path) {
  if (TemporarySlot* s = slot_of(path)) s->used = 0;
}

// Only what is safe in a signal handler: unlink, write, raise.
void remove_temporaries(int signal_number) {
  for (TemporarySlot& s : temporaries) {
    if (s.used == 0) continue;
    unlink(s.path);
    if (s.note_length > 0) {
      ssize_t ignored = write(STDERR_FILENO, s.note, s.note_length);
      (void)ignored;
    }
    s.used = 0;
  }
  // The handler was installed to run once (SA_RESETHAND): the signal, now
  // with its default action, ends the process when the handler returns, so
  // the parent sees the signal, not an exit code.
  raise(signal_number);
}

// The signals that remove temporaries wait while a slot and its file do not
// agree; the returned mask puts them back.
sigset_t hold_removal_signals() {
  sigset_t blocked, before;
  sigemptyset(&blocked);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signal_number);
  sigprocmask(SIG_BLOCK, &blocked, &before);
  return before;
}

std::string directory_of(const std::string& name) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string base_of(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Whether `name` may be replaced by renaming another file over it: a new
// name, or a regular file of ours with no other links that we may write, in
// a directory we may write. A link, a device, a FIFO, a file of another
// owner or with more names, or a directory we cannot write is written in
// place, as the user would have it written through; a file we may not
// write, or a name of a directory, fails to open as it always did.
bool replaceable(const char* name, const std::string& directory, struct stat* old, bool* exists) {
  *exists = false;
  size_t length = strlen(name);
  if (length == 0 || name[length - 1] == '/') return false;
  if (lstat(name, old) == 0) {
    if (!S_ISREG(old->st_mode) || old->st_nlink > 1 || old->st_uid != geteuid()) return false;
    if (access(name, W_OK) != 0) return false;
    *exists = true;
  } else if (errno != ENOENT) {
    return false;
  }
  return access(directory.c_str(), W_OK | X_OK) == 0;
}

// A name no other file has, in the output's directory: ".<name>.kolmo-XXXXXX",
// created with `mode` (less the umask).
int create_temporary(const std::string& directory, const std::string& base, mode_t mode, std::string& path) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static uint32_t state = 0;
  if (state == 0) state = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(time(nullptr));
  // A long name keeps its start: the temporary's own name must fit.
  std::string stem = directory + "/." + base.substr(0, 200) + ".kolmo-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = stem;
    for (int i = 0; i < 6; ++i) {
      state = state * 1103515245u + 12345u;
      path += letters[(state >> 16) % (sizeof letters - 1)];
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

FILE* open_output_file(const char* name, std::string& temporary) {
  temporary.clear();
  std::string directory = directory_of(name);
  struct stat old {};
  bool exists = false;
  if (replaceable(name, directory, &old, &exists)) {
    std::string path;
    // A new output gets 0666 less the umask. One that replaces a file
    // starts private and takes that file's mode once its group is set: a
    // file others could not read must not be open to them in between.
    // A signal coming before the new file is in its slot would leave it behind.
    sigset_t before = hold_removal_signals();
    int fd = create_temporary(directory, base_of(name), exists ? 0600 : 0666, path);
    bool held = fd >= 0 && take_slot(path);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (held) {
      if (exists) {
        // The replaced file's group and mode; where the system refuses
        // them (a group we are not in) the new file keeps its own.
        int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        ignored = fchmod(fd, old.st_mode & 07777);
        (void)ignored;
      }
      if (FILE* f = fdopen(fd, "w")) {
        temporary = path;
        return f;
      }
      free_slot(path);
    }
    if (fd >= 0) {
      close(fd);
      unlink(path.c_str());
    }
  }
  // Written in place, as the file is, or as a last resort when no
  // temporary file can be made beside it.
  return fopen(name, "w");
}

void set_interrupt_note(const std::string& temporary, const std::string& note) {
  TemporarySlot* s = slot_of(temporary);
  if (s == nullptr) return;
  std::string line = std::string(interrupted_program) + ": " + note + "\n";
  size_t n = line.size() < sizeof s->note ? line.size() : sizeof s->note - 1;
  s->note_length = 0;
  memcpy(s->note, line.data(), n);
  s->note_length = n;
}

int commit_output_file(const std::string& temporary, const char* name) {
  // Once renamed the file is the output: a signal must not then say it was
  // removed and the name kept as it was.
  sigset_t before = hold_removal_signals();
  int failure = rename(temporary.c_str(), name) == 0 ? 0 : errno;
  if (failure != 0) unlink(temporary.c_str());
  free_slot(temporary);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return failure;
}

void discard_output_file(const std::string& temporary) {
  unlink(temporary.c_str());
  free_slot(temporary);
}

void remove_temporaries_on_signals(const char* program_name) {
  if (program_name != nullptr) interrupted_program = program_name;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    // A signal the parent ignored (nohup, a background job) stays ignored.
    if (sigaction(signal_number, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = remove_temporaries;
    sigemptyset(&act.sa_mask);
    for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&act.sa_mask, other);
    act.sa_flags = SA_RESETHAND;
    sigaction(signal_number, &act, nullptr);
  }
}
