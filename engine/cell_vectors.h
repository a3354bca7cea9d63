// Finding the most frequent values of a small cell with AVX-512 vector
// comparisons instead of a counting table.
#pragma once

#include <cstdint>

#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

// Whether this processor has the instructions MostFrequentByVectors uses.
bool CellVectorsSupported();

// The mean of the most frequent values of columns [left, right) and rows
// [top, bottom), exactly as counting every value would give it, for a cell
// of 1 to CellSampler::kSmallCellPixels pixels. Returns false, with
// `result` unset, when a pixel has any of bits 24-31 set, or when more than
// 32 pixels have a value that occurs more than once and more than 16
// different values do; the caller then counts the cell another way. CellVectorsSupported() must
// be true.
bool MostFrequentByVectors(const Raster& source, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom, PackedColor& result);

}  // namespace i2v
