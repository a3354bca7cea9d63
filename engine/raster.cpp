#include "engine/raster.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/errors.h"

namespace i2v {

std::size_t RasterBytes(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) throw std::invalid_argument("negative raster size");
  auto pixels = CheckedMultiply(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
  auto bytes = pixels ? CheckedMultiply(*pixels, sizeof(PackedColor)) : std::nullopt;
  if (!bytes) throw OutOfMemoryError();
  CheckAllocation(*bytes);
  return *bytes;
}

Raster::Raster(std::int32_t width, std::int32_t height)
    : width_(width), height_(height), buffer_(RasterBytes(width, height)) {}

void Raster::FillRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                      PackedColor color) {
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + width, width_);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + height, height_);
  if (left >= right || top >= bottom) return;
  for (std::int64_t row = top; row < bottom; ++row) {
    PackedColor* p = Row(static_cast<std::int32_t>(row));
    std::fill(p + left, p + right, color);
  }
}

Raster Raster::Clone() const {
  Raster copy(width_, height_);
  if (buffer_.size() != 0) std::memcpy(copy.buffer_.data(), buffer_.data(), buffer_.size());
  return copy;
}

}  // namespace i2v
