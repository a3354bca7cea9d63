#pragma once

#include <string_view>

#include "engine/raster.h"

namespace i2v {

// A PNG file's pixels, alpha composited over black. Throws PictureError or
// OutOfMemoryError.
Raster ReadPng(std::string_view bytes);

}  // namespace i2v
