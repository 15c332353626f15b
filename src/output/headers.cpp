// Header queue and printer memory accounting (see headers.h).
#include "output/headers.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/budget.h"
#include "base/messages.h"
#include "base/numbers.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/paths.h"
#include "output/copy.h"
#include "output/subsets.h"

// Queues header files by name, charges their cost to printer_memory and later copies them out in
// queue order. Queueing appends to a linked list and, once costing is on, finds the file's cost at
// once, so a missing file can end the run there. Sending walks the list with list_step, which puts
// each item's font tag and document flag into the shared state before copy_file is called. The
// same font tag is read when an item is appended, so it must be set before queueing.
HeaderState headers;
HeaderRequests header_requests;

// A cost comment is looked for in the first kilobyte only.
constexpr int32_t cost_window = 1024;
// What a header whose comment gives a negative cost is charged.
constexpr int32_t unknown_cost = 35000;

int list_append_unique(HeaderItem** list, const char* name) {
  // link points at the pointer to fill, so an empty list and the tail of a longer one are handled
  // alike.
  HeaderItem** link = list;
  for (; *link != nullptr; link = &(*link)->next) {
    if (strcmp((*link)->file_name, name) == 0) return 0;
  }
  size_t n = strlen(name);
  auto* item = static_cast<HeaderItem*>(allocate(static_cast<int32_t>(sizeof(HeaderItem) + n + 1)));
  item->next = nullptr;
  // Only the pointer is kept, so the tag's text must outlive the item; the file name is copied.
  item->font_name = headers.font_tag;
  item->named_by_document = false;
  memcpy(item->file_name, name, n + 1);
  *link = item;
  return 1;
}

const char* list_step(HeaderItem** cursor) {
  HeaderItem* item = *cursor;
  if (item == nullptr) return nullptr;
  headers.font_tag = item->font_name;
  headers.document_header = item->named_by_document;
  *cursor = item->next;
  return item->file_name;
}

namespace {

HeaderItem* last_item(HeaderItem* list) {
  while (list != nullptr && list->next != nullptr) list = list->next;
  return list;
}

int queue_item(const char* name, bool named_by_document) {
  // A font file named by anything but a resident font's map line cannot be
  // tied to the glyphs used: it is sent whole.
  if (!font_subsets.resident_download) send_file_whole(name);
  // A repeated name stops here: it is not charged again and keeps the flag of its first request.
  // The whole-file mark above is still made for it.
  if (!list_append_unique(&headers.header_list, name)) return 0;
  last_item(headers.header_list)->named_by_document = named_by_document;
  if (headers.cost_counting == COST_FROM_NEXT) {
    // The list already holds the new item, so this loop charges it along with the earlier ones.
    for (HeaderItem* item = headers.header_list; item != nullptr; item = item->next) {
      header_cost(item->file_name, item->named_by_document);
    }
    headers.cost_counting = COST_ON;
  } else if (headers.cost_counting == COST_ON) {
    header_cost(name, named_by_document);
  }
  return 1;
}

}  // namespace

int queue_header(const char* name) { return queue_item(name, false); }

int queue_document_header(const char* name) { return queue_item(name, true); }

void header_not_found(const char* name, bool named_by_document) {
  std::string text = "! Couldn't find header file " + shown_text(name) + " (" + searched_places(config.header_path);
  if (named_by_document) text += "; also beside the DVI file";
  fatal((text + ")").c_str());
}

FILE* open_header_file(const char* name, bool named_by_document) {
  if (named_by_document) return search_document(config.header_path, name, "r");
  return search(config.header_path, name, "r");
}

int32_t header_file_cost(FILE* file) {
  // Read in pieces of our own: the stream needs no buffer.
  setvbuf(file, nullptr, _IONBF, 0);
  char block[cost_window + 1];
  size_t got = fread(block, 1, cost_window, file);
  // The extra byte of block holds this terminator even when a full 1024 bytes were read.
  block[got] = '\0';
  static const char key[] = "%%VMusage:";
  const size_t key_len = sizeof key - 1;
  bool known = false;
  int32_t cost = 0;
  // The key has 10 characters, so this bound leaves at least 11 bytes after it for the numbers.
  for (size_t i = 0; i + 20 < got; i++) {
    if (memcmp(block + i, key, key_len) != 0) continue;
    const char* text = block + i + key_len;
    int32_t first = 0;
    // The second number is the cost: "%%VMusage: 0 1000" gives 1000. If either cannot be read, the
    // size is used instead.
    known = read_clamped_number(&text, &first) && read_clamped_number(&text, &cost);
    break;
  }
  if (!known) {
    // Counting starts with the bytes already read: a file of 3000 bytes adds 1976 to the first
    // 1024.
    int64_t size = static_cast<int64_t>(got);
    static char rest[1 << 16];
    while ((got = fread(rest, 1, sizeof rest, file)) > 0) size += static_cast<int64_t>(got);
    cost = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
  }
  if (cost < 0) cost = unknown_cost;
  return cost;
}

// a - b, held at the 32-bit limit: a file's cost can be absurd.
static int32_t less(int32_t a, int32_t b) {
  // The subtraction is done in 64 bits: -2000000000 less 2000000000 would overflow 32 bits and is
  // held at INT32_MIN.
  int64_t d = static_cast<int64_t>(a) - b;
  return d < INT32_MIN ? INT32_MIN : static_cast<int32_t>(d);
}

void charge_header_memory(int32_t cost) {
  printer_memory.vm_left = less(printer_memory.vm_left, cost);
  // The test sees the reduced value. With 10000 left, a cost of 4000 leaves 6000 and is also taken
  // from swmem; a further 7000 leaves -1000 and swmem stays as it is.
  if (printer_memory.vm_left > 0) printer_memory.swmem = less(printer_memory.swmem, cost);
}

void header_cost(const char* name, bool named_by_document) {
  int32_t cost = 0;
  // When the subset code supplies the cost, the file is not opened here.
  if (!subset_header_cost(name, &cost)) {
    FILE* file = open_header_file(name, named_by_document);
    if (file == nullptr) header_not_found(name, named_by_document);
    cost = header_file_cost(file);
    fclose(file);
  }
  if (debugging(D_HEADERS)) {
    fprintf(stderr, "Adding header file \"%s\" %ld\n", name, static_cast<long>(cost));
  }
  charge_header_memory(cost);
}

void send_headers() {
  HeaderItem* cursor = headers.header_list;
  while (const char* name = list_step(&cursor)) {
    if (debugging(D_HEADERS)) fprintf(stderr, "Sending header file \"%s\"\n", name);
    copy_file(name);
  }
  // At the end of the list list_step changes nothing, so the last item's flag would otherwise stay
  // set for files copied later.
  headers.document_header = false;
}
