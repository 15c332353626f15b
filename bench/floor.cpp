// kolmo-floor DVI OUT BYTES: the floor of kolmo's job, for the benchmark.
// Reads the DVI file, walks every command (parameters passed over, font
// definitions kept by number) and writes BYTES bytes of PostScript-like
// lines to OUT through a stdio stream, as many as kolmo wrote for the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dvi_walk.h"

namespace {

std::vector<uint8_t> read_file(const char* name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(name, "rb");
  if (!f) return bytes;
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + got);
  std::fclose(f);
  return bytes;
}

// Walks every command; returns the number of commands, or -1 when the file
// is cut short.
long walk(const std::vector<uint8_t>& dvi, std::map<uint32_t, std::string>& fonts) {
  const uint8_t* p = dvi.data();
  const uint8_t* end = p + dvi.size();
  long commands = 0;
  while (p < end) {
    const DviCommand& c = dvi_command(*p);
    size_t n = benchdvi::command_length(p, end);
    if (n == 0) return -1;
    if (c.kind == DviKind::font_def) {
      uint32_t number = benchdvi::be(p + 1, c.bytes);
      const uint8_t* names = p + 1 + c.bytes + font_def_size_bytes;
      fonts.emplace(number, std::string(reinterpret_cast<const char*>(names + 2), names[0] + names[1]));
    }
    commands++;
    if (c.kind == DviKind::post_post) break;
    p += n;
  }
  return commands;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kolmo-floor DVI OUT BYTES\n");
    return 2;
  }
  std::vector<uint8_t> dvi = read_file(argv[1]);
  std::map<uint32_t, std::string> fonts;
  long commands = walk(dvi, fonts);
  if (commands < 0) {
    std::fprintf(stderr, "kolmo-floor: %s is cut short\n", argv[1]);
    return 1;
  }
  FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  static char stream_buffer[1 << 16];
  std::setvbuf(out, stream_buffer, _IOFBF, sizeof stream_buffer);
  // Lines of 72 characters and a newline, like the output's.
  static char block[73 * 512];
  for (size_t i = 0; i < sizeof block; i++) block[i] = (i % 73 == 72) ? '\n' : static_cast<char>('a' + i % 26);
  long long left = std::atoll(argv[3]);
  while (left > 0) {
    size_t n = left < static_cast<long long>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
    std::fwrite(block, 1, n, out);
    left -= static_cast<long long>(n);
  }
  return std::fclose(out) == 0 && commands > 0 && !fonts.empty() ? 0 : 1;
}
