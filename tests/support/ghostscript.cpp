/*
 * Runs gs on a PostScript file and reads the one-bit pages it leaves back into bitmaps. The
 * arguments name an output pattern, and after the run the same pattern yields the page files one
 * by one. Success needs a zero exit code, output free of error words and readable pages.
 */
#include "ghostscript.h"

#include <sstream>

#include "files.h"
#include "scratch.h"

namespace testkit {

namespace {

std::string page_file(const std::string& pattern, int page) {
  std::string name = pattern;
  size_t at = name.find("%d");
  if (at != std::string::npos) name.replace(at, 2, std::to_string(page));
  return name;
}

std::vector<std::string> gs_arguments(const std::string& ps_path, const GsOptions& o,
                                      const std::string& pages) {
  std::vector<std::string> args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw"};
  args.push_back("-r" + std::to_string(o.xdpi) + "x" + std::to_string(o.ydpi));
  // Both sizes must be positive; with just one set, the paper name is used.
  if (o.width_pt > 0 && o.height_pt > 0) {
    std::ostringstream w, h;
    w << "-dDEVICEWIDTHPOINTS=" << o.width_pt;
    h << "-dDEVICEHEIGHTPOINTS=" << o.height_pt;
    args.push_back(w.str());
    args.push_back(h.str());
  } else if (!o.paper.empty()) {
    args.push_back("-sPAPERSIZE=" + o.paper);
  }
  if (o.fixed_media) args.push_back("-dFIXEDMEDIA");
  args.push_back("-sOutputFile=" + pages);
  args.push_back(ps_path);
  return args;
}

}  // namespace

GsRender ghostscript(const std::string& ps_path, const GsOptions& options) {
  GsRender r;
  // Has to outlive the reading loop, because the default page files lie in it.
  ScratchDir temporary;
  std::string pages = options.pages.empty() ? temporary.file("page%d.pbm") : options.pages;
  RunOptions how;
  how.cwd = options.cwd;
  r.run = run_program("gs", gs_arguments(ps_path, options, pages), how);
  r.messages = r.run.out + r.run.err;
  // The messages are searched too, so a run that exits 0 but reports an error counts as failed.
  r.ok = r.run.exit_code == 0 && r.messages.find("Error") == std::string::npos &&
         r.messages.find("error") == std::string::npos;
  // The page count is not known beforehand: the first missing number ends the loop.
  for (int page = 1;; ++page) {
    std::string name = page_file(pages, page);
    // gs ran in options.cwd but this process did not, so a relative name needs that directory in
    // front.
    if (!options.cwd.empty() && name[0] != '/') name = options.cwd + "/" + name;
    if (!file_exists(name)) break;
    Bitmap b;
    std::string error;
    if (!read_pbm(name, b, error)) {
      r.ok = false;
      r.messages += error + "\n";
      break;
    }
    r.pages.push_back(std::move(b));
  }
  return r;
}

bool have_ghostscript() { return have_program("gs"); }

}  // namespace testkit
