#include "engine/palette.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/cell_sampler.h"
#include "engine/errors.h"
#include "engine/memory.h"

namespace i2v {

const std::array<PaletteEntry, 15> TextPalette = {{
    {0x000000, 0},    // black
    {0x800000, 16},   // dark blue
    {0x008000, 32},   // dark green
    {0x808000, 48},   // dark cyan
    {0x000080, 64},   // dark red
    {0x800080, 80},   // dark magenta
    {0x008080, 96},   // dark yellow
    {0x808080, 128},  // dark gray
    {0xFF0000, 144},  // blue
    {0x00FF00, 160},  // green
    {0xFFFF00, 176},  // cyan
    {0x0000FF, 192},  // red
    {0xFF00FF, 208},  // magenta
    {0x00FFFF, 224},  // yellow
    {0xFFFFFF, 240},  // white
}};

namespace {

// A channel snaps to one of three levels: 0-63 -> 0, 64-128 -> 128, 129-255 -> 255.
enum Level : unsigned { kZero = 0, kHalf = 1, kFull = 2 };

constexpr unsigned LevelOf(unsigned channel) {
  return channel < 64 ? kZero : channel <= 128 ? kHalf : kFull;
}

constexpr PackedColor LevelValue(unsigned level) {
  return level == kZero ? 0 : level == kHalf ? 128 : 255;
}

// Text-mode palette index of a snapped colour: blue is bit 0, green bit 1,
// red bit 2, intensity bit 3. The all-half colour is dark gray (index 8), not
// light gray (index 7, which no snapped colour reaches). A colour mixing half
// and full channels is not in the palette: its half channels drop to 0.
constexpr SnappedColor SnapLevels(unsigned r, unsigned g, unsigned b) {
  const bool anyHalf = r == kHalf || g == kHalf || b == kHalf;
  const bool anyFull = r == kFull || g == kFull || b == kFull;
  if (anyHalf && anyFull) {
    if (r == kHalf) r = kZero;
    if (g == kHalf) g = kZero;
    if (b == kHalf) b = kZero;
  }
  const int bits = (b != kZero ? 1 : 0) | (g != kZero ? 2 : 0) | (r != kZero ? 4 : 0);
  int index = bits;
  if (r == kFull || g == kFull || b == kFull) {
    index = 8 + bits;
  } else if (bits == 7) {
    index = 8;
  }
  return {index * 16, LevelValue(r) | LevelValue(g) << 8 | LevelValue(b) << 16};
}

struct SnapTables {
  unsigned level[256];
  SnappedColor byLevels[27];
};

constexpr SnapTables MakeSnapTables() {
  SnapTables t{};
  for (unsigned c = 0; c < 256; ++c) t.level[c] = LevelOf(c);
  for (unsigned r = 0; r < 3; ++r) {
    for (unsigned g = 0; g < 3; ++g) {
      for (unsigned b = 0; b < 3; ++b) t.byLevels[(r * 3 + g) * 3 + b] = SnapLevels(r, g, b);
    }
  }
  return t;
}

constexpr SnapTables kSnap = MakeSnapTables();

// Multiplicative hashing: the top bits of value * 2^64/phi spread nearby
// values over the whole table.
constexpr std::uint64_t kFibonacciHash = 0x9E3779B97F4A7C15u;

}  // namespace

SnappedColor SnapCellColor(PackedColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  const unsigned r = kSnap.level[bits & 0xFF];
  const unsigned g = kSnap.level[(bits >> 8) & 0xFF];
  const unsigned b = kSnap.level[(bits >> 16) & 0xFF];
  return kSnap.byLevels[(r * 3 + g) * 3 + b];
}

PackedColor CellSampler::Reduce(const Raster& source, std::int32_t left, std::int32_t top,
                                std::int32_t right, std::int32_t bottom, SamplingMode mode) {
  if (right - left == 1 && bottom - top == 1) return source.Pixel(left, top);
  return mode == SamplingMode::Summing ? Mean(source, left, top, right, bottom)
                                       : MostFrequent(source, left, top, right, bottom);
}

PackedColor CellSampler::Mean(const Raster& source, std::int32_t left, std::int32_t top,
                              std::int32_t right, std::int32_t bottom) const {
  // 64-bit sums are exact: 2^32 pixels (a 16 GiB raster) of magnitude at
  // most 2^31 each stay within 2^63.
  std::int64_t sum = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    const PackedColor* row = source.Row(y);
    std::int64_t rowSum = 0;
    for (std::int32_t x = left; x < right; ++x) rowSum += row[x];
    sum += rowSum;
  }
  const std::int64_t count = std::int64_t{right - left} * (bottom - top);
  return static_cast<PackedColor>(sum / count);
}

PackedColor CellSampler::MostFrequent(const Raster& source, std::int32_t left, std::int32_t top,
                                      std::int32_t right, std::int32_t bottom) {
  const std::uint64_t pixels = std::uint64_t(right - left) * std::uint64_t(bottom - top);
  // Counts are 32-bit; an area of 2^32 pixels would need a 16 GiB raster and
  // a 64 GiB table besides.
  if (pixels > 0xFFFFFFFFu) throw OutOfMemoryError();
  // At most half full, so probes stay short and a free slot always exists.
  const unsigned bits = std::max(4, static_cast<int>(std::bit_width(pixels * 2 - 1)));
  const std::size_t slots = std::size_t{1} << bits;
  if (bits != bits_) {
    CheckAllocation(slots * 2 * sizeof(std::uint32_t));
    keys_.assign(slots, 0);
    counts_.assign(slots, 0);
    bits_ = bits;
  } else {
    std::memset(counts_.data(), 0, slots * sizeof(std::uint32_t));
  }
  std::uint32_t* keys = keys_.data();
  std::uint32_t* counts = counts_.data();
  const std::size_t mask = slots - 1;
  const unsigned shift = 64 - bits;

  // The set of values holding the top count is kept up to date as values are
  // counted: a value reaching the top count joins it, a value passing it
  // starts a new set. This leaves exactly the values whose final count is
  // the highest, each once.
  std::uint32_t best = 0;
  std::int64_t bestSum = 0;
  std::int64_t bestValues = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    const PackedColor* row = source.Row(y);
    for (std::int32_t x = left; x < right; ++x) {
      const auto value = static_cast<std::uint32_t>(row[x]);
      std::size_t slot = (value * kFibonacciHash) >> shift;
      while (counts[slot] != 0 && keys[slot] != value) slot = (slot + 1) & mask;
      keys[slot] = value;
      const std::uint32_t count = ++counts[slot];
      if (count > best) {
        best = count;
        bestSum = row[x];
        bestValues = 1;
      } else if (count == best) {
        bestSum += row[x];
        ++bestValues;
      }
    }
  }
  return static_cast<PackedColor>(bestSum / bestValues);
}

PackedColor CellColor(const Raster& source, std::int32_t x, std::int32_t y, std::int32_t cellWidth,
                      std::int32_t cellHeight, SamplingMode mode) {
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + cellWidth, source.Width());
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + cellHeight, source.Height());
  // An area that holds no pixel (outside the raster, or a size below 1) reads as black.
  if (left >= right || top >= bottom) return 0;
  CellSampler sampler;
  return sampler.Reduce(source, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                        static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom), mode);
}

}  // namespace i2v
