// Message reporter, checked allocator, string pool and the command runner.
// A message text that begins with '!' is fatal: report() closes the output
// with its closing lines and exits with code 1; it never returns then.
// Every end of the process goes through end_run().
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the floors above install: the closing of the output on a fatal
// message, and (tests and fuzz targets only) a replacement for ending the
// process, which must not return.
struct RunHooks {
  void (*close_output)() = nullptr;
  void (*end_process)(int code) = nullptr;
};
extern RunHooks run_hooks;

struct MessageState {
  const char* program_name = "kolmo";
  int16_t progress_column = 0;  // characters of progress on the current console line
  int32_t allocation_total = 0;
  char message_buffer[1024];    // shared buffer for formatted messages
  bool closing_output = false;  // a fatal message is closing the output
};
extern MessageState messages;

void report(const char* text);
// A notice: news of what the run does (fonts made, files read or appended
// to), written as a warning is, except that -q silences it. Warnings and
// errors go through report and always show.
void notice(const char* text);
void noticef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into messages.message_buffer and reports it.
void reportf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The fatal path: text begins with '!'. Reports it, closes the output and
// ends the run with code 1.
[[noreturn]] void fatal(const char* text);
[[noreturn]] void fatalf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the process with `code` (through run_hooks.end_process when set).
[[noreturn]] void end_run(int code);

// A text from outside kolmo (a file name, a font name, a special's words, a
// line of a file) as a message shows it: printable ASCII and well-formed
// UTF-8 characters stay; every other byte, and the characters a terminal
// could take as a command or that reorder the text (control characters, DEL,
// C1 controls, bidirectional controls), becomes "?". At most
// shown_text_limit bytes of the text are looked at, so a character cut
// there shows as "?".
constexpr size_t shown_text_limit = 255;
std::string shown_text(const char* text);
// The same for `length` bytes, which may include NULs.
std::string shown_text(const char* text, size_t length);

// Writes a piece of console progress to standard error, starting a new line
// first when the piece would reach column 76.
void progress_write(const char* text);

// Storage for the run. Every block is recorded, so that one may be given
// back early (release) and all of them freed when the run's state is reset
// (tests and fuzz targets convert many inputs in one process).
void* allocate(int32_t size);
// Frees a block allocate() gave; null is ignored.
void release(void* block);
// Frees every block allocate() gave that is not released yet.
void release_all_allocations();

// Limits of allocate() and of the string pool.
constexpr int32_t max_allocation = 65500;
constexpr int32_t pool_block_size = 25000;
constexpr int32_t pool_block_room = 24800;  // usable bytes; the rest is a reserve for short tails

struct StringPool {
  char* block_start = nullptr;
  char* next_free = nullptr;
  char* limit = nullptr;  // block_start + 24800; the 200 bytes behind it are a reserve
};
extern StringPool string_pool;

void pool_new_block();
void pool_reserve_check();
char* pool_store(const char* text);
// The n bytes at `text` (no terminator needed), stored with a terminator.
char* pool_store_bytes(const char* text, size_t n);

// Puts the base floor's state (settings, messages, string pool, memory
// budget) back to its start and frees every allocated block; the hooks stay
// as installed.
void reset_base_state();

// Commands of figure filters and configuration files are never run: reports
// and returns 1 (failure).
int run_command(const char* command);
// Runs the font generator: the command is split at blanks into a program and
// its arguments, started directly (never through a shell) with `environment`
// added, and waited for. Returns its exit code; one that cannot be started
// or that is stopped by a signal is reported.
int run_program(const char* command, const std::vector<std::string>& environment);
