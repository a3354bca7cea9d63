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

// ReadPng handing the rows to `bands` a band at a time instead of holding
// them all (interlaced pictures, whose rows come in seven passes, are
// decoded whole and handed over in one band). Bands may come again from the
// top when a fast road gives up and zlib decodes the picture once more.
// Throws what ReadPng throws, and whatever `bands` throws.
void ReadPngRows(std::string_view bytes, const PictureLimits& limits, RowBands& bands,
                 PngInflateRoad road = PngInflateRoad::kFastest, Inflater* inflatedBy = nullptr);

}  // namespace i2v
