// em: specials. Until they are handled there are no points to forget.
#include "specials/em.h"

void clear_em_points() {}
