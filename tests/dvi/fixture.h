// Shared set-up of the DVI tests: a fresh run state, a DVI image opened as
// the run's DVI file, hand-made font records, and captured output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dvi_writer.h"

struct FontRecord;
struct CharRecord;

namespace dvitest {

// Settings, font tables, readers, walk and output back to their defaults;
// the PostScript goes to a scratch file.
void reset_run();
// Opens the bytes as dvi_job.dvi_file, positioned at the start.
void open_dvi(const std::vector<uint8_t>& bytes);
// A writer with the usual units; its preamble makes 1 DVI unit 1sp.
testkit::DviWriter writer();
// Reads the preamble of `bytes` (quietly) so the conversion values are set,
// and leaves the file after it.
void open_and_read_preamble(const std::vector<uint8_t>& bytes);

// A record in state 1 (as if loaded), with no characters, found by the
// identity rule for definitions of (name, 10pt).
FontRecord* loaded_font(const char* name, int16_t char_limit = 1);
// Gives r a short-form stored packet with a white raster of w x h pixels.
void set_blank_raster(CharRecord& r, int w, int h);
// The PostScript written since reset_run().
std::string postscript();

// The font definition of the writer for test font `name` as number k.
testkit::DviFont font(int32_t number, const char* name, int32_t scaled = 655360);

// A file of pages with the given \count0 values, each setting nothing.
std::vector<uint8_t> plain_pages(const std::vector<int32_t>& counts);
// `repeats` times: 'a' set in font 0 and in font 1 among moves of every
// size, push and pop, a no-op and a rule, ending in font 0. A page of many
// of them is far longer than a block of the DVI reader, so commands fall
// across the block's end at every offset.
void write_plain_run(testkit::DviWriter& w, int repeats);
// Builds the sections of the open file, then outputs each section and
// returns the console progress of each, joined by "|", e.g. "[1] [2] |[3] ".
std::string sections_progress();

}  // namespace dvitest
