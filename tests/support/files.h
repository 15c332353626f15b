// Reading and writing whole files, and picking lines out of text: the file
// helpers every test directory shares.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::string& path);
// Writes the bytes, replacing the file; false when the write failed.
bool write_file(const std::string& path, const std::string& data);
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

std::vector<std::string> lines_of(const std::string& text);
// The lines that start with prefix, in order.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);

}  // namespace testkit
