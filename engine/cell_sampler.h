// The reusable working state behind CellColor, so that a run reduces
// thousands of cells without allocating per cell.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

class CellSampler {
 public:
  // Reduces the pixels of columns [left, right) and rows [top, bottom) of
  // `source`; the caller has clipped the area to the raster and made sure it
  // is not empty.
  PackedColor Reduce(const Raster& source, std::int32_t left, std::int32_t top,
                     std::int32_t right, std::int32_t bottom, SamplingMode mode);

 private:
  PackedColor Mean(const Raster& source, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) const;
  PackedColor MostFrequent(const Raster& source, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom);

  // Open-addressing table of distinct values and their counts; a count of 0
  // marks a free slot, so clearing the counts empties the table.
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> counts_;
  unsigned bits_ = 0;
};

}  // namespace i2v
