// The raster dump: a text description of exactly what a PK file holds, for
// checks that read no PK files.
#pragma once

#include <string>

#include "pk_write.h"

namespace mkpk {

std::string format_dump(const std::string& name, const PkFont& font);

}  // namespace mkpk
