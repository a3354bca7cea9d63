#include "pictures/picture_limits.h"

#include <cstdio>
#include <string>

#include "pictures/messages.h"

namespace i2v {
namespace {

std::string TooLargeMessage(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
  const auto w = static_cast<unsigned long long>(width);
  const auto h = static_cast<unsigned long long>(height);
  const auto n = static_cast<unsigned long long>(limit);
  const int length = std::snprintf(nullptr, 0, messages::kPictureTooLarge, w, h, n);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, messages::kPictureTooLarge, w, h, n);
  return text;
}

}  // namespace

PictureTooLargeError::PictureTooLargeError(std::uint64_t width, std::uint64_t height,
                                           std::uint64_t limit)
    : PictureError(TooLargeMessage(width, height, limit)),
      width_(width),
      height_(height),
      limit_(limit) {}

void CheckPictureSize(std::uint64_t width, std::uint64_t height, const PictureLimits& limits) {
  // A product that does not fit 64 bits is above any limit.
  std::uint64_t pixels = 0;
  if (__builtin_mul_overflow(width, height, &pixels) || pixels > limits.maxPixels) {
    throw PictureTooLargeError(width, height, limits.maxPixels);
  }
}

}  // namespace i2v
