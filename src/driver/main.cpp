// Program entry: with no arguments the options are asked for at a prompt.
#include <csignal>

#include "driver/options.h"
#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // A file-size limit makes the write fail (a fatal error with its message)
  // instead of killing the program.
  signal(SIGXFSZ, SIG_IGN);
  // Ctrl-C, a kill or a closed terminal leaves no half-written output.
  remove_temporaries_on_signals(argv[0]);
  if (argc == 1) {
    static char* typed[32];
    write_usage();
    int count = prompt_for_options(typed);
    typed[0] = argv[0];
    run_main(count, typed);
  }
  run_main(argc, argv);
}
