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

// Takes a picture a band of rows at a time, top to bottom, from a reader
// that need not hold the whole picture at once.
class RowBands {
 public:
  virtual ~RowBands() = default;
  // The picture's size, once it is known and accepted, before any row.
  // Returns the band height (at least 1): every band but the last holds a
  // multiple of it.
  virtual std::int32_t Begin(std::int32_t width, std::int32_t height) = 0;
  // Rows [top, top + count) of the picture in rows.Row(0) .. rows.Row(count - 1).
  // Bands come in order from row 0, one call at a time, on any thread. A
  // reader that starts decoding over hands the bands again from row 0; the
  // later ones hold.
  virtual void Take(std::int32_t top, std::int32_t count, const Raster& rows) = 0;
};

// Bytes that a width x height raster takes, or OutOfMemoryError.
std::size_t RasterBytes(std::int32_t width, std::int32_t height);

}  // namespace i2v
