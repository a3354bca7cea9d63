// ReadPng's roads on the same bytes: ISA-L where it reads the stream as zlib
// does (on one thread, and on two), zlib on two threads, and zlib alone. They must give the same
// pixels, or reject with the same fault and message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/errors.h"
#include "engine/raster.h"
#include "pictures/errors.h"
#include "pictures/png_fault.h"
#include "pictures/png_reader.h"

namespace {

struct Outcome {
  std::optional<i2v::Raster> raster;
  int fault = -1;  // the PngFault, or -1
  std::string message;
};

Outcome Decode(std::string_view bytes, i2v::PngInflateRoad road) {
  Outcome o;
  i2v::PictureLimits limits;
  limits.maxPixels = 1 << 20;  // the comparison is about pixels, not memory
  try {
    o.raster.emplace(i2v::ReadPng(bytes, limits, road));
  } catch (const i2v::PngError& e) {
    o.fault = static_cast<int>(e.Fault());
    o.message = e.what();
  } catch (const i2v::PictureError& e) {
    o.message = e.what();
  } catch (const i2v::OutOfMemoryError&) {
    o.message = "out of memory";
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Outcome zlib = Decode(bytes, i2v::PngInflateRoad::kZlibOnly);
  // ISA-L on one thread and on two, zlib on two (two threads forced for any
  // size, so small inputs reach them too).
  for (const auto road : {i2v::PngInflateRoad::kFastestOneThread,
                          i2v::PngInflateRoad::kFastestTwoThreads,
                          i2v::PngInflateRoad::kZlibTwoThreads}) {
    const Outcome fast = Decode(bytes, road);
    if (fast.raster.has_value() != zlib.raster.has_value() || fast.fault != zlib.fault ||
        fast.message != zlib.message) {
      std::abort();
    }
    if (!fast.raster) continue;
    const i2v::Raster& a = *fast.raster;
    const i2v::Raster& b = *zlib.raster;
    if (a.Width() != b.Width() || a.Height() != b.Height()) std::abort();
    for (std::int32_t y = 0; y < a.Height(); ++y) {
      for (std::int32_t x = 0; x < a.Width(); ++x) {
        if (a.Pixel(x, y) != b.Pixel(x, y)) std::abort();
      }
    }
  }
  return 0;
}
