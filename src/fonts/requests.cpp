// Missing-font generation. Until it exists no font is requested.
#include "fonts/requests.h"

void request_font(const char* name, int32_t r, int32_t b) {}

bool close_font_job_file() { return false; }
