// Colour specials keep a stack of colours and a page background. The scan
// notes the state each page starts in, so that a page printed out of order
// (reversed, selected, in another section) starts in the colours the pages
// before it in the file left.
#pragma once
#include <cstdint>

constexpr int color_stack_room = 3000;
constexpr int background_room = 120;
// Sized so that with tens of thousands of pages a lookup still walks only a
// few records of a bucket.
constexpr int page_color_buckets = 8191;

// The colour state at the start of one page, recorded in the scan before
// output: one allocation sized for its stack text. A page that starts in
// the state a document starts in ("Black" alone, no background) gets no
// record unless a background special on it needs one, so a document
// without colour keeps none.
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
// At the start of every page (after its bop is read): the state recorded for
// the page at `page_position`, or a new record of the state in force. With
// `writing` set the page's background and colour are also written.
void restore_page_colors(int32_t page_position, int32_t page_number, int writing);
// The colour specials: with `writing` clear they only change the state (the
// scan before output), with it set they also write the colour.
void push_color(const char* text, int writing);
void pop_color(int writing);
void set_color(const char* text, int writing);
// The page background from the page of the special on (scan only).
void set_background(const char* text);
// One colour: literal PostScript after a double quote, a named colour, or
// a model and its values ("rgb 1 0 0" gives 1 0 0 TeXcolorrgb).
void emit_color(const char* text);
