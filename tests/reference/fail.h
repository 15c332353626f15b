// How the reference tools give up on bad input: one message on standard
// error and exit code 2 (distinct from a failed comparison, which is 1).
#pragma once
#include <string>

extern const char* fail_program_name;  // shown before each message
// When set, called instead of printing and exiting (the fuzz target's way
// back to its entry); it must not return.
extern void (*fail_handler)(const std::string& message);

[[noreturn]] void fail(const std::string& message);
