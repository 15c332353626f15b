// Shared set-up of the output tests: fresh run-wide state, the output
// stream captured in memory, and a scratch directory for files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files.h"

// Resets every global the output subsystem reads or writes.
void reset_output_test();

// Points the output stream at a memory buffer; text() closes it and returns
// what was written.
class Capture {
 public:
  Capture();
  ~Capture();
  std::string text();
  // text() with its line ends as spaces and no blanks at either end.
  std::string one_line();

 private:
  void close();
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* stream_ = nullptr;
  FILE* previous_ = nullptr;  // the output when the capture began
};

using testkit::read_file;
using testkit::write_file;

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string dir;  // scratch directory of the test
};
