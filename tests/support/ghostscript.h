// Rendering PostScript with Ghostscript to one-bit pages: the render helper
// every test directory shares. Pages come back as the reference
// rasterizer's Bitmap, so that they compare with its pages directly.
#pragma once
#include <string>
#include <vector>

#include "bitmap.h"
#include "process.h"

namespace testkit {

struct GsOptions {
  int xdpi = 300;
  int ydpi = 300;
  // The printer's paper (Ghostscript's own default depends on the machine);
  // empty: none named.
  std::string paper = "letter";
  // With both set: a device of this size in points instead of a paper name.
  double width_pt = 0;
  double height_pt = 0;
  bool fixed_media = false;
  // Where the pages go, "%d" standing for the page number from 1; empty: a
  // scratch directory that is gone after the call.
  std::string pages;
  std::string cwd;  // where Ghostscript runs; empty: the current directory
};

struct GsRender {
  bool ok = false;       // gs exited 0, said nothing of an error, and every page was read
  RunResult run;         // gs's exit code and what it wrote
  std::string messages;  // everything gs wrote, and any page that could not be read
  std::vector<Bitmap> pages;
};

// Renders a PostScript file to one bitmap per page.
GsRender ghostscript(const std::string& ps_path, const GsOptions& options = {});

bool have_ghostscript();

}  // namespace testkit
