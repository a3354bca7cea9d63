#pragma once

#include <string_view>

#include "engine/raster.h"

namespace i2v {

// A BMP file's pixels. Throws PictureError or OutOfMemoryError.
Raster ReadBmp(std::string_view bytes);

}  // namespace i2v
