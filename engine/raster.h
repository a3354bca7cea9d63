// Pictures as pixels: the source raster, and the preview a run paints.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/memory.h"
#include "engine/types.h"

namespace i2v {

// Width x Height pixels, x from the left and y from the top, each a
// PackedColor with bits 24-31 clear. Rows are stored top first, Width pixels
// each with no padding. A new raster is black. Move-only: copies of
// 64 MiB pictures should be visible in the code (Clone).
class Raster {
 public:
  Raster() = default;
  // Throws OutOfMemoryError when the pixels cannot be held, std::invalid_argument
  // for a negative size.
  Raster(std::int32_t width, std::int32_t height);
  Raster(Raster&&) noexcept = default;
  Raster& operator=(Raster&&) noexcept = default;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Unchecked: 0 <= x < Width, 0 <= y < Height.
  PackedColor Pixel(std::int32_t x, std::int32_t y) const { return Row(y)[x]; }
  void SetPixel(std::int32_t x, std::int32_t y, PackedColor c) { Row(y)[x] = c; }
  PackedColor* Row(std::int32_t y) { return Pixels() + static_cast<std::size_t>(y) * width_; }
  const PackedColor* Row(std::int32_t y) const {
    return Pixels() + static_cast<std::size_t>(y) * width_;
  }
  PackedColor* Pixels() { return reinterpret_cast<PackedColor*>(buffer_.data()); }
  const PackedColor* Pixels() const { return reinterpret_cast<const PackedColor*>(buffer_.data()); }

  // Fills the rectangle clipped to the raster; nothing happens for an empty one.
  void FillRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                PackedColor color);

  Raster Clone() const;

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  LargeBuffer buffer_;
};

// Bytes that a width x height raster takes, or OutOfMemoryError.
std::size_t RasterBytes(std::int32_t width, std::int32_t height);

}  // namespace i2v
