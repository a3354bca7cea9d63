// CellSampler: a cell's pixels reduced to one colour, and the choice among
// the ways of counting a cell by the processor dispatch (engine/simd_way.h).
#include "engine/cell_sampler.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/cell_sum.h"
#include "engine/cell_table_avx2.h"
#include "engine/errors.h"
#include "engine/memory.h"
#include "engine/palette.h"
#include "engine/perceptual.h"
#include "engine/simd_way.h"

namespace i2v {

namespace {

// Multiplicative hashing: the top bits of value * 2^64/phi spread nearby
// values over the whole table.
constexpr std::uint64_t kFibonacciHash = 0x9E3779B97F4A7C15u;

}  // namespace

PackedColor CellSampler::Reduce(const Raster& source, std::int32_t left, std::int32_t top,
                                std::int32_t right, std::int32_t bottom, SamplingMode mode) {
  if (mode == SamplingMode::Perceptual) return LinearMean(source, left, top, right, bottom);
  return ReducePacked(source, left, top, right, bottom, mode);
}

namespace {

// Sums a rectangle of pixels exactly, each value sign-extended to 64 bits.
// 64-bit sums are exact: 2^32 pixels (a 16 GiB raster) of magnitude at most
// 2^31 each stay within 2^63.
std::int64_t SumAreaPlain(const Raster& source, std::int32_t left, std::int32_t top,
                          std::int32_t right, std::int32_t bottom) {
  std::int64_t sum = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    const PackedColor* row = source.Row(y);
    for (std::int32_t x = left; x < right; ++x) sum += row[x];
  }
  return sum;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sum eight pixels at a time, reading ahead in every row: a cell
// reads a short piece of each of its rows, too little for the hardware to
// see a stream, so without the prefetch each row waits for memory.
//
// While every pixel has bits 24-31 clear, as a raster's pixels do, a 32-bit
// lane can add 256 of them exactly (256 * (2^24 - 1) < 2^32); the OR of all
// pixels tells whether they had, and if not the cell is summed again in
// 64 bits.
__attribute__((target("avx2"))) std::int64_t SumAreaAvx2(const Raster& source, std::int32_t left,
                                                         std::int32_t top, std::int32_t right,
                                                         std::int32_t bottom) {
  constexpr std::int32_t kReadAhead = 256;  // pixels, 1 KiB
  const std::int32_t width = right - left;
  const std::int32_t vectorWidth = width / 8 * 8;
  if (std::int64_t{bottom - top} * (vectorWidth / 8) > 256) {
    return SumAreaPlain(source, left, top, right, bottom);
  }
  __m256i sums = _mm256_setzero_si256();
  __m256i seen = _mm256_setzero_si256();
  std::int64_t rest = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    const PackedColor* row = source.Row(y) + left;
    _mm_prefetch(reinterpret_cast<const char*>(row + kReadAhead), _MM_HINT_T0);
    for (std::int32_t x = 0; x < vectorWidth; x += 8) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
      sums = _mm256_add_epi32(sums, pixels);
      seen = _mm256_or_si256(seen, pixels);
    }
    for (std::int32_t x = vectorWidth; x < width; ++x) rest += row[x];
  }
  if (!_mm256_testz_si256(seen, _mm256_set1_epi32(static_cast<int>(0xFF000000u)))) {
    return SumAreaPlain(source, left, top, right, bottom);
  }
  alignas(32) std::uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
  for (std::uint32_t lane : lanes) rest += lane;
  return rest;
}
#endif

using SumArea = std::int64_t (*)(const Raster&, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t);

SumArea ChooseSumArea() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (ActiveSimdWay() >= SimdWay::kAvx2) return SumAreaAvx2;
#endif
  return SumAreaPlain;
}

const SumArea kSumArea = ChooseSumArea();

}  // namespace

std::int64_t SumCellArea(const Raster& source, std::int32_t left, std::int32_t top,
                         std::int32_t right, std::int32_t bottom) {
  return kSumArea(source, left, top, right, bottom);
}

