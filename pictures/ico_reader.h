#pragma once

#include <string_view>

#include "engine/raster.h"

namespace i2v {

// The largest image of an icon file (ties: the deepest), transparency
// composited over black. Throws PictureError or OutOfMemoryError.
Raster ReadIco(std::string_view bytes);

}  // namespace i2v
