// kolmo-floor [-2] DVI OUT BYTES: the floor of kolmo's job, for the benchmark.
// The least a converter of this kind must do, done the fastest honest way:
// the DVI file is mapped (its pages read in by the kernel at once), every
// command is walked by a switch on its code (parameters passed over, font
// definitions kept by number), and BYTES bytes of 72-column lines, as many
// as kolmo wrote for the file, go in write calls of 64 KiB to a new file
// beside OUT that is renamed over it at the end, as kolmo writes its
// output. With -2 the file is walked twice, as kolmo's scan and output
// passes walk it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FontDefinition {
  uint32_t number;
  std::string name;
};

uint32_t be(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v = v << 8 | p[i];
  return v;
}

// Walks every command from the preamble to post_post; returns the number of
// commands, or -1 when the file is cut short or holds an undefined code.
// Each definition of a font number not met before is kept.
long walk(const uint8_t* p, const uint8_t* end, std::vector<FontDefinition>& fonts) {
  long commands = 0;
  for (;;) {
    if (p >= end) return -1;
    const uint8_t c = *p;
    size_t n;  // the command's length, its code included
    switch (c) {
      case 0 ... 127: case 138: case 140 ... 142: case 147: case 152: case 161: case 166: case 171 ... 234:
        n = 1;
        break;
      case 128: case 133: case 143: case 148: case 153: case 157: case 162: case 167: case 235:
        n = 2;
        break;
      case 129: case 134: case 144: case 149: case 154: case 158: case 163: case 168: case 236:
        n = 3;
        break;
      case 130: case 135: case 145: case 150: case 155: case 159: case 164: case 169: case 237:
        n = 4;
        break;
      case 131: case 136: case 146: case 151: case 156: case 160: case 165: case 170: case 238:
        n = 5;
        break;
      case 132: case 137:
        n = 9;
        break;
      case 139:
        n = 45;
        break;
      case 239 ... 242: {
        int bytes = c - 238;
        if (end - p < 1 + bytes) return -1;
        n = 1 + static_cast<size_t>(bytes) + be(p + 1, bytes);
        break;
      }
      case 243 ... 246: {
        int bytes = c - 242;
        size_t fixed = 1 + static_cast<size_t>(bytes) + 12 + 2;
        if (static_cast<size_t>(end - p) < fixed) return -1;
        n = fixed + p[fixed - 2] + p[fixed - 1];
        if (static_cast<size_t>(end - p) < n) return -1;
        uint32_t number = be(p + 1, bytes);
        bool known = false;
        for (const FontDefinition& f : fonts) known = known || f.number == number;
        if (!known)
          fonts.push_back({number, std::string(reinterpret_cast<const char*>(p + fixed), n - fixed)});
        break;
      }
      case 247:
        if (end - p < 15) return -1;
        n = 15 + static_cast<size_t>(p[14]);
        break;
      case 248:
        n = 29;
        break;
      case 249:
        return commands + 1;
      default:
        return -1;
    }
    if (static_cast<size_t>(end - p) < n) return -1;
    p += n;
    commands++;
  }
}

bool write_all(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, bytes, n);
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int passes = 1;
  if (argc == 5 && std::strcmp(argv[1], "-2") == 0) {
    passes = 2;
    argv++;
    argc--;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: kolmo-floor [-2] DVI OUT BYTES\n");
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0 || st.st_size <= 0) {
    std::fprintf(stderr, "kolmo-floor: cannot read %s\n", argv[1]);
    return 1;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
  if (mapped == MAP_FAILED) {
    std::fprintf(stderr, "kolmo-floor: cannot map %s\n", argv[1]);
    return 1;
  }
  const uint8_t* dvi = static_cast<const uint8_t*>(mapped);
  long commands = 0;
  std::vector<FontDefinition> fonts;
  for (int pass = 0; pass < passes; pass++) {
    fonts.clear();
    commands = walk(dvi, dvi + size, fonts);
    if (commands < 0) {
      std::fprintf(stderr, "kolmo-floor: %s is cut short\n", argv[1]);
      return 1;
    }
  }
  std::string out_name = argv[2];
  size_t slash = out_name.rfind('/');
  std::string temporary = (slash == std::string::npos ? std::string() : out_name.substr(0, slash + 1)) + "." +
                          out_name.substr(slash == std::string::npos ? 0 : slash + 1) + ".floor-" +
                          std::to_string(getpid());
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (out < 0) return 1;
  // Lines of 72 characters and a newline, like the output's.
  static char block[1 << 16];
  for (size_t i = 0; i < sizeof block; i++) block[i] = (i % 73 == 72) ? '\n' : static_cast<char>('a' + i % 26);
  long long left = std::atoll(argv[3]);
  bool written = true;
  while (left > 0 && written) {
    size_t n = left < static_cast<long long>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
    written = write_all(out, block, n);
    left -= static_cast<long long>(n);
  }
  munmap(mapped, size);
  bool closed = close(out) == 0;
  bool renamed = rename(temporary.c_str(), out_name.c_str()) == 0;
  return closed && renamed && written && commands > 0 && !fonts.empty() ? 0 : 1;
}
