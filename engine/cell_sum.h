// The exact sum of a rectangle of pixels, each value sign-extended to 64
// bits, AVX2 where the processor dispatch allows it.
#pragma once

#include <cstdint>

#include "engine/raster.h"

namespace i2v {

std::int64_t SumCellArea(const Raster& source, std::int32_t left, std::int32_t top,
                         std::int32_t right, std::int32_t bottom);

}  // namespace i2v
