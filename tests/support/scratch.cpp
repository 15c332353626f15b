/*
 * Gives tests a directory to write files in, either a temporary one that is deleted with its
 * object or a named one that is emptied at the start and kept. The named kind takes its path from
 * the running test, and one cached object serves repeated calls within that test.
 */
#include "scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "files.h"

namespace fs = std::filesystem;

namespace testkit {

ScratchDir::ScratchDir() : owner_(getpid()) {
  std::string pattern = (fs::temp_directory_path() / "kolmo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::ScratchDir(const std::string& under)
    : path_(under + "/" + running_test_name()), keep_(true), owner_(getpid()) {
  std::error_code ec;
  fs::remove_all(path_, ec);
  fs::create_directories(path_, ec);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!keep_ && !path_.empty() && getpid() == owner_) fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
  fs::path p = file(name);
  std::error_code ignored;
  fs::create_directories(p.parent_path(), ignored);
  write_file(p.string(), text);
}

std::string ScratchDir::read(const std::string& name) const { return read_file(file(name)); }

std::string running_test_name() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return "none";
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // A parameterised name such as "Sizes/Page.Fits/0" becomes "Sizes_Page.Fits_0", so its slashes
  // do not make subdirectories.
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
  return name;
}

// Repeated calls in one test return the same directory without emptying it again. A call with
// another test or another `under` destroys the cached object, so an earlier reference must not be
// kept across it.
const ScratchDir& test_scratch(const std::string& under) {
  static std::unique_ptr<ScratchDir> current;
  static std::string for_test;
  std::string name = under + "/" + running_test_name();
  if (!current || for_test != name) {
    current.reset();
    current = std::make_unique<ScratchDir>(under);
    for_test = name;
  }
  return *current;
}

}  // namespace testkit
