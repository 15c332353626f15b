/*
 * Builds the state the DVI tests run on and reads back what a run wrote. reset_run comes first,
 * since the other helpers work on the global settings, fonts, job and output it resets. A test
 * then composes pages with a writer, opens the bytes as the run's DVI file, and after interpreting
 * them fetches the text through postscript.
 */
#include "fixture.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "base/messages.h"
#include "driver/run.h"
#include "base/settings.h"
#include "dvi/interpret.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "dvi/sequence.h"
#include "fonts/records.h"
#include "output/document.h"
#include "output/primitives.h"

namespace dvitest {

void reset_run() {
  reset_run_state();  // also closes the DVI file and the output of the last test
  // Set after the reset so that they hold for the test; expected lags of 3 pixels depend on them.
  settings.maxdrift_h = settings.maxdrift_v = 3;
  settings.quiet = true;
  // tmpfile opens for both writing and reading, which postscript() needs.
  output.stream = tmpfile();
  pool_new_block();
}

void open_dvi(const std::vector<uint8_t>& bytes) {
  if (dvi_job.dvi_file) fclose(dvi_job.dvi_file);
  dvi_job.dvi_file = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), dvi_job.dvi_file);
  rewind(dvi_job.dvi_file);
  dvi_input = DviInput{};  // the reader's block belonged to the file before
}

testkit::DviWriter writer() { return testkit::DviWriter(); }

void open_and_read_preamble(const std::vector<uint8_t>& bytes) {
  open_dvi(bytes);
  read_preamble();
}

FontRecord* loaded_font(const char* name, int16_t char_limit) {
  FontRecord* f = create_font_record(pool_store(name), "", 0, 655360, 655360);
  f->state = FONT_LOADED;
  f->char_limit = char_limit;
  return f;
}

void set_blank_raster(CharRecord& r, int w, int h) {
  // Short form with dyn_f 14: the raster is plain bits, all white here.
  int32_t size = 5 + (w * h + 7) / 8;
  // For 3 x 3 pixels size is 5 + 16 / 8 = 7: five header bytes, then nine bits rounded up to two
  // bytes.
  uint8_t* p = static_cast<uint8_t*>(allocate(size));
  memset(p, 0, static_cast<size_t>(size));
  p[0] = 0xE0;
  p[1] = static_cast<uint8_t>(w);
  p[2] = static_cast<uint8_t>(h);
  p[3] = p[4] = 0;
  r.packet = p;
  r.packet_length = size;
}

std::string postscript() {
  fflush(output.stream);
  long end = ftell(output.stream);
  std::string text(static_cast<size_t>(end), '\0');
  rewind(output.stream);
  size_t n = fread(text.data(), 1, text.size(), output.stream);
  text.resize(n);
  // Back to the end, so that later output appends and the stream may switch from reading to
  // writing.
  fseek(output.stream, 0, SEEK_END);
  return text;
}

testkit::DviFont font(int32_t number, const char* name, int32_t scaled) {
  testkit::DviFont f;
  f.number = number;
  f.name = name;
  f.scaled_size = scaled;
  f.design_size = 655360;
  return f;
}

std::vector<uint8_t> plain_pages(const std::vector<int32_t>& counts) {
  auto w = writer();
  for (int32_t c : counts) {
    w.bop({c});
    w.eop();
  }
  return w.bytes();
}

void write_plain_run(testkit::DviWriter& w, int repeats) {
  for (int i = 0; i < repeats; i++) {
    w.set_char('a');
    w.right(1000, 1 + i % 4);
    w.push();
    // This size changes every fourth repeat, so 16 repeats pair each size with each of right's; i
    // = 6 gives 3 and 2.
    w.down(-70000, 1 + (i / 4) % 4);
    w.pop();
    w.nop();
    w.fnt(1);
    w.set_char('a');
    w.w0();
    if (i % 7 == 0) w.put_rule(3, 4);
    w.fnt(0);
  }
}

std::string sections_progress() {
  build_sections();
  // Saved after build_sections, which thus runs under the caller's setting and outside the
  // capture.
  bool quiet = settings.quiet;
  settings.quiet = false;
  std::string all;
  for (Section* s = dvi_job.section_list; s; s = s->next) {
    if (!all.empty()) all += "|";
    messages.progress_column = 0;
    ::testing::internal::CaptureStderr();
    output_section(s, run.section_repeats);
    all += ::testing::internal::GetCapturedStderr();
  }
  settings.quiet = quiet;
  return all;
}

}  // namespace dvitest
