/*
 * Carries a DVI fixture through kolmo and Ghostscript to bitmaps that tests can compare.
 * convert_bytes writes doc.dvi, run_kolmo runs the binary in an environment built for it, and the
 * text and path of doc.ps come back in a Converted, whose path render turns into page bitmaps. The
 * pixel helpers work on those pages, and the expect functions join the steps into a whole check.
 * The steps hand files to each other through the running test's scratch directory, so a conversion
 * has to come before a render or a reference run.
 */
#include "harness.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include <gtest/gtest.h>

#include "files.h"
#include "scratch.h"

namespace e2e {

const char* kolmo_path() { return KOLMO_BINARY; }

const std::string& scratch() { return testkit::test_scratch(E2E_WORK_DIR).path(); }

std::string in_scratch(const std::string& name) { return scratch() + "/" + name; }

namespace {

// Leaves env and shipped_config behind: run_kolmo acts on those two itself and fills in env
// afterwards, while run() passes neither on.
testkit::RunOptions how(const RunOptions& options) {
  testkit::RunOptions o;
  o.cwd = options.cwd.empty() ? scratch() : options.cwd;
  o.input = options.input;
  o.stdin_pipe = options.stdin_pipe;
  o.argv0 = options.argv0;
  o.file_size_limit = options.file_size_limit;
  return o;
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  return testkit::run_program(program, args, how(options));
}

RunResult run_kolmo(const std::vector<std::string>& args, RunOptions options) {
  std::vector<std::string> env;
  const char* path = getenv("PATH");
  env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  for (const std::string& e : testkit::sanitizer_environment()) env.push_back(e);
  env.push_back("HOME=" + scratch());
  env.push_back("TZ=UTC");
  env.push_back("SOURCE_DATE_EPOCH=1700000000");
  // A prefix test, so even an empty "TEXCONFIG=" from the test counts as given and keeps the
  // scratch directory from being added as a second entry.
  bool config_given = false;
  for (const std::string& e : options.env) config_given = config_given || e.rfind("TEXCONFIG=", 0) == 0;
  if (!options.shipped_config && !config_given) env.push_back("TEXCONFIG=" + scratch());
  // A font map of its own in the configuration directory and the current
  // one (empty unless a test writes one): kolmo then reads none of the
  // machine's TeX installation.
  struct stat st;
  // lstat does not follow links, so a psfonts.map that is a symbolic link counts as present even
  // when its target is missing, and is left alone.
  if (lstat(in_scratch("psfonts.map").c_str(), &st) != 0) testkit::write_file(in_scratch("psfonts.map"), "");
  env.insert(env.end(), options.env.begin(), options.env.end());
  if (options.argv0.empty()) options.argv0 = "kolmo";
  testkit::RunOptions o = how(options);
  o.env = env;
  return testkit::run_program(kolmo_path(), args, o);
}

Render render(const std::string& ps_path, int xdpi, int ydpi) {
  testkit::GsOptions o;
  o.xdpi = xdpi;
  o.ydpi = ydpi;
  return testkit::ghostscript(ps_path, o);
}

std::vector<std::pair<int, int>> runs_in_row(const Bitmap& b, int y) {
  std::vector<std::pair<int, int>> runs;
  // A row outside the page gives no runs instead of reading past the bitmap; page_mark then
  // reports 0.
  if (y < 0 || y >= b.height) return runs;
  int x = 0;
  while (x < b.width) {
    if (!b.at(x, y)) { ++x; continue; }
    // Black pixels in columns 3, 4 and 5 give the pair (3, 3); a run touching the right edge is
    // closed by the width test.
    int start = x;
    while (x < b.width && b.at(x, y)) ++x;
    runs.push_back({start, x - start});
  }
  return runs;
}

// The corners are inclusive, so a single black pixel gives x0 == x1 and y0 == y1. On a white page
// the four outputs are left unset, so look at the result first.
bool black_box(const Bitmap& b, int& x0, int& y0, int& x1, int& y1) {
  bool any = false;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.at(x, y)) {
        if (!any) { x0 = x1 = x; y0 = y1 = y; any = true; }
        x0 = std::min(x0, x); x1 = std::max(x1, x);
        y0 = std::min(y0, y); y1 = std::max(y1, y);
      }
  return any;
}


const char* const kClosingLines = "\nuserdict /end-hook known{end-hook}if\n%%EOF\n";

bool ends_with(const std::string& text, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines_of(text))
    if (l == line) return true;
  return false;
}

// "option copies 0" becomes "option_copies_0". Names differing only in punctuation would collapse
// into one, and GoogleTest needs the names within a suite to be unique.
std::string case_name(const char* name) {
  std::string n;
  for (const char* p = name; *p; ++p) n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

// The result is empty both when no line equals from and when that line is the last one.
std::string after_line(const std::string& text, const std::string& from) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, end - at, from) == 0) return end < text.size() ? text.substr(end + 1) : "";
    at = end + 1;
  }
  return "";
}

// The file names are fixed, so a second conversion in the same test writes over the first one's
// doc.dvi; the text kept in Converted.ps is not affected.
Converted convert_bytes(const std::vector<uint8_t>& dvi, const std::vector<std::string>& args,
                        RunOptions options) {
  Converted c;
  write_bytes(in_scratch("doc.dvi"), dvi);
  std::vector<std::string> all = args;
  all.push_back("doc.dvi");
  c.run = run_kolmo(all, options);
  c.ps_path = in_scratch("doc.ps");
  c.ps = read_file(c.ps_path);
  return c;
}

