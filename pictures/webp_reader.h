// The WebP reader: a WebP file's first frame to a raster, by libwebp.
#pragma once

#include <string_view>

#include "engine/raster.h"
#include "pictures/picture_limits.h"

namespace i2v {

// A WebP file's pixels: lossy or lossless, alpha composited over black. An
// animated file gives its first frame at its place on the canvas, the rest of
// the canvas black. Throws WebPError (a PictureError carrying its WebPFault),
// PictureTooLargeError when the canvas is above `limits`, or OutOfMemoryError.
Raster ReadWebP(std::string_view bytes, const PictureLimits& limits = {});

}  // namespace i2v
