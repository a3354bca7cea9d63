// The icon reader: the largest image of an ICO file to a raster.
#pragma once

#include <string_view>

#include "engine/raster.h"
#include "pictures/picture_limits.h"

namespace i2v {

// The largest image of an icon file (ties: the deepest), transparency
// composited over black. Throws IcoError (a PictureError carrying its
// BitmapFault), PngError for a chosen PNG-coded image, PictureTooLargeError
// when the chosen image is above `limits`, or OutOfMemoryError.
Raster ReadIco(std::string_view bytes, const PictureLimits& limits = {});

}  // namespace i2v
