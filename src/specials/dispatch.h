// The prefix tables that send each special to its handler, one for the scan
// before output and one for page output. The first row that matches
// decides; the last row of each table matches every text.
#pragma once
#include <cstdint>

enum SpecialMatch : int8_t {
  MATCH_PREFIX,  // the text starts with the row's text, case included
  MATCH_EQUAL,   // the text is the row's text
};

struct SpecialRow {
  const char* prefix;
  SpecialMatch match;
  int16_t skip;                  // leading characters the handler is not given
  bool needs_special_pro;        // the scan queues special.pro for this row
  void (*handler)(char* argument);
};

struct SpecialTable {
  SpecialRow* rows;
  int16_t count;
};
// Written only by the dispatcher (tests may put recorders into the rows).
extern SpecialTable prescan_specials;
extern SpecialTable output_specials;

// State of the special being handled in the scan before output.
struct SpecialPass {
  bool page_printed = false;  // the page of the special will be printed
};
extern SpecialPass special_pass;

// The row of the table that takes the text, and the argument it is given.
const SpecialRow& choose_special(const SpecialTable& table, char* text, char** argument);
