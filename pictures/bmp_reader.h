// The BMP reader: a Windows bitmap file's bytes to a raster.
#pragma once

#include <string_view>

#include "engine/raster.h"
#include "pictures/picture_limits.h"

namespace i2v {

// A BMP file's pixels. Throws BmpError (a PictureError carrying its
// BitmapFault), PictureTooLargeError when the picture is above `limits`, or
// OutOfMemoryError.
Raster ReadBmp(std::string_view bytes, const PictureLimits& limits = {});

}  // namespace i2v
