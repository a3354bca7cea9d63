// The preview picture a conversion paints: every whole cell in one colour.
#pragma once

#include <cstdint>

#include "engine/memory.h"
#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

// A Width x Height picture held at cell resolution: one colour per whole cell
// of the grid laid by SetCellGrid, black everywhere else (the right and bottom
// strips, and cells not painted yet). Reading a pixel gives exactly what a
// full-size raster painted cell by cell would hold, without a second
// full-size buffer.
class Preview {
 public:
  // A preview nobody looks at (a batch run that writes only text): its size
  // and grid are kept, its cells are not, so painting it costs no memory and
  // every pixel reads black.
  static Preview Unseen() {
    Preview preview;
    preview.keepsCells_ = false;
    return preview;
  }
  // Whether painted cells are kept; PaintCell may be called only then.
  bool KeepsCells() const { return keepsCells_; }

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Gives the preview a new size; every pixel reads black until painted.
  void Resize(std::int32_t width, std::int32_t height);

  // Lays `columns` x `rows` cells of cellWidth x cellHeight from the top left
  // corner, all black. They must fit inside Width x Height; columns and rows
  // of 0 lay no cell.
  void SetCellGrid(std::int32_t cellWidth, std::int32_t cellHeight, std::int32_t columns,
                   std::int32_t rows);

  // Unchecked: KeepsCells(), 0 <= column < Columns(), 0 <= row < Rows().
  void PaintCell(std::int32_t column, std::int32_t row, PackedColor color) {
    Cells()[static_cast<std::size_t>(row) * columns_ + column] = color;
  }

  std::int32_t CellWidth() const { return cellWidth_; }
  std::int32_t CellHeight() const { return cellHeight_; }
  std::int32_t Columns() const { return columns_; }
  std::int32_t Rows() const { return rows_; }

  // Unchecked: 0 <= x < Width, 0 <= y < Height.
  PackedColor Pixel(std::int32_t x, std::int32_t y) const;
  // Writes the Width() pixels of row y to `out`.
  void ReadRow(std::int32_t y, PackedColor* out) const;
  // The preview as a full-size raster (for small previews and tests).
  Raster ToRaster() const;

 private:
  PackedColor* Cells() { return reinterpret_cast<PackedColor*>(cells_.data()); }
  const PackedColor* Cells() const { return reinterpret_cast<const PackedColor*>(cells_.data()); }

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t cellWidth_ = 0;
  std::int32_t cellHeight_ = 0;
  std::int32_t columns_ = 0;
  std::int32_t rows_ = 0;
  bool keepsCells_ = true;
  LargeBuffer cells_;
};

}  // namespace i2v