Converted convert(testkit::DviWriter& d, const std::vector<std::string>& args, RunOptions options) {
  return convert_bytes(d.bytes(), args, options);
}

std::string ps2pdf_messages(const std::string& ps_path) {
  RunResult r = run("ps2pdf", {ps_path, ps_path + ".pdf"});
  std::string said = r.out + r.err;
  if (r.exit_code != 0) said += "ps2pdf exit code " + std::to_string(r.exit_code) + "\n";
  if (!file_exists(ps_path + ".pdf")) said += "ps2pdf wrote no PDF\n";
  return said;
}

std::string describe_difference(const Bitmap& got, const Bitmap& want) {
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", reference " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  long extra = 0, missing = 0;
  // The bounds start inside out, so the first differing pixel sets all four.
  int x0 = got.width, y0 = got.height, x1 = -1, y1 = -1;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      if (got.at(x, y) == want.at(x, y)) continue;
      (got.at(x, y) ? extra : missing)++;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  return std::to_string(extra) + " pixels black only in Ghostscript's page, " + std::to_string(missing) +
         " only in the reference, within columns " + std::to_string(x0) + ".." + std::to_string(x1) +
         " rows " + std::to_string(y0) + ".." + std::to_string(y1);
}

void expect_reference_pixels(const Render& rendered, const std::vector<std::string>& args,
                             const std::vector<std::string>& ref_only) {
  std::vector<std::string> ref_args = args;
  ref_args.insert(ref_args.end(), ref_only.begin(), ref_only.end());
  ref_args.push_back("-o");
  ref_args.push_back(in_scratch("ref-%d.pbm"));
  ref_args.push_back(in_scratch("doc.dvi"));
  RunResult ref = run(KOLMO_REFERENCE, ref_args);
  ASSERT_EQ(ref.exit_code, 0) << ref.err;
  std::vector<Bitmap> want;
  // Pages are collected from 1 up to the first missing number, and the count is then held against
  // Ghostscript's.
  for (int page = 1;; ++page) {
    std::string name = in_scratch("ref-" + std::to_string(page) + ".pbm");
    if (!file_exists(name)) break;
    Bitmap b;
    std::string error;
    ASSERT_TRUE(::read_pbm(name, b, error)) << error;
    want.push_back(std::move(b));
  }
  ASSERT_EQ(rendered.pages.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    int x0, y0, x1, y1;
    // Requires ink in the reference, so that two blank pages cannot pass as a match; the box
    // itself is not used.
    EXPECT_TRUE(black_box(want[i], x0, y0, x1, y1)) << "reference page " << i + 1 << " is white";
    EXPECT_TRUE(rendered.pages[i] == want[i])
        << "page " << i + 1 << ": " << describe_difference(rendered.pages[i], want[i]);
  }
}

bool have_reference() { return file_exists(KOLMO_REFERENCE); }

// One-sided: ink of b far from a goes uncounted, so a full comparison calls it both ways. For ink
// at (5, 5) in a, ink at (6, 6) in b is near enough, but ink at (7, 5) is not.
long strays(const Bitmap& a, const Bitmap& b) {
  long count = 0;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) {
      if (!a.at(x, y)) continue;
      bool near = false;
      // inside() is asked before at() because neighbours of an edge pixel fall off the page, and b
      // may be smaller than a.
      for (int dy = -1; dy <= 1 && !near; dy++)
        for (int dx = -1; dx <= 1 && !near; dx++) near = b.inside(x + dx, y + dy) && b.at(x + dx, y + dy);
      if (!near) count++;
    }
  return count;
}

long ink(const Bitmap& b) {
  long n = 0;
  // The sum is a pixel count only while Bitmap stores a black pixel as 1 and a white one as 0.
  for (uint8_t p : b.pixels) n += p;
  return n;
}

void expect_same_drawing(const std::string& description, const std::string& expected, int dpi) {
  std::vector<uint8_t> dvi;
  std::string error;
  ASSERT_TRUE(testkit::parse_dvi_description(description, dvi, error)) << error;
  Converted c = convert_bytes(dvi, {"-D", std::to_string(dpi)});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.err.find("kolmo: "), std::string::npos) << c.run.err;
  std::string expected_path = in_scratch("expected.ps");
  ASSERT_TRUE(write_file(expected_path, expected));
  Render ours = render(c.ps_path, dpi, dpi);
  Render theirs = render(expected_path, dpi, dpi);
  ASSERT_TRUE(ours.ok) << ours.messages;
  ASSERT_TRUE(theirs.ok) << theirs.messages;
  ASSERT_EQ(ours.pages.size(), 1u);
  ASSERT_EQ(theirs.pages.size(), 1u);
  // Without a floor on the expected ink, two nearly empty pages would pass both stray counts.
  ASSERT_GT(ink(theirs.pages[0]), 1000);
  EXPECT_EQ(strays(ours.pages[0], theirs.pages[0]), 0) << "ink of kolmo's page far from the expected drawing";
  EXPECT_EQ(strays(theirs.pages[0], ours.pages[0]), 0) << "expected ink missing from kolmo's page";
}

}  // namespace e2e
