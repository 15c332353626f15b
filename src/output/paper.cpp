// Paper choice: by name (-t), by size (-T or a papersize special), else the
// first configured paper; crop marks make the page half an inch larger each
// way. The chosen paper's size may be written into it when it accepts any
// size or when a size was asked for without a matching paper.
#include "output/paper.h"

#include <cstdlib>
#include <string>

#include "config/config.h"
#include "base/messages.h"
#include "base/settings.h"
#include "output/document.h"
#include "output/headers.h"

// Settles which paper the run uses and the page size that goes with it. choose_paper tries the
// name first, then the size, then falls back to the first configured paper or the built-in one,
// and finally makes page size and paper agree. document_paper holds the size as the page is seen,
// turned when landscape is set, while a PaperSize is normally matched upright, hence the swaps of
// width and height. Sizes may be written into the chosen entry itself, so config.paper_list can
// change.
PaperState paper;
DocumentPaper document_paper;

namespace {

// The difference is taken in 64 bits so that it can't overflow. A width of 41442509 still matches
// letter's 40258437, being exactly the tolerance away; one more does not.
bool lengths_match(int32_t a, int32_t b) { return std::llabs(int64_t{a} - b) <= paper_tolerance; }

void take_default_size() {
  report("warning: -k crop marks wanted, but no paper size specified; using default");
  const PaperSize& d = paper.default_paper;
  document_paper.paper_width = document_paper.landscape ? d.height : d.width;
  document_paper.paper_height = document_paper.landscape ? d.width : d.height;
}

void add_crop_marks() {
  // If either length is missing, both are replaced, so a width given alone is dropped here.
  if (document_paper.paper_width == 0 || document_paper.paper_height == 0) take_default_size();
  document_paper.paper_width += crop_margin;
  document_paper.paper_height += crop_margin;
  // The queue must still be unsent at this point for crop.pro to reach the output.
  queue_header("crop.pro");
}

// Names the papers -t can choose, each name once, in the order of the files.
void report_known_papers() {
  std::string names;
  for (PaperSize* p = config.paper_list; p != nullptr; p = p->next) {
    bool again = false;
    // A repeated name is listed at its last entry, the same entry choose_by_name ends up with.
    for (PaperSize* q = p->next; q != nullptr; q = q->next) again = again || names_equal_nocase(p->name, q->name);
    if (!again) names += " " + shown_text(p->name);
  }
  if (names.empty()) names = " (none)";
  reportf("known papers:%s", names.c_str());
}

void choose_by_name() {
  bool found = false;
  // The loop runs on after a match, so the last entry of that name wins.
  for (PaperSize* p = config.paper_list; p != nullptr; p = p->next) {
    if (names_equal_nocase(p->name, settings.paper_format)) {
      paper.chosen_paper = p;
      found = true;
    }
  }
  if (!found) {
    report("no match for papersize");
    report_known_papers();
  }
}

PaperSize* find_size(bool turned) {
  for (PaperSize* p = config.paper_list; p != nullptr; p = p->next) {
    int32_t w = turned ? p->height : p->width, h = turned ? p->width : p->height;
    if (lengths_match(w, document_paper.paper_width) && lengths_match(h, document_paper.paper_height)) return p;
  }
  return nullptr;
}

void choose_by_size() {
  // The upright match is tried first and clears landscape even if it was asked for. A page of
  // 52099154 by 40258437 fits letter only when turned, which sets landscape and leaves the page
  // size as it is.
  if ((paper.chosen_paper = find_size(false)) != nullptr) {
    document_paper.landscape = false;
    return;
  }
  if ((paper.chosen_paper = find_size(true)) != nullptr) {
    document_paper.landscape = true;
    return;
  }
  for (PaperSize* p = config.paper_list; p != nullptr; p = p->next) {
    // A paper of zero size accepts any page. Landscape stays as it was, and check_given_size later
    // fills in the size.
    if (p->width == 0 && p->height == 0) {
      paper.chosen_paper = p;
      return;
    }
  }
  // chosen_paper is null here, so choose_paper goes on to its fallback, which uses this landscape
  // value to store the size upright.
  document_paper.landscape = document_paper.paper_width > document_paper.paper_height;
  report("no match for special paper size found; using default");
}

// Both sizes were given: a paper that accepts any size takes them; a paper
// chosen by name is compared with them.
void check_given_size(PaperSize* p) {
  if (p->width == 0 || p->height == 0) {
    p->width = document_paper.paper_width;
    p->height = document_paper.paper_height;
    return;
  }
  // Without a name the paper was found by size or has just been given this size, so there is
  // nothing to compare.
  if (settings.paper_format == nullptr || settings.paper_format[0] == '\0') return;
  int32_t w = document_paper.landscape ? document_paper.paper_height : document_paper.paper_width;
  int32_t h = document_paper.landscape ? document_paper.paper_width : document_paper.paper_height;
  if (lengths_match(w, p->width) && lengths_match(h, p->height)) return;
  if (p->width < w || p->height < h)
    report("warning: -t selected paper may be too small");
  else
    report("note: -t selected paper may be too large");
}

}  // namespace

void init_document_paper() {
  document_paper.landscape = settings.landscape;
  document_paper.paper_width = settings.paper_width;
  document_paper.paper_height = settings.paper_height;
}

// Only the ASCII letters are folded, whatever the locale; other bytes must be equal.
bool names_equal_nocase(const char* a, const char* b) {
  for (;; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

void choose_paper() {
  // A chosen paper also marks the work as done; running again would add the crop margin a second
  // time.
  if (paper.chosen_paper != nullptr) return;
  // An upright EPSF page takes the default paper, passing over crop marks, the paper name and any
  // size given.
  if (document_job.try_epsf && !document_paper.landscape) {
    paper.chosen_paper = &paper.default_paper;
    document_paper.paper_width = paper.default_paper.width;
    document_paper.paper_height = paper.default_paper.height;
    return;
  }
  // Crop marks come first so that the enlarged page is what gets matched: upright letter is looked
  // up as 42626580 by 54467297.
  if (settings.crop_marks) add_crop_marks();
  if (settings.paper_format != nullptr && settings.paper_format[0] != '\0') choose_by_name();
  bool both = document_paper.paper_width > 0 && document_paper.paper_height > 0;
  if (paper.chosen_paper == nullptr && both) choose_by_size();
  if (paper.chosen_paper == nullptr) {
    paper.chosen_paper = config.paper_list != nullptr ? config.paper_list : &paper.default_paper;
    if (document_paper.paper_width != 0 && document_paper.paper_height != 0) {
      // The size is turned back upright: a landscape page of 60000000 by 50000000 is stored as
      // 50000000 wide and 60000000 high.
      paper.chosen_paper->width = document_paper.landscape ? document_paper.paper_height : document_paper.paper_width;
      paper.chosen_paper->height = document_paper.landscape ? document_paper.paper_width : document_paper.paper_height;
    }
  }
  PaperSize* p = paper.chosen_paper;
  // With either length missing, the page takes both from the paper. A paper that has no full size
  // itself is first given the default one, so @start does not get a zero from it.
  if (document_paper.paper_width == 0 || document_paper.paper_height == 0) {
    if (p->width == 0 || p->height == 0) {
      p->width = paper.default_paper.width;
      p->height = paper.default_paper.height;
    }
    document_paper.paper_width = document_paper.landscape ? p->height : p->width;
    document_paper.paper_height = document_paper.landscape ? p->width : p->height;
    return;
  }
  check_given_size(p);
}
