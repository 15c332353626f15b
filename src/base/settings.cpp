// The one instance of the run-wide settings.
#include "base/settings.h"

Settings settings;
