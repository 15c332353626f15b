// The walk over the page that measures its extent is still to come; until
// then no box is given and the file stays ordinary PostScript.
#include "output/bbox.h"

const char* compute_epsf_bbox() { return ""; }
