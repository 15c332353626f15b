#include "output_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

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

std::string scratch_root() {
  return (std::filesystem::temp_directory_path() / ("kolmo-output-" + std::to_string(getpid())))
      .string();
}

// Removes the scratch directories when the tests of the process are done.
class ScratchCleanup : public ::testing::Environment {
 public:
  void TearDown() override { std::filesystem::remove_all(scratch_root()); }
};
const auto* cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace

void reset_output_state() {
  free_items(headers.header_list);
  free_items(headers.document_fonts);
  settings = Settings{};
  settings.quiet = true;
  run = RunState{};
  output = OutputState{};
  document = DocumentState{};
  headers = HeaderState{};
  paper = PaperState{};
  document_paper = DocumentPaper{};
  copying = CopyState{};
  page_walk = PageWalk{};
  config = ConfigState{};
  messages.progress_column = 0;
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

std::string scratch_dir(const std::string& test_name) {
  namespace fs = std::filesystem;
  fs::path p = fs::path(scratch_root()) / test_name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void OutputTest::SetUp() {
  reset_output_state();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  dir = scratch_dir(name);
  setenv("SOURCE_DATE_EPOCH", "0", 1);
}
