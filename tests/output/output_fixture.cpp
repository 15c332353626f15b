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

// Header items live for a whole run; a test that starts afresh gives its
// items back, so that the leak checker of the sanitizer build stays quiet.
void free_items(HeaderItem* item) {
  while (item != nullptr) {
    HeaderItem* next = item->next;
    free(item);
    item = next;
  }
}

// The tests' scratch directories lie in one for the process, removed at its end.
const std::string& scratch_root() {
  static testkit::ScratchDir root;
  return root.path();
}

}  // namespace

void reset_output_test() {
  free_items(headers.header_list);
  free_items(headers.document_fonts);
  reset_run_state();
  settings.quiet = true;
}

Capture::Capture() {
  stream_ = open_memstream(&buffer_, &size_);
  output.stream = stream_;
}

Capture::~Capture() {
  if (stream_ != nullptr && output.stream == stream_) {
    fclose(stream_);
    output.stream = nullptr;
  }
  free(buffer_);
}

std::string Capture::text() {
  if (output.stream == stream_) {
    fclose(stream_);
    output.stream = nullptr;
  }
  stream_ = nullptr;
  return std::string(buffer_, size_);
}

void OutputTest::SetUp() {
  reset_output_test();
  dir = testkit::test_scratch(scratch_root()).path();
  setenv("SOURCE_DATE_EPOCH", "0", 1);
}
