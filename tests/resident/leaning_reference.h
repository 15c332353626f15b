// The page as a bitmap-font printer would draw it if the bitmaps had been
// made from the slanted or extended outline: the reference rasterizer's
// placement, with each raster of the named fonts mapped through
// x' = a x + c u, u' = d u (u measured upwards from the baseline, x from
// the reference point), a device pixel being black when its centre maps
// back into a black pixel of the glyph.
#pragma once
#include <string>
#include <vector>

#include "bitmap.h"

struct Leaning {
  std::vector<std::string> fonts;  // TeX names whose rasters are mapped
  double a = 1, c = 0;
  double d = 1;
};

// Draws page `count0` of the DVI file at dpi (vdpi vertically, 0 for the
// same) with raster dumps from dump_dir (<dpi>dpi/<name>.<dpi>dump);
// returns false with a message.
bool draw_leaning_page(const std::string& dvi_path, const std::string& dump_dir, int dpi, int count0,
                       const Leaning& leaning, Bitmap& page, std::string& error, int vdpi = 0);
