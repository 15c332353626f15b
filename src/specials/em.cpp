// em: specials. Until they are handled there are no points to forget and
// every em: special is dropped.
#include "specials/em.h"

void clear_em_points() {}

void do_em_special(char*) {}
