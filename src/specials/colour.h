// Colours set by specials nest on a stack, and a page may name a
// background. Pages can come out in another order than the file's (-r,
// page ranges, later sections), so the scan keeps what was in force when
// each page began and the output pass puts it back before the page.
#pragma once
#include <cstdint>

constexpr int color_stack_room = 3000;
constexpr int background_room = 120;
// Sized so that with tens of thousands of pages a lookup still walks only a
// few records of a bucket.
constexpr int page_color_buckets = 8191;

// What was in force as one page began, kept by the scan in one allocation
// that ends with the stack's text. Pages that begin as the document does
// ("Black" alone, no background) are not recorded unless they set a
// background, so colourless documents allocate nothing here.
struct PageColorState {
  PageColorState* next;    // next record of the same bucket
  PageColorState* following;  // the record made after this one
  int32_t page_position;   // where the page's commands start in the DVI file
  char* background;        // background_text
  char background_text[background_room + 1];
  char stack_text[];       // color_stack as it was at the page's start
};

struct ColorState {
  // Entries, bottom first, each a newline and its text; never empty.
  char color_stack[color_stack_room + 1] = "\nBlack";
  char* background_color = nullptr;  // the current page record's background text
  PageColorState* page_color_table[page_color_buckets] = {};
  // Lookups mostly follow the order the records were made in, so the
  // record after the last one found is tried first; a key above the highest
  // made is new without a search.
  PageColorState* last_made = nullptr;
  PageColorState* last_found = nullptr;
  int32_t highest_key = -1;
  // The highest page position seen, with a record or without; a lower one
  // without a record started in the first state.
  int32_t highest_seen = -1;
  // The position of the page being scanned when it has no record, else -1.
  int32_t unrecorded_key = -1;
  int32_t page_number = 0;  // \count0 of the page being handled, for messages
};
extern ColorState color_state;

// Frees the page records and starts the stack with "Black" alone.
void init_colors();
// Called as each page begins, once its bop is read: finds what was kept for
// the page at `page_position` and makes it current, or keeps what is current
// for it. With `writing` set it also paints the background and sets the colour.
void restore_page_colors(int32_t page_position, int32_t page_number, int writing);
// The colour specials. The scan calls them with `writing` clear, to follow
// the stack; the output pass with it set, to write the colours too.
void push_color(const char* text, int writing);
void pop_color(int writing);
void set_color(const char* text, int writing);
// The page background from the page of the special on (scan only).
void set_background(const char* text);
// One colour: literal PostScript after a double quote, a named colour, or
// a model and its values ("rgb 1 0 0" gives 1 0 0 TeXcolorrgb).
void emit_color(const char* text);
