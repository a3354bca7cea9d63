// ReadPng and ReadPngRows on a chosen inflate road, saying which inflater
// gave the pixels: for tests, fuzz targets and benchmarks, never the product.
#pragma once

#include <string_view>

#include "engine/raster.h"
#include "pictures/picture_limits.h"
#include "pictures/png_inflate_road.h"
#include "pictures/png_reader.h"

namespace i2v {

// ReadPng on `road` (png_inflate_road.h); `inflatedBy`, when given, learns
// which inflater decoded the picture.
Raster ReadPng(std::string_view bytes, const PictureLimits& limits, PngInflateRoad road,
               Inflater* inflatedBy = nullptr);

// ReadPngRows on `road`, the same way.
void ReadPngRows(std::string_view bytes, const PictureLimits& limits, RowBands& bands,
                 PngInflateRoad road, Inflater* inflatedBy = nullptr);

}  // namespace i2v
