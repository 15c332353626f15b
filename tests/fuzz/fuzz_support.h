// Support for fuzz targets that run kolmo's own code paths. kolmo ends the
// process on a fatal message; in a fuzz target that is an ordinary outcome
// of bad input, so the targets are linked with exit() wrapped: inside
// fuzz_guarded() an exit returns to the caller instead of ending the process.
#pragma once
#include <cstddef>
#include <cstdint>

// Runs body(arg); returns the exit code when the body called exit(), -1
// when it returned normally.
int fuzz_guarded(void (*body)(void*), void* arg);

// Closes what an interrupted run left open and puts every run-wide state
// record back to its initial value, so the next input starts afresh.
void reset_kolmo_state();

// Writes data to a scratch file made once per process; returns its name.
const char* fuzz_scratch_file(const uint8_t* data, size_t size);
