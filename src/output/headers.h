// The header queue: PostScript files sent in the prolog, once each, in the
// order they were asked for, with their printer memory cost taken off the
// budget when costing is on.
#pragma once
#include <cstdint>
#include <cstdio>

// One queued file (also one entry of the document's resident font names):
// a single allocation holding the two pointers and the name behind them.
struct HeaderItem {
  HeaderItem* next;       // next in queue order
  const char* font_name;  // PostScript font name for a resident font's first download file
  bool named_by_document; // asked for by a special: looked for beside the document first
  char file_name[];       // as given, terminated
};

// When queued headers are costed against the printer memory budget.
enum CostCounting : int16_t {
  COST_OFF = 0,        // not costed (before the base header)
  COST_FROM_NEXT = 1,  // the next file queued costs everything queued so far
  COST_ON = 2,         // each file is costed as it is queued
};

struct HeaderState {
  HeaderItem* header_list = nullptr;     // the queue, oldest first
  HeaderItem* document_fonts = nullptr;  // resident font names, in order of first use
  CostCounting cost_counting = COST_OFF;
  const char* font_tag = nullptr;        // current font tag for the copier
  bool document_header = false;          // the copier's current file is named by the document
};
extern HeaderState headers;

// Appends name unless an equal one is listed; the new item takes the current
// font tag. Returns 1 when added.
int list_append_unique(HeaderItem** list, const char* name);
// Steps *cursor on; returns the name it stood on (null at the end) and sets
// the current font tag and document_header from that item.
const char* list_step(HeaderItem** cursor);

// Header files asked for while the pages were scanned, queued by the run
// sequence after the scan.
struct HeaderRequests {
  bool finclude_pro_needed = false;  // fonts used inside included figures
  bool texps_pro_needed = false;     // a font was made resident
  bool special_pro_needed = false;
  bool color_pro_needed = false;
};
extern HeaderRequests header_requests;

// Returns 1 when the file was added, 0 when a file of that name is queued.
int queue_header(const char* name);
// The same for a header the document names (a header special): it is
// looked for as the document's files are (search_document), also for its cost.
int queue_document_header(const char* name);
// Takes a header's cost off the memory left in the section and, while
// some is left, off the budget of all sections.
void charge_header_memory(int32_t cost);
// Finds the file and charges its cost (its %%VMusage: comment, else its size).
void header_cost(const char* name, bool named_by_document = false);
// Opens a queued header file along the header path, as the document's file
// when it is one; null when it is not found.
FILE* open_header_file(const char* name, bool named_by_document);
// The fatal message of a missing header, with the places it was looked in.
[[noreturn]] void header_not_found(const char* name, bool named_by_document);
// The cost of a header file, read from its stream, freshly opened and not
// read from yet (it is made unbuffered); the stream is left at the end.
int32_t header_file_cost(FILE* file);
// Copies every queued file into the output, in order.
void send_headers();
