// Paper choice. For now every run prints on the built-in letter paper; the
// full matching against the configured papers is still to come, and takes
// this one entry point.
#include "output/paper.h"

#include "driver/settings.h"

PaperState paper;

void choose_paper() {
  if (paper.chosen_paper != nullptr) return;
  PaperSize* p = &paper.default_paper;
  paper.chosen_paper = p;
  if (settings.landscape) {
    settings.paper_width = p->height;
    settings.paper_height = p->width;
  } else {
    settings.paper_width = p->width;
    settings.paper_height = p->height;
  }
}