void CellSampler::ReduceRow(const Raster& source, std::int32_t top, std::int32_t cellWidth,
                            std::int32_t cellHeight, std::int32_t columns, SamplingMode mode,
                            PackedColor* out) {
  // The mode is the same for every cell of the row: the packed modes' loop
  // is the one they had before the perceptual mode was added, with nothing
  // more to decide per cell.
  if (mode == SamplingMode::Perceptual) {
    for (std::int32_t column = 0; column < columns; ++column) {
      const std::int32_t left = column * cellWidth;
      out[column] = LinearMean(source, left, top, left + cellWidth, top + cellHeight);
    }
    return;
  }
  for (std::int32_t column = 0; column < columns; ++column) {
    const std::int32_t left = column * cellWidth;
    out[column] = ReducePacked(source, left, top, left + cellWidth, top + cellHeight, mode);
  }
}

PackedColor CellSampler::Mean(const Raster& source, std::int32_t left, std::int32_t top,
                              std::int32_t right, std::int32_t bottom) const {
  const std::int64_t sum = SumCellArea(source, left, top, right, bottom);
  const std::int64_t count = std::int64_t{right - left} * (bottom - top);
  return static_cast<PackedColor>(sum / count);
}

namespace {

// Walks a sorted list and calls visit(item, run length) once per distinct item.
template <typename T, typename Visit>
void ForEachRun(const T* items, std::size_t count, Visit visit) {
  for (std::size_t i = 0; i < count;) {
    std::size_t end = i + 1;
    while (end < count && items[end] == items[i]) ++end;
    visit(items[i], end - i);
    i = end;
  }
}

// A cell lists a handful of repeats; insertion sort beats a general sort there.
void SortSmall(std::uint32_t* items, std::size_t count) {
  if (count > 24) {
    std::sort(items, items + count);
    return;
  }
  for (std::size_t i = 1; i < count; ++i) {
    const std::uint32_t item = items[i];
    std::size_t j = i;
    for (; j > 0 && items[j - 1] > item; --j) items[j] = items[j - 1];
    items[j] = item;
  }
}

}  // namespace

bool CellSampler::Supported(SmallCells way) {
  // clang-format off
  switch (way) {
    case SmallCells::kTable:
      return ActiveSimdWay() >= SimdWay::kAvx2;
    case SmallCells::kAutomatic:
    case SmallCells::kGeneral:
      return true;
  }
  // clang-format on
  return false;
}

CellSampler::CellSampler(SmallCells way) : smallCells_(way) {
  if (smallCells_ == SmallCells::kAutomatic) {
    smallCells_ = Supported(SmallCells::kTable) ? SmallCells::kTable : SmallCells::kGeneral;
  }
  if (!Supported(smallCells_))
    throw std::invalid_argument("This processor cannot count cells that way");
}

CellSampler::~CellSampler() = default;

bool CellSampler::MostFrequentSmall(const Raster& source, std::int32_t left, std::int32_t top,
                                    std::int32_t right, std::int32_t bottom, PackedColor& result) {
  if (ActiveSimdWay() < SimdWay::kAvx2) return false;
  if (!small_) {
    CheckAllocation(sizeof(SmallCellState));
    small_ = std::make_unique<SmallCellState>();  // value-initialised: all zero
    smallTag_ = 0;
  }
  // Tags 1-255 in bits 24-31; when they run out the table starts afresh.
  smallTag_ += 1u << 24;
  if (smallTag_ == 0) {
    std::fill(std::begin(small_->table), std::end(small_->table), 0u);
    std::fill(std::begin(small_->repeats), std::end(small_->repeats), std::uint16_t{0});
    smallTag_ = 1u << 24;
  }
  return MostFrequentSmallAvx2(source, left, top, right, bottom, smallTag_, small_->table, *small_,
                               result);
}

