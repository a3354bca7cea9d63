// ReadPng's roads on the same bytes: ISA-L where it reads the stream as zlib
// does (on one thread, and on two), zlib on two threads, and zlib alone. They must give the same
// pixels, or reject with the same fault and message; and so must the
// product's road handing its rows over in bands (ReadPngRows).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/errors.h"
#include "engine/raster.h"
#include "pictures/errors.h"
#include "pictures/png_fault.h"
#include "pictures/png_reader_testing.h"

namespace {

struct Outcome {
  std::optional<i2v::Raster> raster;
  int fault = -1;  // the PngFault, or -1
  std::string message;
};

// Gathers the bands into one raster; any band out of the promised order aborts.
class Bands final : public i2v::RowBands {
 public:
  explicit Bands(std::int32_t height) : bandHeight_(height) {}
  std::int32_t Begin(std::int32_t width, std::int32_t height) override {
    if (begun_) std::abort();
    begun_ = true;
    raster_ = i2v::Raster(width, height);
    return bandHeight_;
  }
  void Take(std::int32_t top, std::int32_t count, const i2v::Raster& rows) override {
    if (!begun_ || (top != next_ && top != 0) || count <= 0 || top + count > raster_.Height() ||
        count > rows.Height() || rows.Width() != raster_.Width() ||
        (top + count < raster_.Height() && count % bandHeight_ != 0)) {
      std::abort();
    }
    for (std::int32_t y = 0; y < count; ++y) {
      std::copy(rows.Row(y), rows.Row(y) + rows.Width(), raster_.Row(top + y));
    }
    next_ = top + count;
  }
  i2v::Raster Picture() {
    if (next_ != raster_.Height()) std::abort();
    return std::move(raster_);
  }

 private:
  std::int32_t bandHeight_;
  bool begun_ = false;
  std::int32_t next_ = 0;
  i2v::Raster raster_;
};

// bandHeight 0: ReadPng's whole raster; else ReadPngRows in bands of that many rows.
Outcome Decode(std::string_view bytes, i2v::PngInflateRoad road, std::int32_t bandHeight = 0) {
  Outcome o;
  i2v::PictureLimits limits;
  limits.maxPixels = 1 << 20;  // the comparison is about pixels, not memory
  try {
    if (bandHeight == 0) {
      o.raster.emplace(i2v::ReadPng(bytes, limits, road));
    } else {
      Bands bands(bandHeight);
      i2v::ReadPngRows(bytes, limits, bands, road);
      o.raster.emplace(bands.Picture());
    }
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
  const struct {
    i2v::PngInflateRoad road;
    std::int32_t bandHeight;
  } roads[] = {{i2v::PngInflateRoad::kFastestOneThread, 0},
               {i2v::PngInflateRoad::kFastestTwoThreads, 0},
               {i2v::PngInflateRoad::kZlibTwoThreads, 0},
               {i2v::PngInflateRoad::kFastestTwoThreads, static_cast<std::int32_t>(1 + size % 13)}};
  for (const auto& [road, bandHeight] : roads) {
    const Outcome fast = Decode(bytes, road, bandHeight);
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
