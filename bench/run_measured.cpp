// kolmo-run RESULT PROGRAM ARGS...: runs PROGRAM (with this program's
// standard streams and environment) and writes to RESULT one line:
// "exit-status user-seconds system-seconds peak-KiB wall-seconds" of that
// program alone.
//
// The benchmark starts every measured program through this one, which is
// linked statically and holds almost no memory: a program started from
// another counts the memory of its starter in its own peak (the kernel keeps
// the larger of the two across the exec), so started straight from the
// benchmark every small run would show the benchmark's own few MiB.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kolmo-run RESULT PROGRAM ARGS...\n");
    return 2;
  }
  double start = now();
  pid_t pid;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  double wall = now() - start;
  FILE* result = std::fopen(argv[1], "w");
  if (!result) return 1;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(result, "%d %.6f %.6f %ld %.6f\n", code, seconds(usage.ru_utime), seconds(usage.ru_stime),
               usage.ru_maxrss, wall);
  return std::fclose(result) == 0 ? 0 : 1;
}
