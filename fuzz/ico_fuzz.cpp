// ReadIco must either decode the bytes or reject them with a picture error
// or an out-of-memory error; anything else (a crash, a sanitizer report,
// another exception) is a bug.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/errors.h"
#include "pictures/ico_reader.h"
#include "pictures/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const i2v::Raster raster = i2v::ReadIco(std::string_view(reinterpret_cast<const char*>(data), size));
    // Touch the corners so a raster of the wrong size shows up under ASan.
    if (!raster.Empty()) {
      volatile i2v::PackedColor sink = raster.Pixel(0, 0);
      sink = raster.Pixel(raster.Width() - 1, raster.Height() - 1);
      (void)sink;
    }
  } catch (const i2v::PictureError&) {
  } catch (const i2v::OutOfMemoryError&) {
  }
  return 0;
}
