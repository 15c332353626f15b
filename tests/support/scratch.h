// Scratch directories for the files of a test.
#pragma once
#include <string>
#include <sys/types.h>

namespace testkit {

class ScratchDir {
 public:
  // A fresh directory under the system's temporary directory, removed again
  // by this object.
  ScratchDir();
  // The directory `under`/<suite>.<test> of the running test, made empty and
  // left in place afterwards, so that a failure's files can be looked at.
  explicit ScratchDir(const std::string& under);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file below the directory, making the directories it names.
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
  bool keep_ = false;
  pid_t owner_ = 0;  // death tests fork: only the process that made it removes it
};

// The scratch directory of the running test under `under` (see above), made
// on the first call within each test.
const ScratchDir& test_scratch(const std::string& under);

// "<suite>.<test>" of the running test, with characters that do not belong
// in a file name replaced; "none" outside a test.
std::string running_test_name();

}  // namespace testkit
