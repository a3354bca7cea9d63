// The reusable working state behind CellColor, so that a run reduces
// thousands of cells without allocating per cell.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

struct SmallCellState;

class CellSampler {
 public:
  // How cells of at most kSmallCellPixels pixels are counted in Selection;
  // each way falls back to the next one for the cells it gives up, and all
  // give the same results. Automatic takes the first the processor dispatch
  // (engine/simd_way.h) allows.
  // clang-format off
  enum class SmallCells {
    kAutomatic,
    kTable,     // a small table, AVX2
    kGeneral,   // the table for cells of any size
  };
  // clang-format on
  static bool Supported(SmallCells way);

  explicit CellSampler(SmallCells way = SmallCells::kAutomatic);
  ~CellSampler();
  CellSampler(const CellSampler&) = delete;
  CellSampler& operator=(const CellSampler&) = delete;

  // Reduces the pixels of columns [left, right) and rows [top, bottom) of
  // `source`; the caller has clipped the area to the raster and made sure it
  // is not empty.
  PackedColor Reduce(const Raster& source, std::int32_t left, std::int32_t top, std::int32_t right,
                     std::int32_t bottom, SamplingMode mode);

  // Reduces the `columns` whole cells of one grid row, whose top is `top`,
  // into out[0..columns), left to right.
  void ReduceRow(const Raster& source, std::int32_t top, std::int32_t cellWidth,
                 std::int32_t cellHeight, std::int32_t columns, SamplingMode mode,
                 PackedColor* out);

 private:
  // Summing or Selection.
  PackedColor ReducePacked(const Raster& source, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom, SamplingMode mode) {
    if (right - left == 1 && bottom - top == 1) return source.Pixel(left, top);
    return mode == SamplingMode::Summing ? Mean(source, left, top, right, bottom)
                                         : MostFrequent(source, left, top, right, bottom);
  }
  PackedColor Mean(const Raster& source, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) const;
  PackedColor MostFrequent(const Raster& source, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom);
  // The same with the small table (AVX2), for a cell of at most
  // kSmallCellPixels pixels whose values all have bits 24-31 clear; returns
  // false, having changed nothing the next cell relies on, when a value has
  // any of them set or when many of its values share table slots.
  bool MostFrequentSmall(const Raster& source, std::int32_t left, std::int32_t top,
                         std::int32_t right, std::int32_t bottom, PackedColor& result);

 public:
  static constexpr std::uint64_t kSmallCellPixels = 256;

 private:
  // Hash table of the cell's values, one slot per value. Each entry holds
  // the value in its low 32 bits and the number of the cell that wrote it in
  // its high 32 bits, so an entry from an earlier cell reads as free and the
  // table never needs clearing between cells.
  std::vector<std::uint64_t> entries_;
  std::vector<std::uint32_t> repeats_;    // slots of the pixels whose value came before
  std::vector<std::uint32_t> displaced_;  // values whose slot another value owns
  std::uint32_t cellNumber_ = 0;
  unsigned bits_ = 0;

  // The small cells' table and lists. Table entries hold the value in bits
  // 0-23 and the cell's tag (1-255) in bits 24-31, so an entry of an earlier
  // cell reads as free; the table is cleared once every 255 cells.
  std::unique_ptr<SmallCellState> small_;
  std::uint32_t smallTag_ = 0;
  SmallCells smallCells_;
};

}  // namespace i2v
