// The small POSIX layer: environment, current directory, the executable's
// own directory, and whether an open stream is a directory.
#pragma once
#include <cstdio>
#include <string>

// The value of an environment variable, or null when it is not set.
const char* environment_value(const char* name);
// The current directory, or "" when it cannot be found.
std::string current_directory();
// The directory holding the running executable, or "" when unknown.
std::string executable_directory();
bool is_directory(const char* path);
// True when the open stream refers to a directory (which opens on POSIX but
// is never a file that a search is looking for).
bool stream_is_directory(FILE* stream);
