// Reading PNG files: the whole picture, or its rows a band at a time.
#pragma once

#include <string_view>

#include "engine/raster.h"
#include "pictures/picture_limits.h"

namespace i2v {

// A PNG file's pixels, alpha composited over black. Throws PngError (a
// PictureError carrying its PngFault), PictureTooLargeError when the picture
// is above `limits`, or OutOfMemoryError.
Raster ReadPng(std::string_view bytes, const PictureLimits& limits = {});

// ReadPng handing the rows to `bands` a band at a time instead of holding
// them all (interlaced pictures, whose rows come in seven passes, are
// decoded whole and handed over in one band). Bands may come again from the
// top when a fast road gives up and zlib decodes the picture once more.
// Throws what ReadPng throws, and whatever `bands` throws.
void ReadPngRows(std::string_view bytes, const PictureLimits& limits, RowBands& bands);

}  // namespace i2v
