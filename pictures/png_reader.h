#pragma once

#include <string_view>

#include "engine/raster.h"
#include "pictures/picture_limits.h"

namespace i2v {

// A PNG file's pixels, alpha composited over black. Throws PngError (a
// PictureError carrying its PngFault), PictureTooLargeError when the picture
// is above `limits`, or OutOfMemoryError.
Raster ReadPng(std::string_view bytes, const PictureLimits& limits = {});

}  // namespace i2v
