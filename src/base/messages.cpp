// Message reporter, allocator, string pool and the (non-)command runner.
#include "base/messages.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/budget.h"
#include "base/settings.h"
#include "platform/platform.h"

MessageState messages;
StringPool string_pool;
RunHooks run_hooks;

// A fatal message while the PostScript output is open first writes the
// document's closing lines, so the file is complete. A fatal message raised
// while closing must not start the close again.
static void close_open_output() {
  if (messages.closing_output || run_hooks.close_output == nullptr) return;
  messages.closing_output = true;
  run_hooks.close_output();
  messages.closing_output = false;
}

static void write_message(const char* text) {
  if (messages.progress_column > 0) fputc('\n', stderr);
  messages.progress_column = 0;
  fprintf(stderr, "%s: %s\n", messages.program_name, text);
}

void report(const char* text) {
  if (text[0] == '!') fatal(text);
  write_message(text);
}

void reportf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(messages.message_buffer, sizeof messages.message_buffer, format, args);
  va_end(args);
  report(messages.message_buffer);
}

void notice(const char* text) {
  if (!settings.quiet) write_message(text);
}

void noticef(const char* format, ...) {
  if (settings.quiet) return;
  va_list args;
  va_start(args, format);
  vsnprintf(messages.message_buffer, sizeof messages.message_buffer, format, args);
  va_end(args);
  write_message(messages.message_buffer);
}

void fatal(const char* text) {
  write_message(text);
  close_open_output();
  fflush(stderr);
  end_run(1);
}

void fatalf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(messages.message_buffer, sizeof messages.message_buffer, format, args);
  va_end(args);
  fatal(messages.message_buffer);
}

void end_run(int code) {
  if (run_hooks.end_process != nullptr) run_hooks.end_process(code);
  exit(code);
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (2 to 4 bytes,
// no overlong form, no surrogate, at most U+10FFFF) whose character a
// terminal shows rather than obeys; 0 for anything else. Kept out: the C1
// controls U+0080 to U+009F and the bidirectional embeddings, overrides and
// isolates, which can make a name read as another.
size_t shown_sequence(const unsigned char* text, size_t i, size_t length) {
  unsigned char c = text[i];
  size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
  if (c < 0xc2 || c > 0xf4 || i + n > length) return 0;
  uint32_t code = c & (0x7f >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((text[i + k] & 0xc0) != 0x80) return 0;
    code = (code << 6) | (text[i + k] & 0x3f);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code <= 0x9f) return 0;
  if ((code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069)) return 0;
  return n;
}

}  // namespace

std::string shown_text(const char* text, size_t length) {
  std::string out;
  if (text == nullptr) return out;
  if (length > shown_text_limit) length = shown_text_limit;
  out.reserve(length);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    unsigned char c = bytes[i];
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = c >= 0x80 ? shown_sequence(bytes, i, length) : 0) {
      out.append(text + i, n);
      i += n;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

std::string shown_text(const char* text) {
  return text == nullptr ? std::string() : shown_text(text, strnlen(text, shown_text_limit));
}

void progress_write(const char* text) {
  int len = static_cast<int>(strlen(text));
  if (messages.progress_column + len > 75) {
    fputc('\n', stderr);
    messages.progress_column = 0;
  }
  fputs(text, stderr);
  messages.progress_column = static_cast<int16_t>(messages.progress_column + len);
}

namespace {

// Each block starts with its links in the list of live blocks; the header
// keeps the block's own alignment.
union alignas(std::max_align_t) BlockHeader {
  struct {
    BlockHeader* prev;
    BlockHeader* next;
  } links;
  std::max_align_t align;
};

BlockHeader* live_blocks = nullptr;

}  // namespace

void* allocate(int32_t size) {
  if (size > max_allocation) report("! can't allocate more than 64K!");
  if (size <= 0) size = 1;
  messages.allocation_total += size;
  if (debugging(D_MEMORY)) fprintf(stderr, "Alloc %ld\n", static_cast<long>(size));
  auto* h = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + static_cast<size_t>(size)));
  if (h == nullptr) report("! no memory");
  h->links.prev = nullptr;
  h->links.next = live_blocks;
  if (live_blocks != nullptr) live_blocks->links.prev = h;
  live_blocks = h;
  return h + 1;
}

void release(void* block) {
  if (block == nullptr) return;
  BlockHeader* h = static_cast<BlockHeader*>(block) - 1;
  if (h->links.prev != nullptr)
    h->links.prev->links.next = h->links.next;
  else
    live_blocks = h->links.next;
  if (h->links.next != nullptr) h->links.next->links.prev = h->links.prev;
  free(h);
}

void release_all_allocations() {
  while (live_blocks != nullptr) {
    BlockHeader* next = live_blocks->links.next;
    free(live_blocks);
    live_blocks = next;
  }
}

void pool_new_block() {
  char* block = static_cast<char*>(allocate(pool_block_size));
  string_pool.block_start = block;
  string_pool.limit = block + pool_block_room;
  block[0] = '\0';
  string_pool.next_free = block + 1;
}

void pool_reserve_check() {
  if (string_pool.next_free - string_pool.block_start > pool_block_size / 2) pool_new_block();
}

char* pool_store(const char* text) {
  if (text == nullptr) return nullptr;
  return pool_store_bytes(text, strlen(text));
}

char* pool_store_bytes(const char* text, size_t n) {
  if (string_pool.block_start == nullptr) pool_new_block();
  // Compared as lengths, so a huge text never forms a pointer past the block.
  auto room = [] { return static_cast<size_t>(string_pool.limit - string_pool.next_free); };
  if (n >= room()) pool_new_block();
  if (n >= room()) report("! out of string space");
  char* copy = string_pool.next_free;
  memcpy(copy, text, n);
  copy[n] = '\0';
  string_pool.next_free += n + 1;
  return copy;
}

// Appends as much of piece as fits, keeping the text within 255 characters.
static void append_cut(char* buffer, size_t size, const char* piece) {
  size_t used = strlen(buffer);
  if (used + 1 >= size) return;
  strncat(buffer, piece, size - 1 - used);
}

int run_command(const char* command) {
  char buffer[256] = "";
  append_cut(buffer, sizeof buffer, "Windows can't do system(\"");
  if (command != nullptr) append_cut(buffer, sizeof buffer, shown_text(command).c_str());
  append_cut(buffer, sizeof buffer, "\");");
  report(buffer);
  return 1;
}

int run_program(const char* command, const std::vector<std::string>& environment) {
  std::vector<std::string> argv;
  for (const char* p = command; *p != '\0';) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    if (p > start) argv.emplace_back(start, p);
  }
  if (argv.empty()) return 1;
  int code = start_program_and_wait(argv, environment);
  if (code == 127)
    reportf("Could not run %.200s", shown_text(argv[0].c_str()).c_str());
  else if (code > 128)
    reportf("%.200s was stopped by signal %d", shown_text(argv[0].c_str()).c_str(), code - 128);
  return code;
}

void reset_base_state() {
  release_all_allocations();
  settings = Settings{};
  messages = MessageState{};
  string_pool = StringPool{};
  printer_memory = PrinterMemory{};
}
