// Fuzz target for the page passes with fonts in place: the input is the
// body of a page of a DVI file that already defines a bitmap font (number
// 0) and a virtual font (number 1) built from it. The body may close the
// page and start more with its own eop and bop bytes. The file then goes
// through the section walk, the page scans and the page interpreter with
// the output thrown away. A fatal message is a fine outcome; a crash, a
// sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "dvi/sections.h"
#include "dvi/sequence.h"
#include "fonts/records.h"
#include "fuzz_support.h"
#include "output/primitives.h"

namespace {

void quad(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void font_def(std::vector<uint8_t>& out, uint8_t number, char name) {
  out.push_back(243);
  out.push_back(number);
  quad(out, 0);        // checksum
  quad(out, 655360);   // 10pt
  quad(out, 655360);
  out.push_back(0);
  out.push_back(1);
  out.push_back(static_cast<uint8_t>(name));
}

std::vector<uint8_t> wrap_page(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out = {247, 2};
  quad(out, 25400000);
  quad(out, 473628672);
  quad(out, 1000);
  out.push_back(0);
  font_def(out, 0, 'f');
  font_def(out, 1, 'v');
  out.push_back(139);
  for (int i = 0; i < 10; i++) quad(out, i == 0 ? 1 : 0);
  quad(out, 0xFFFFFFFF);
  out.insert(out.end(), data, data + size);
  out.push_back(140);
  out.push_back(248);
  return out;
}

// Virtual character packets (length first): a string with a move, a
// self-reference that recurses without end, a rule between push and pop
// with a put, and the spacing registers. Codes 4 to 11 expand ten times
// over on each level: code 4 would set 10^8 characters of the bitmap font.
const std::vector<uint8_t> virtual_packets[4] = {
    {0, 4, 0, 143, 50, 1},
    {0, 2, 172, 0},
    {0, 13, 141, 132, 0, 1, 0x86, 0xA0, 0, 3, 0x0D, 0x40, 142, 133, 3},
    {0, 6, 157, 20, 2, 148, 0xFB, 147},
};
constexpr int chain_first = 4, chain_last = 11;

std::vector<uint8_t> chain_packet(int code) {
  if (code == chain_last) return {0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> p = {0, 11, 172};  // the virtual font itself
  p.insert(p.end(), 10, static_cast<uint8_t>(code + 1));
  return p;
}

FontRecord* make_font(char name, FontState state) {
  char text[2] = {name, 0};
  FontRecord* f = create_font_record(pool_store(text), "", 0, 655360, 655360);
  f->state = state;
  f->char_limit = 4;
  return f;
}

void install_fonts() {
  FontRecord* bitmap = make_font('f', FONT_LOADED);
  for (int c = 0; c < 4; c++) {
    // An 8 x 8 blank glyph stored as plain bits.
    auto* packet = static_cast<uint8_t*>(allocate(13));
    memset(packet, 0, 13);
    packet[0] = 0xE0;
    packet[1] = packet[2] = 8;
    bitmap->chars[c] = {300000, packet, 19, 0, 13};
  }
  FontRecord* vf = make_font('v', FONT_VIRTUAL);
  auto* self = static_cast<FontRef*>(allocate(sizeof(FontRef)));
  auto* first = static_cast<FontRef*>(allocate(sizeof(FontRef)));
  *self = {1, vf, nullptr};
  *first = {0, bitmap, self};
  vf->local_fonts = first;
  for (int c = 0; c <= chain_last; c++) {
    std::vector<uint8_t> bytes = c < chain_first ? virtual_packets[c] : chain_packet(c);
    auto* packet = static_cast<uint8_t*>(allocate(static_cast<int32_t>(bytes.size())));
    memcpy(packet, bytes.data(), bytes.size());
    vf->chars[c] = {400000, packet, 25, CHAR_PRESENT, static_cast<int32_t>(bytes.size())};
  }
}

void run_pages(void* name) {
  settings.quiet = true;
  settings.maxdrift_h = settings.maxdrift_v = 3;
  pool_new_block();
  dvi_job.dvi_file = fopen(static_cast<const char*>(name), "rb");
  output.stream = fopen("/dev/null", "w");
  if (!dvi_job.dvi_file || !output.stream) return;
  install_fonts();
  build_sections();
  for (Section* s = dvi_job.section_list; s; s = s->next) output_section(s, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file = wrap_page(data, size);
  const char* name = fuzz_scratch_file(file.data(), file.size());
  reset_run_state();
  fuzz_guarded(run_pages, const_cast<char*>(name));
  return 0;
}
