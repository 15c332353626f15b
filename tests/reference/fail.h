// How the reference tools give up on bad input: one message on standard
// error and exit code 2 (distinct from a failed comparison, which is 1).
#pragma once
#include <string>

extern const char* fail_program_name;  // shown before each message
[[noreturn]] void fail(const std::string& message);
