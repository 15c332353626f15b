// The conserve-memory prescan. Until it exists -a reads nothing ahead.
#include "dvi/prescan.h"

void conserve_memory_prescan() {}
