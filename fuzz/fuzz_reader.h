// The body every reader's fuzz target shares: the reader must either decode
// the bytes or reject them with a picture error or an out-of-memory error;
// anything else (a crash, a sanitizer report, another exception) is a bug.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/errors.h"
#include "engine/raster.h"
#include "pictures/errors.h"

namespace i2v {

template <typename Reader>
int FuzzReader(Reader read, const std::uint8_t* data, std::size_t size) {
  try {
    const Raster raster = read(std::string_view(reinterpret_cast<const char*>(data), size));
    // Touch the corners so a raster of the wrong size shows up under ASan.
    if (!raster.Empty()) {
      volatile PackedColor sink = raster.Pixel(0, 0);
      sink = raster.Pixel(raster.Width() - 1, raster.Height() - 1);
      (void)sink;
    }
  } catch (const PictureError&) {
  } catch (const OutOfMemoryError&) {
  }
  return 0;
}

}  // namespace i2v
