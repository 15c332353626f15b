/*
 * Gives an installed handler the message first; should it return, the message is still printed and
 * the process exits.
 */
#include "fail.h"

#include <cstdio>
#include <cstdlib>

const char* fail_program_name = "kolmo-reference";  // tools set their own
void (*fail_handler)(const std::string& message) = nullptr;

void fail(const std::string& message) {
  if (fail_handler) fail_handler(message);
  std::fprintf(stderr, "%s: %s\n", fail_program_name, message.c_str());
  std::exit(2);
}
