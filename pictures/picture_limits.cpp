#include "pictures/picture_limits.h"

#include <string>

#include "pictures/message_text.h"
#include "pictures/messages.h"

namespace i2v {
namespace {

std::string TooLargeMessage(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
  const auto w = static_cast<unsigned long long>(width);
  const auto h = static_cast<unsigned long long>(height);
  const auto n = static_cast<unsigned long long>(limit);
  return MessageText(messages::kPictureTooLarge, w, h, n);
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
