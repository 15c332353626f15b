// Missing-font generation: requests to make a font, by command, job file
// or missfont.log.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct FontRequests {
  const char* command_template = nullptr;  // chosen at the first request
  std::string command;                     // the expanded command of the latest request
  FILE* missfont_log = nullptr;            // open for the run once opened
  FILE* job_file = nullptr;                // open until the sections are built
};
extern FontRequests font_requests;

// The built-in command: kolmo-mkpk, found beside kolmo, then along PATH.
constexpr const char* default_font_command = "kolmo-mkpk %n %d %b %m";

// Asks for a missing font (name at resolution r, base resolution b) to be
// made; true when the generator was started. A font it could not make on an
// earlier run is not asked for again while nothing it looked in changed.
bool request_font(const char* name, int32_t r, int32_t b);
// Closes the font-generation job file with its final "}" line; true when one
// was open, so the user may be asked to make the fonts now.
bool close_font_job_file();

// The resolution of base b at magnification 1.2^(n/2), n half magsteps.
int32_t magstep_resolution(int32_t n, int32_t b);
// The magnification of a request for r dpi at base b: a magstep when r is
// one, else r / b.
double request_magnification(int32_t r, int32_t b);
// The template expanded for a request: %n %N name, %d %D r, %b %B b, %m %M
// the magnification ("%12.9f"), %x x; a final % ends it; then " mf_mode"
// when the mode is set.
std::string expand_font_command(const char* command_template, const char* name, int32_t r,
                                int32_t b);
// A name that may go into a command and a file name: letters, digits and
// "._+-", not empty, not starting with "-" (it would read as an option).
bool font_name_is_safe(const char* name);
// Writes one request to the job file, opening it (with its header lines)
// on first use.
void append_job_request(const char* name, double mag);
// The job file's output directory: the PK path's first element, at most
// 127 characters, with its format characters replaced.
std::string job_output_directory(const char* pk_path);
