// Program entry: with no arguments the options are asked for at a prompt.
#include <csignal>

#include "driver/options.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  // A file-size limit makes the write fail (a fatal error with its message)
  // instead of killing the program.
  signal(SIGXFSZ, SIG_IGN);
  if (argc == 1) {
    static char* typed[32];
    write_usage();
    int count = prompt_for_options(typed);
    typed[0] = argv[0];
    run_main(count, typed);
  }
  run_main(argc, argv);
}
