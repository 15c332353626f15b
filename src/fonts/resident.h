// Resident fonts: a font of the resident-font map takes the printer's
// PostScript font in place of bitmaps.
#pragma once
#include <cstdint>

struct FontRecord;

// The size rf is given is counted in TeX's scaled points; this is the ratio
// of the DVI file's pixels per unit to TeX's, by which a file in other units
// (groff's, for one) has it multiplied. 1 for TeX's units and before the
// preamble is read.
double resident_unit_ratio();
// For a font not loaded yet: nonzero when it became resident (metrics from
// its TFM file, its PostScript name listed, its download files queued).
int make_resident(FontRecord* font);
