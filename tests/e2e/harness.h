// Helpers of the end-to-end tests: a scratch directory per test, running
// the built kolmo (and Ghostscript and the other downstream tools) without a
// shell, reading what they wrote, and rendering PostScript to bitmaps. The
// runner, the files, the scratch directory and the render are the shared
// ones of tests/support.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dvi_writer.h"
#include "files.h"
#include "ghostscript.h"
#include "process.h"

namespace e2e {

using testkit::file_exists;
using testkit::have_program;
using testkit::lines_of;
using testkit::lines_starting;
using testkit::read_file;
using testkit::RunResult;
using testkit::write_bytes;
using testkit::write_file;
using Bitmap = ::Bitmap;
using Render = testkit::GsRender;

struct RunOptions {
  std::string cwd;                    // empty: the test's scratch directory
  std::string input;                  // fed to standard input
  std::vector<std::string> env;       // extra NAME=VALUE entries
  std::string argv0;                  // empty: the program path
  bool stdin_pipe = false;            // standard input is a pipe, not a file
  bool shipped_config = false;        // kolmo reads its shipped config.ps
  long file_size_limit = -1;          // bytes a file may grow to (RLIMIT_FSIZE); -1: no limit
};

// Scratch directory of the running test (made empty on first use).
const std::string& scratch();
std::string in_scratch(const std::string& name);

// Runs a program found on PATH (or by a path with a "/") in the scratch
// directory (or options.cwd), with this process's environment.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});
// Runs the kolmo under test with a fixed environment: HOME is the scratch
// directory, the configuration path holds only the scratch directory (so
// the compiled-in defaults are what is tested, unless shipped_config),
// UTC, SOURCE_DATE_EPOCH set, argv[0] "kolmo" unless given.
RunResult run_kolmo(const std::vector<std::string>& args, RunOptions options = {});

const char* kolmo_path();

// Renders a PostScript file with gs to one bitmap per page at xdpi x ydpi.
Render render(const std::string& ps_path, int xdpi, int ydpi);

// Black runs along row y, as (first column, length) pairs.
std::vector<std::pair<int, int>> runs_in_row(const Bitmap& b, int y);

// Ink pixels of a with no ink of b within one pixel, and all ink of a page.
long strays(const Bitmap& a, const Bitmap& b);
long ink(const Bitmap& b);
// Converts the DVI of `description` at dpi and renders it beside the plain
// PostScript `expected`: every ink pixel of either page lies within one
// pixel of ink in the other, and the run says nothing.
void expect_same_drawing(const std::string& description, const std::string& expected, int dpi);

// The smallest box holding every black pixel; false when the page is white.
bool black_box(const Bitmap& b, int& x0, int& y0, int& x1, int& y1);
// One conversion of a fixture: the DVI is written as doc.dvi in the scratch
// directory and kolmo is run there with args followed by "doc.dvi" (so the
// output is doc.ps unless args say otherwise).
struct Converted {
  RunResult run;
  std::string ps;  // the text of doc.ps, empty when it was not written
  std::string ps_path;
};
Converted convert(testkit::DviWriter& d, const std::vector<std::string>& args,
                  RunOptions options = {});
Converted convert_bytes(const std::vector<uint8_t>& dvi, const std::vector<std::string>& args,
                        RunOptions options = {});

// The closing lines every complete output ends with (without -N, -s, -F).
extern const char* const kClosingLines;
bool ends_with(const std::string& text, const std::string& tail);

// Text between the first line equal to from (exclusive) and the end.
std::string after_line(const std::string& text, const std::string& from);

// True when text holds line as a whole line.
bool has_line(const std::string& text, const std::string& line);

// A test case's name as a parameterised test name: letters and digits
// kept, every other character "_".
std::string case_name(const char* name);

// Converts a PostScript file with ps2pdf; returns what it said (empty when
// all went well) or a note on a failure exit.
std::string ps2pdf_messages(const std::string& ps_path);

// Runs the reference rasterizer on the scratch directory's doc.dvi with
// args (kolmo's options) and ref_only (its own, e.g. --dumps), and expects
// every page of the rendering to equal the reference's exactly.
bool have_reference();
void expect_reference_pixels(const Render& rendered, const std::vector<std::string>& args,
                             const std::vector<std::string>& ref_only);
std::string describe_difference(const Bitmap& got, const Bitmap& want);

}  // namespace e2e

// Skips the test when a program the test needs is not installed.
#define E2E_NEED(program)                                                  \
  do {                                                                     \
    if (!e2e::have_program(program)) GTEST_SKIP() << program << " is not on PATH"; \
  } while (0)
