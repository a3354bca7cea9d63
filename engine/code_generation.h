// One conversion run: source raster and settings in, generated lines and painted preview out.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/line_list.h"
#include "engine/preview.h"
#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

// Called after each finished row of cells with the rows done and the rows in all.
using RowProgress = std::function<void(std::int32_t rowsDone, std::int32_t rows)>;

// Resizes `preview` to the source's size first, then walks the whole cells
// row by row: colour, snap, paint, format; a LineBreakText line after each row.
// Throws ConversionError ("Division by zero"), LineFormatError, OutOfMemoryError.
LineList BuildCodeLines(const Raster& source, const ConversionSettings& settings, Preview& preview,
                        const RowProgress& progress = {});

}  // namespace i2v
