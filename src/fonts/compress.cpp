// Bitmap compression. Until it exists characters stay as they are.
#include "fonts/compress.h"

void compress_char(CharRecord* record) {}
