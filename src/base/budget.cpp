// The one printer memory budget of the run.
#include "base/budget.h"

PrinterMemory printer_memory;
