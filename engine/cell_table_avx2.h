// Counting the values of a small cell (at most CellSampler::kSmallCellPixels
// pixels) with AVX2: a small table that is never cleared between cells, and
// the lists the counting keeps, in one block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cell_sampler.h"
#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

constexpr unsigned kSmallTableBits = 12;  // 4096 slots (16 KiB) for at most 256 values
constexpr std::size_t kSmallWords = CellSampler::kSmallCellPixels / 64;
// Past this many pixels in slots shared by two values, a small cell goes to
// the general table.
constexpr std::size_t kMostApart = 24;
// Room for a whole last vector past a cell's pixels.
constexpr std::size_t kSmallList = CellSampler::kSmallCellPixels + 8;

// What the small cells' counting keeps from cell to cell, in one block so
// that the arrays keep the same places relative to each other.
struct SmallCellState {
  // Per slot: the key of the value that last came there; an entry whose tag
  // is not the cell's reads as free.
  alignas(64) std::uint32_t table[std::size_t{1} << kSmallTableBits];
  std::uint32_t keys[kSmallList];   // per pixel: the value with the cell's tag in bits 24-31
  std::uint32_t slots[kSmallList];  // per pixel: its slot
  std::uint32_t found[kSmallList];  // per pixel: the entry its slot held when it came
  std::uint32_t apart[kSmallList];  // values counted apart
  // Per slot, how often its value came again in the cell whose tag (bits
  // 24-31 of a key) is in bits 8-15: an entry of an earlier cell reads as 0.
  std::uint16_t repeats[std::size_t{1} << kSmallTableBits];
  // Per count c, the sum and the number of the values that reached c; zero
  // between cells.
  std::int64_t levelSum[CellSampler::kSmallCellPixels + 1];
  std::int64_t levelValues[CellSampler::kSmallCellPixels + 1];
};

// The mean of the most frequent values of the cell, exactly as counting
// every value would give it. `tag` (1-255 in bits 24-31) marks this cell's
// table entries; `table` is state.table. Returns false, having changed
// nothing the next cell relies on, when a value has any of bits 24-31 set or
// when many of the cell's values share table slots. The processor must have
// SimdWay::kAvx2.
bool MostFrequentSmallAvx2(const Raster& source, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom, std::uint32_t tag,
                           std::uint32_t* __restrict table, SmallCellState& state,
                           PackedColor& result);

}  // namespace i2v
