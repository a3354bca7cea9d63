#include "engine/preview.h"

#include <algorithm>
#include <stdexcept>

#include "engine/errors.h"

namespace i2v {

void Preview::Resize(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) throw std::invalid_argument("negative preview size");
  width_ = width;
  height_ = height;
  SetCellGrid(0, 0, 0, 0);
}

void Preview::SetCellGrid(std::int32_t cellWidth, std::int32_t cellHeight, std::int32_t columns,
                          std::int32_t rows) {
  if (columns <= 0 || rows <= 0 || cellWidth <= 0 || cellHeight <= 0) {
    columns = rows = cellWidth = cellHeight = 0;
  } else if (std::int64_t{columns} * cellWidth > width_ ||
             std::int64_t{rows} * cellHeight > height_) {
    throw std::invalid_argument("cell grid larger than the preview");
  }
  auto count = CheckedMultiply(static_cast<std::size_t>(columns), static_cast<std::size_t>(rows));
  auto bytes = count ? CheckedMultiply(*count, sizeof(PackedColor)) : std::nullopt;
  if (!bytes) throw OutOfMemoryError();
  // A fresh buffer, not a resized one: cells must start black.
  cells_ = LargeBuffer();
  if (keepsCells_) cells_ = LargeBuffer(*bytes);
  cellWidth_ = cellWidth;
  cellHeight_ = cellHeight;
  columns_ = columns;
  rows_ = rows;
}

PackedColor Preview::Pixel(std::int32_t x, std::int32_t y) const {
  if (columns_ == 0 || !keepsCells_) return 0;
  const std::int32_t column = x / cellWidth_;
  const std::int32_t row = y / cellHeight_;
  if (column >= columns_ || row >= rows_) return 0;
  return Cells()[static_cast<std::size_t>(row) * columns_ + column];
}

void Preview::ReadRow(std::int32_t y, PackedColor* out) const {
  std::int32_t x = 0;
  if (columns_ != 0 && keepsCells_ && y / cellHeight_ < rows_) {
    const PackedColor* cells = Cells() + static_cast<std::size_t>(y / cellHeight_) * columns_;
    for (std::int32_t column = 0; column < columns_; ++column, x += cellWidth_) {
      std::fill(out + x, out + x + cellWidth_, cells[column]);
    }
  }
  std::fill(out + x, out + width_, PackedColor{0});
}

Raster Preview::ToRaster() const {
  Raster raster(width_, height_);
  for (std::int32_t y = 0; y < height_; ++y) ReadRow(y, raster.Row(y));
  return raster;
}

}  // namespace i2v
