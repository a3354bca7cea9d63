// The JPEG reader: a JPEG file's bytes to an upright raster, by libjpeg-turbo.
#pragma once

#include <string_view>

#include "engine/raster.h"
#include "pictures/picture_limits.h"

namespace i2v {

// A JPEG file's pixels, turned upright as its EXIF orientation says (a
// missing or broken EXIF block leaves them as stored). Baseline, extended
// and progressive files with 8-bit samples, Huffman or arithmetic coded, in
// greyscale, YCbCr, RGB, CMYK or YCCK. A file whose image data stops short
// is refused; one that only lacks its end marker decodes. Throws JpegError
// (a PictureError carrying its JpegFault), PictureTooLargeError when the
// picture is above `limits`, or OutOfMemoryError.
Raster ReadJpeg(std::string_view bytes, const PictureLimits& limits = {});

// The EXIF orientation (1 to 8) that an APP1 marker's data gives, or 1
// when the data is no EXIF block, is broken, or names no valid orientation.
int ExifOrientation(std::string_view app1);

}  // namespace i2v
