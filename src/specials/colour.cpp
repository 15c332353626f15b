// The colour stack and page backgrounds, and the per-page records that let
// any page be printed in the colours the file gives it.
#include "specials/colour.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "output/primitives.h"
#include "specials/keywords.h"

// Keeps the open colours as one text: a push appends an entry, a pop cuts off the last and a
// global change replaces them all. restore_page_colors ties that text to pages. Its first call for
// a position stores the state in force in a new record, and a later call for the same position
// brings the record back. set_background writes into the current page's record, so a background
// met anywhere on a page in the scan is there when output starts that page.
ColorState color_state;

namespace {

const char* skip_blanks(const char* p) {
  while (*p != '\0' && is_special_blank(*p)) p++;
  return p;
}

// Relies on the stack holding at least one newline, since strrchr would otherwise give null.
// set_color keeps this true by pushing right after it empties the text.
const char* top_entry() { return strrchr(color_state.color_stack, '\n') + 1; }

bool only_bottom_entry() { return strchr(color_state.color_stack + 1, '\n') == nullptr; }

// Console progress may be mid-line; these lines start on a fresh one.
void fresh_line() {
  if (messages.progress_column > 0) fputc('\n', stderr);
  messages.progress_column = 0;
}

PageColorState* find_record(int32_t key) {
  ColorState& c = color_state;
  if (PageColorState* last = c.last_found) {
    if (last->page_position == key) return last;
    if (last->following != nullptr && last->following->page_position == key)
      return c.last_found = last->following;
  }
  if (key > c.highest_key) return nullptr;
  // Keys are not negative here, so the remainder is a valid index: 20000 falls in bucket 3618.
  PageColorState* r = c.page_color_table[key % page_color_buckets];
  while (r != nullptr && r->page_position != key) r = r->next;
  if (r != nullptr) c.last_found = r;
  return r;
}

constexpr char first_stack[] = "\nBlack";

// A record of `stack` and `background` for the page at `key`.
PageColorState* new_record(int32_t key, const char* stack, const char* background) {
  size_t stack_length = strlen(stack);
  auto* r = static_cast<PageColorState*>(allocate(static_cast<int32_t>(sizeof(PageColorState) + stack_length + 1)));
  r->page_position = key;
  memcpy(r->stack_text, stack, stack_length + 1);
  strcpy(r->background_text, background);  // never longer than background_room
  r->background = r->background_text;
  PageColorState*& bucket = color_state.page_color_table[key % page_color_buckets];
  r->next = bucket;
  bucket = r;
  ColorState& c = color_state;
  r->following = nullptr;
  if (c.last_made != nullptr) c.last_made->following = r;
  c.last_made = c.last_found = r;
  if (key > c.highest_key) c.highest_key = key;
  return r;
}

const char* background_in_force() {
  return color_state.background_color != nullptr ? color_state.background_color : "";
}

// The state of a document's start: "Black" alone and no background.
bool in_first_state() {
  return strcmp(color_state.color_stack, first_stack) == 0 && background_in_force()[0] == '\0';
}

void paint_background(const char* background) {
  if (background[0] == '\0' || strcmp(background, "White") == 0) return;
  // The gsave and grestore pair keeps the background's colour from staying in force for the page's
  // text.
  emit_word("gsave");
  emit_color(background);
  emit_word("clippath fill grestore");
}

}  // namespace

void init_colors() {
  // No record made: the buckets are all empty, nothing to walk.
  if (color_state.last_made != nullptr) {
    for (PageColorState*& bucket : color_state.page_color_table) {
      while (bucket != nullptr) {
        PageColorState* next = bucket->next;
        release(bucket);
        bucket = next;
      }
    }
  }
  strcpy(color_state.color_stack, "\nBlack");
  color_state.background_color = nullptr;
  color_state.last_made = color_state.last_found = nullptr;
  color_state.highest_key = -1;
  color_state.highest_seen = -1;
  color_state.unrecorded_key = -1;
}

void emit_color(const char* text) {
  text = skip_blanks(text);
  if (text[0] == '"') {
    emit_word(text + 1);
    return;
  }
  const char* end = text;
  while (*end != '\0' && !is_special_blank(*end)) end++;
  // If only blanks follow the first word, it is a colour name such as "Red" and is written as it
  // stands.
  const char* values = skip_blanks(end);
  if (*values == '\0') {
    emit_word(text);
    return;
  }
  emit_word(values);
  // A model name past 100 characters is cut, which keeps the name in its buffer.
  char procedure[8 + 100 + 1];
  int model_length = static_cast<int>(end - text) < 100 ? static_cast<int>(end - text) : 100;
  snprintf(procedure, sizeof procedure, "TeXcolor%.*s", model_length, text);
  emit_word(procedure);
}

void push_color(const char* text, int writing) {
  size_t length = strlen(color_state.color_stack);
  size_t added = strlen(text);
  // A push writes length + added + 2 bytes, for the newline and the terminator. At the limit of
  // 2997 that is 2999 of the array's 3001.
  if (length + added > color_stack_room - 3) report("! out of color stack space");
  char* end = color_state.color_stack + length;
  *end = '\n';
  memcpy(end + 1, text, added + 1);
  if (writing) emit_color(text);
}

void pop_color(int writing) {
  // The bottom entry stays, so a pop without a push changes nothing and writes nothing.
  if (only_bottom_entry()) return;
  *strrchr(color_state.color_stack, '\n') = '\0';
  if (writing) emit_color(top_entry());
}

void set_color(const char* text, int writing) {
  if (!only_bottom_entry() && !writing) {
    fresh_line();
    fputs("You've mistakenly made a global color change ", stderr);
    fprintf(stderr, "to %s within nested colors\n", shown_text(text).c_str());
    fprintf(stderr, "on page %ld. Will try to recover.\n", static_cast<long>(color_state.page_number));
  }
  // Open pushes are dropped too: "\nBlack\nRed" set to Blue becomes "\nBlue", and the pops still
  // to come are then ignored.
  color_state.color_stack[0] = '\0';
  push_color(text, writing);
}

void set_background(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  if (strlen(text) > background_room) {
    report(" color name too long; ignored");
    return;
  }
  if (color_state.background_color == nullptr) {
    if (color_state.unrecorded_key < 0) return;  // no page begun
    // The page started in the first state and had no record: it gets one now.
    PageColorState* r = new_record(color_state.unrecorded_key, first_stack, "");
    color_state.unrecorded_key = -1;
    color_state.background_color = r->background;
  }
  strcpy(color_state.background_color, text);
}

void restore_page_colors(int32_t page_position, int32_t page_number, int writing) {
  ColorState& c = color_state;
  c.page_number = page_number;
  // Positions are never negative; a failed tell gives a key of its own.
  int32_t key = page_position < 0 ? 0 : page_position;
  c.unrecorded_key = -1;
  PageColorState* r = find_record(key);
  if (r != nullptr) {
    strcpy(c.color_stack, r->stack_text);
    c.background_color = r->background;
    if (writing) paint_background(r->background);
  } else if (key <= c.highest_seen) {
    // A page met before without a record started in the first state.
    strcpy(c.color_stack, first_stack);
    c.background_color = nullptr;
    c.unrecorded_key = key;
  } else if (!writing && in_first_state()) {
    c.background_color = nullptr;
    c.unrecorded_key = key;
  } else {
    r = new_record(key, c.color_stack, background_in_force());
    c.background_color = r->background;
  }
  if (key > c.highest_seen) c.highest_seen = key;
  if (writing && strcmp(top_entry(), "Black") != 0) emit_color(top_entry());
}
