// Helpers for the JPEG, GIF and WebP readers' tests: the pictures of
// tests/data/photos, their PNG sources read by the PNG reader, and pixel
// comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/raster.h"
#include "pictures/png_reader.h"
#include "png_test_support.h"

namespace i2v::photo_test {

inline std::string Photo(const std::string& name) {
  return png_test::ReadFile(png_test::DataPath("photos/" + name));
}

// A PNG source of the photos folder as the readers must give it: alpha
// composited over black, which the PNG reader's own tests establish.
inline Raster Source(const std::string& name) { return ReadPng(Photo(name)); }

struct Rgb {
  int r, g, b;
};

inline Rgb Channels(PackedColor c) { return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}; }

inline int ChannelDistance(PackedColor a, PackedColor b) {
  const Rgb x = Channels(a);
  const Rgb y = Channels(b);
  return std::max({std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b)});
}

// The largest difference of one colour channel over all pixels; -1 when the
// sizes differ.
inline int MostChannelDifference(const Raster& a, const Raster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int most = 0;
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    for (std::int32_t x = 0; x < a.Width(); ++x) {
      most = std::max(most, ChannelDistance(a.Pixel(x, y), b.Pixel(x, y)));
    }
  }
  return most;
}

// The same over the inner pixels of each 16 x 16 block only, `margin` away
// from its edges. Lossy codecs that halve the chroma resolution blur colour
// across block edges, however good their quality.
inline int MostChannelDifferenceInsideBlocks(const Raster& a, const Raster& b, int margin = 3) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int most = 0;
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    for (std::int32_t x = 0; x < a.Width(); ++x) {
      if (x % 16 < margin || x % 16 >= 16 - margin || y % 16 < margin || y % 16 >= 16 - margin) {
        continue;
      }
      most = std::max(most, ChannelDistance(a.Pixel(x, y), b.Pixel(x, y)));
    }
  }
  return most;
}

// The mean difference of one colour channel, over all pixels and channels;
// -1 when the sizes differ.
inline double MeanChannelDifference(const Raster& a, const Raster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  double sum = 0;
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    for (std::int32_t x = 0; x < a.Width(); ++x) {
      const Rgb p = Channels(a.Pixel(x, y));
      const Rgb q = Channels(b.Pixel(x, y));
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  }
  return sum / (3.0 * a.Width() * a.Height());
}

// The first pixel where two rasters differ, for a readable failure.
inline ::testing::AssertionResult SamePixels(const Raster& a, const Raster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    return ::testing::AssertionFailure() << "sizes " << a.Width() << " x " << a.Height() << " and "
                                         << b.Width() << " x " << b.Height();
  }
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    for (std::int32_t x = 0; x < a.Width(); ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex
                                             << a.Pixel(x, y) << " and " << b.Pixel(x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

constexpr PackedColor Pack(int r, int g, int b) { return r | g << 8 | b << 16; }

}  // namespace i2v::photo_test
