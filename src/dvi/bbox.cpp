// EPSF bounding box. Until the page walk exists no box can be given.
#include "dvi/bbox.h"

const char* compute_epsf_bbox() { return ""; }
