// The one instance of the run-wide settings.
#include "driver/settings.h"

Settings settings;
