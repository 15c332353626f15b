// Bounding box of an EPSF page (-E).
#pragma once

// The box text "llx lly urx ury" in PostScript points, or "" when none can
// be given.
const char* compute_epsf_bbox();
