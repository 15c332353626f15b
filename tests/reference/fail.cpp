#include "fail.h"

#include <cstdio>
#include <cstdlib>

const char* fail_program_name = "kolmo-reference";  // tools set their own

void fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", fail_program_name, message.c_str());
  std::exit(2);
}
