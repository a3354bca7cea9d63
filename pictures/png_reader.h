#pragma once

#include <string_view>

#include "engine/raster.h"
#include "pictures/picture_limits.h"
#include "pictures/png_inflate.h"

namespace i2v {

// A PNG file's pixels, alpha composited over black. Throws PngError (a
// PictureError carrying its PngFault), PictureTooLargeError when the picture
// is above `limits`, or OutOfMemoryError.
Raster ReadPng(std::string_view bytes, const PictureLimits& limits = {});

// How ReadPng inflates the image data. kFastestOneThread and
// kFastestTwoThreads take ISA-L where it reads the stream as zlib does
// (pictures/deflate_check.h), with rows unfiltered and converted on the same
// or on a second thread (pictures without interlacing only); kZlibTwoThreads
// is the second of these with zlib; kZlibOnly is zlib on one thread. Every
// failure on the first three is judged again by kZlibOnly, so all give the
// same pixels or the same error. kFastest, the product's road, is the
// fastest of them as measured: see Decoder::kProductInflater in the source.
// For tests and benchmarks, which also learn which inflater decoded the
// picture through `inflatedBy`.
enum class PngInflateRoad {
  kFastest,
  kFastestOneThread,
  kFastestTwoThreads,
  kZlibTwoThreads,
  kZlibOnly,
};
Raster ReadPng(std::string_view bytes, const PictureLimits& limits, PngInflateRoad road,
               Inflater* inflatedBy = nullptr);

}  // namespace i2v
