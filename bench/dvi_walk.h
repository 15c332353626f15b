// A DVI file in memory, walked command by command through kolmo's command
// table: the benchmark cuts it into pages to make a long document by
// repeating them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/dvi_commands.h"

namespace benchdvi {

inline uint32_t be(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v = v << 8 | p[i];
  return v;
}

inline void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bytes of the command at p (its code and all its parameters), or 0 when
// it runs past `end`.
inline size_t command_length(const uint8_t* p, const uint8_t* end) {
  const DviCommand& c = dvi_command(*p);
  size_t n = 1 + c.bytes;
  if (static_cast<size_t>(end - p) < n) return 0;
  if (c.kind == DviKind::special) {
    n += be(p + 1, c.bytes);
  } else if (c.kind == DviKind::font_def) {
    n += font_def_size_bytes + 2;
    if (static_cast<size_t>(end - p) < n) return 0;
    n += static_cast<size_t>(p[n - 2]) + p[n - 1];
  } else if (c.kind == DviKind::pre) {
    n += p[n - 1];
  }
  return static_cast<size_t>(end - p) < n ? 0 : n;
}

// The parts of a DVI file: its preamble, each page with the font
// definitions before it (from the first byte after the previous page up to
// and including the eop), and the font definitions of its postamble.
struct DviParts {
  std::vector<uint8_t> preamble;
  std::vector<std::vector<uint8_t>> pages;
  std::vector<size_t> bop_offset;  // where each page's bop stands within it
  std::vector<uint8_t> post_fonts;
  uint8_t post_fixed[post_parameter_bytes] = {};
  bool ok = false;
};

inline DviParts split(const std::vector<uint8_t>& file) {
  DviParts d;
  const uint8_t* p = file.data();
  const uint8_t* end = p + file.size();
  size_t n = p < end && *p == DVI_PRE ? command_length(p, end) : 0;
  if (n == 0) return d;
  d.preamble.assign(p, p + n);
  p += n;
  const uint8_t* page_start = p;
  size_t bop = 0;
  for (bool in_page = false; p < end;) {
    DviKind kind = dvi_command(*p).kind;
    if (kind == DviKind::post && !in_page) break;
    n = command_length(p, end);
    if (n == 0) return d;
    if (kind == DviKind::bop) {
      in_page = true;
      bop = static_cast<size_t>(p - page_start);
    }
    p += n;
    if (kind == DviKind::eop) {
      d.pages.emplace_back(page_start, p);
      d.bop_offset.push_back(bop);
      page_start = p;
      in_page = false;
    }
  }
  if (p == end || end - p < 1 + post_parameter_bytes) return d;
  std::copy(p + 1, p + 1 + post_parameter_bytes, d.post_fixed);
  p += 1 + post_parameter_bytes;
  while (p < end && dvi_command(*p).kind == DviKind::font_def) {
    n = command_length(p, end);
    if (n == 0) return d;
    d.post_fonts.insert(d.post_fonts.end(), p, p + n);
    p += n;
  }
  d.ok = !d.pages.empty();
  return d;
}

// A file of `count` pages: the pages of `d` over and over, with the back
// pointers and the postamble made for the new file.
inline std::vector<uint8_t> repeat_pages(const DviParts& d, size_t count) {
  std::vector<uint8_t> out = d.preamble;
  int64_t previous = -1;
  for (size_t i = 0; i < count; i++) {
    const std::vector<uint8_t>& page = d.pages[i % d.pages.size()];
    size_t bop = out.size() + d.bop_offset[i % d.pages.size()];
    out.insert(out.end(), page.begin(), page.end());
    size_t pointer = bop + 1 + bop_count_bytes;
    for (int k = 0; k < 4; k++)
      out[pointer + k] = static_cast<uint8_t>(static_cast<uint32_t>(previous) >> (24 - 8 * k));
    previous = static_cast<int64_t>(bop);
  }
  size_t post = out.size();
  out.push_back(DVI_POST);
  put_be(out, static_cast<uint32_t>(previous), 4);
  out.insert(out.end(), d.post_fixed + 4, d.post_fixed + post_total_pages);
  put_be(out, static_cast<uint32_t>(count > 65535 ? 65535 : count), 2);
  out.insert(out.end(), d.post_fonts.begin(), d.post_fonts.end());
  out.push_back(DVI_POST_POST);
  put_be(out, static_cast<uint32_t>(post), 4);
  out.push_back(d.preamble[1]);
  for (int k = 0; k < 4 || out.size() % 4 != 0; k++) out.push_back(223);
  return out;
}

}  // namespace benchdvi
