/*
 * Lays out a font library in memory and saves it: header, directory of sizes and fonts, then the
 * PK data in directory order. The directory goes to one buffer while the PK bytes gather in a
 * second, which is appended at the end. Multi-byte numbers are big-endian.
 */
#include "fli_writer.h"

#include <cstdio>

namespace testkit {

namespace {
void be(std::vector<uint8_t>& out, uint32_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> fli_bytes(const FliLibrary& lib) {
  std::vector<uint8_t> out(lib.magic.begin(), lib.magic.end());
  out.push_back(static_cast<uint8_t>(lib.version));
  out.push_back(static_cast<uint8_t>(lib.zero));
  be(out, 0, 2);
  int32_t fonts = 0;
  for (const FliSize& s : lib.sizes) fonts += static_cast<int32_t>(s.fonts.size());
  be(out, static_cast<uint32_t>(lib.sizes.size()), 2);
  be(out, static_cast<uint32_t>(lib.font_count < 0 ? fonts : lib.font_count), 2);
  be(out, static_cast<uint32_t>(lib.comment.size()), 2);
  out.insert(out.end(), lib.comment.begin(), lib.comment.end());
  // The directory's size is known before the data: offsets follow from it.
  size_t data_at = out.size();
  for (const FliSize& s : lib.sizes) {
    data_at += 8;
    for (const FliFont& f : s.fonts) data_at += 9 + f.name.size();
  }
  std::vector<uint8_t> data;
  for (const FliSize& s : lib.sizes) {
    be(out, 0, 2);
    be(out, static_cast<uint32_t>(s.fonts.size()), 2);
    be(out, static_cast<uint32_t>(s.resolution), 4);
    for (const FliFont& f : s.fonts) {
      be(out, 0, 4);
      // data.size() is the length of the PK bytes gathered so far, so this must run before the
      // font's own bytes are added below.
      const int64_t offset = f.offset >= 0 ? f.offset : static_cast<int64_t>(data_at + data.size());
      be(out, static_cast<uint32_t>(offset), 4);
      out.push_back(static_cast<uint8_t>(f.name.size()));
      out.insert(out.end(), f.name.begin(), f.name.end());
      data.insert(data.end(), f.pk.begin(), f.pk.end());
    }
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

bool save_fli(const std::string& path, const FliLibrary& library) {
  std::vector<uint8_t> bytes = fli_bytes(library);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace testkit
