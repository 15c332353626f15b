// Small helpers shared by every floor.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// A blank of configuration and map lines: a space or any control
// character, but not the terminator.
inline bool is_blank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }
// A blank between the words typed at the "Options: " prompt.
inline bool is_prompt_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reverses a list whose link is the first field of each element.
void* reverse_list(void* head);

// The rest of an open file, at most `most` bytes of it.
std::string read_rest(FILE* file, size_t most = static_cast<size_t>(-1));