PackedColor CellSampler::MostFrequent(const Raster& source, std::int32_t left, std::int32_t top,
                                      std::int32_t right, std::int32_t bottom) {
  const std::uint64_t pixels = std::uint64_t(right - left) * std::uint64_t(bottom - top);
  if (pixels <= kSmallCellPixels && smallCells_ != SmallCells::kGeneral) {
    PackedColor result;
    if (MostFrequentSmall(source, left, top, right, bottom, result)) return result;
  }
  // Slots are listed as 32-bit numbers; a cell of 2^31 pixels would need an
  // 8 GiB raster and a 32 GiB table besides.
  if (pixels > 0x7FFFFFFFu) throw OutOfMemoryError();
  // Cells of a few thousand pixels get a table at most a sixteenth full, so
  // two values rarely meet at one slot; larger cells a table twice their size.
  const std::uint64_t slotsWanted = pixels <= 4096 ? pixels * 16 : pixels * 2;
  const unsigned bits = std::max(4, static_cast<int>(std::bit_width(slotsWanted - 1)));
  const std::size_t slots = std::size_t{1} << bits;
  if (bits != bits_) {
    CheckAllocation(slots * sizeof(std::uint64_t) + pixels * 2 * sizeof(std::uint32_t));
    entries_.assign(slots, 0);
    cellNumber_ = 0;
    bits_ = bits;
  }
  if (repeats_.size() < pixels) {
    repeats_.resize(pixels);
    displaced_.resize(pixels);
  }
  if (++cellNumber_ == 0) {
    std::fill(entries_.begin(), entries_.end(), 0);
    cellNumber_ = 1;
  }
  std::uint64_t* entries = entries_.data();
  std::uint32_t* repeats = repeats_.data();
  std::uint32_t* displaced = displaced_.data();
  const std::uint64_t stamp = std::uint64_t{cellNumber_} << 32;
  const unsigned shift = 64 - bits;

  // Each value has one slot. The first value to reach a slot owns it for the
  // cell; a pixel whose value is there already is listed as a repeat (a value
  // seen c times is listed c - 1 times), and a pixel whose slot another value
  // owns is set aside and counted later. The slot written and the value
  // written depend only on the pixel, never on what was read, so the loop
  // never waits on a store of an earlier pixel.
  std::int64_t sum = 0;
  std::size_t repeatCount = 0;
  std::size_t displacedCount = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    const PackedColor* row = source.Row(y);
    // Read ahead in the row, as the cells to the right will need it.
    __builtin_prefetch(row + left + 256);
    for (std::int32_t x = left; x < right; ++x) {
      const auto value = static_cast<std::uint32_t>(row[x]);
      const std::uint64_t key = stamp | value;
      const std::size_t slot = (value * kFibonacciHash) >> shift;
      const std::uint64_t entry = entries[slot];
      sum += static_cast<std::int32_t>(value);
      // entry ^ key is 0 for this value, has high bits set for a slot last
      // written for an earlier cell (free), and lies in between only for
      // another value of this cell.
      if ((entry ^ key) - 1 < 0xFFFFFFFFu) [[unlikely]] {
        displaced[displacedCount++] = value;
        continue;
      }
      entries[slot] = key;
      repeats[repeatCount] = static_cast<std::uint32_t>(slot);
      repeatCount += entry == key;
    }
  }
  // No value repeats: every value has the top count 1, and their mean is
  // the mean of all pixels.
  if (repeatCount == 0 && displacedCount == 0) {
    return static_cast<PackedColor>(sum / static_cast<std::int64_t>(pixels));
  }

  // Counts: a slot's value occurs once plus its listings as a repeat; a set
  // aside value as often as it was set aside (it never owns a slot, since
  // its slot's owner stays for the whole cell).
  SortSmall(repeats, repeatCount);
  SortSmall(displaced, displacedCount);
  std::size_t topCount = 1;
  ForEachRun(repeats, repeatCount,
             [&](std::uint32_t, std::size_t run) { topCount = std::max(topCount, run + 1); });
  ForEachRun(displaced, displacedCount,
             [&](std::uint32_t, std::size_t run) { topCount = std::max(topCount, run); });
  if (topCount == 1) return static_cast<PackedColor>(sum / static_cast<std::int64_t>(pixels));

  // The values with the top count, each once, averaged as integers.
  std::int64_t topSum = 0;
  std::int64_t topValues = 0;
  ForEachRun(repeats, repeatCount, [&](std::uint32_t slot, std::size_t run) {
    if (run + 1 == topCount) {
      topSum += static_cast<std::int32_t>(static_cast<std::uint32_t>(entries[slot]));
      ++topValues;
    }
  });
  ForEachRun(displaced, displacedCount, [&](std::uint32_t value, std::size_t run) {
    if (run == topCount) {
      topSum += static_cast<std::int32_t>(value);
      ++topValues;
    }
  });
  return static_cast<PackedColor>(topSum / topValues);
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
