// How large a picture the readers agree to decode, and the error for one
// whose header claims more.
#pragma once

#include <cstdint>

#include "pictures/errors.h"

namespace i2v {

struct PictureLimits {
  // 2^28 pixels: a 1 GiB raster of 32-bit pixels, a 16384 x 16384 picture.
  // A few header bytes can claim a picture of billions of pixels (RLE
  // records may leave most of it undefined, deflate inflates a byte to 1032),
  // so the claim is weighed against this before any raster is allocated.
  std::uint64_t maxPixels = std::uint64_t{1} << 28;
};

// A picture whose width x height exceeds PictureLimits::maxPixels. Its
// message gives the three numbers; they are kept for tests and callers.
class PictureTooLargeError : public PictureError {
 public:
  PictureTooLargeError(std::uint64_t width, std::uint64_t height, std::uint64_t limit);
  std::uint64_t Width() const { return width_; }
  std::uint64_t Height() const { return height_; }
  std::uint64_t Limit() const { return limit_; }

 private:
  std::uint64_t width_;
  std::uint64_t height_;
  std::uint64_t limit_;
};

// Throws PictureTooLargeError when a width x height picture is above the
// limit. Readers call it after the header is read and before the raster is
// allocated.
void CheckPictureSize(std::uint64_t width, std::uint64_t height, const PictureLimits& limits);

}  // namespace i2v
