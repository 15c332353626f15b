// Support for fuzz targets that run kolmo's own code paths. kolmo ends the
// process on a fatal message; in a fuzz target that is an ordinary outcome
// of bad input, so inside fuzz_guarded() the end of a run is thrown back to
// the caller instead of ending the process: the frames in between unwind
// and give back what they hold. Each input starts with reset_run_state()
// (driver/run.h), which frees all that the previous input's run kept, so
// the targets run with leak detection on.
#pragma once
#include <cstddef>
#include <cstdint>

// Runs body(arg); returns the exit code when the body called exit(), -1
// when it returned normally.
int fuzz_guarded(void (*body)(void*), void* arg);

// Sets the units of a 300 dpi run at magnification 1000, as the font
// readers need them before a font is loaded.
void set_fuzz_font_units();

// Writes data to a scratch file made once per process; returns its name.
const char* fuzz_scratch_file(const uint8_t* data, size_t size);
