// The GIF reader: a GIF file's first frame to a raster, by giflib.
#pragma once

#include <string_view>

#include "engine/raster.h"
#include "pictures/picture_limits.h"

namespace i2v {

// A GIF file's first frame on its logical screen: the frame at its place,
// its transparent pixels and everything outside it black; later frames are
// not read. A screen of no pixels takes the first frame's extent. Throws
// GifError (a PictureError carrying its GifFault), PictureTooLargeError when
// the screen or the first frame is above `limits`, or OutOfMemoryError.
Raster ReadGif(std::string_view bytes, const PictureLimits& limits = {});

}  // namespace i2v
