// Placeholder special handling: the bytes of every special are read and
// dropped, and pages carry no colour or em: state. The special interpreter
// replaces this file.
#include "dvi/xxx_pending.h"

#include "dvi/reader.h"

void predospecial(int32_t length, int page_printed) { skip_bytes(length); }

void dospecial(int32_t length) { skip_bytes(length); }

void restore_page_colors(int output) {}

void clear_em_points() {}
