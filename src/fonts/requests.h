// Missing-font generation: requests to make a font, by command, job file
// or missfont.log.
#pragma once
#include <cstdint>

// Asks for a missing font (name at resolution r, base resolution b) to be made.
void request_font(const char* name, int32_t r, int32_t b);
// Closes the font-generation job file with its final "}" line; true when one
// was open, so the user may be asked to make the fonts now.
bool close_font_job_file();
