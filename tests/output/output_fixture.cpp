#include "output_fixture.h"

#include <cstdlib>

#include "scratch.h"

#include "config/config.h"
#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "dvi/sections.h"
#include "fonts/records.h"
#include "output/copy.h"
#include "output/document.h"
#include "output/headers.h"
#include "output/paper.h"
#include "output/primitives.h"

namespace {

// The tests' scratch directories lie in one for the process, removed at its end.
const std::string& scratch_root() {
  static testkit::ScratchDir root;
  return root.path();
}

}  // namespace

void reset_output_test() {
  reset_run_state();  // also frees the header items of the test before
  settings.quiet = true;
}

Capture::Capture() {
  previous_ = output.stream;
  stream_ = open_memstream(&buffer_, &size_);
  output.stream = stream_;
}

// A capture made while another is the output gives the output back to it
// when closed, so that the outer one is closed in its turn. A stream the
// code under test replaced was closed by it.
void Capture::close() {
  if (stream_ != nullptr && output.stream == stream_) {
    fclose(stream_);
    output.stream = previous_;
  }
  stream_ = nullptr;
}

Capture::~Capture() {
  close();
  free(buffer_);
}

std::string Capture::text() {
  close();
  return std::string(buffer_, size_);
}

std::string Capture::one_line() {
  std::string out = text();
  for (char& c : out)
    if (c == '\n') c = ' ';
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

void OutputTest::SetUp() {
  reset_output_test();
  dir = testkit::test_scratch(scratch_root()).path();
  setenv("SOURCE_DATE_EPOCH", "0", 1);
}
