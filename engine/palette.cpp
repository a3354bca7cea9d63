#include "engine/palette.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/cell_sampler.h"
#include "engine/cell_vectors.h"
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
  if (__builtin_cpu_supports("avx2")) return SumAreaAvx2;
#endif
  return SumAreaPlain;
}

const SumArea kSumArea = ChooseSumArea();

}  // namespace

void CellSampler::ReduceRow(const Raster& source, std::int32_t top, std::int32_t cellWidth,
                            std::int32_t cellHeight, std::int32_t columns, SamplingMode mode,
                            PackedColor* out) {
  for (std::int32_t column = 0; column < columns; ++column) {
    const std::int32_t left = column * cellWidth;
    out[column] = Reduce(source, left, top, left + cellWidth, top + cellHeight, mode);
  }
}

PackedColor CellSampler::Mean(const Raster& source, std::int32_t left, std::int32_t top,
                              std::int32_t right, std::int32_t bottom) const {
  const std::int64_t sum = kSumArea(source, left, top, right, bottom);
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

namespace {

constexpr unsigned kSmallTableBits = 12;  // 4096 slots (16 KiB) for at most 256 values
constexpr std::size_t kSmallWords = CellSampler::kSmallCellPixels / 64;
// Past this many pixels in slots shared by two values, a small cell goes to
// the general table.
constexpr std::size_t kMostApart = 24;
// Room for a whole last vector past a cell's pixels.
constexpr std::size_t kSmallList = CellSampler::kSmallCellPixels + 8;

}  // namespace

// What the small cells' counting keeps from cell to cell, in one block so
// that the arrays keep the same places relative to each other.
struct SmallCellState {
  // Per slot: the key of the value that last came there; an entry whose tag
  // is not the cell's reads as free.
  alignas(64) std::uint32_t table[std::size_t{1} << kSmallTableBits];
  std::uint32_t keys[kSmallList];   // per pixel: the value with the cell's tag in bits 24-31
  std::uint32_t slots[kSmallList];  // per pixel: its slot
  std::uint32_t found[kSmallList];  // per pixel: the entry its slot held when it came
  std::uint32_t apart[kSmallList];  // values counted apart
  // Per slot, how often its value came again in the cell whose tag (bits
  // 24-31 of a key) is in bits 8-15: an entry of an earlier cell reads as 0.
  std::uint16_t repeats[std::size_t{1} << kSmallTableBits];
  // Per count c, the sum and the number of the values that reached c; zero
  // between cells.
  std::int64_t levelSum[CellSampler::kSmallCellPixels + 1];
  std::int64_t levelValues[CellSampler::kSmallCellPixels + 1];
};

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Counting a small cell in three passes, so that the one pass that cannot
// be vectorised, the table's reads and writes, is a few instructions a pixel:
//  1. vectors: each value with the cell's tag in bits 24-31 (its key), and
//     its slot, into lists in pixel order;
//  2. per pixel: note the slot's entry as found, then write the key there;
//  3. vectors: an entry found equal to the key is a repeat; one with the tag
//     but another value means two values met at one slot.
// The keys of a slot where values met are lost to overwriting, so every
// pixel of such a slot is counted apart, by comparing values. Two values
// sharing a slot always show: the second to arrive finds the first.
//
// The result needs no sorting: each value "reaches" the counts 1, 2, ...,
// up to its own count, and the values that reach the top count M are exactly
// those that occur M times; so a sum and a number per count, added to as
// values reach it, give the mean of the most frequent values.
__attribute__((target("avx2,bmi,popcnt"), aligned(64))) bool MostFrequentSmallAvx2(
    const Raster& source, std::int32_t left, std::int32_t top, std::int32_t right,
    std::int32_t bottom, std::uint32_t tag, std::uint32_t* __restrict table,
    SmallCellState& state, PackedColor& result) {
  // A value's slot: bits 0-11 XOR bits 12-23, i.e. red ^ green's high half
  // and so on, channel nibbles crossed. Colours close to each other, as a
  // cell of a photograph mostly holds, differ in low bits where the other
  // half rarely does, so they seldom share a slot; colours apart in high
  // bits (posterised pictures) spread as well.
  constexpr std::uint32_t kSlotMask = (1u << kSmallTableBits) - 1;
  std::uint32_t* __restrict keys = state.keys;
  std::uint32_t* __restrict slots = state.slots;
  std::uint32_t* __restrict found = state.found;
  const std::int32_t width = right - left;
  const __m256i tags = _mm256_set1_epi32(static_cast<int>(tag));
  const __m256i slotMask = _mm256_set1_epi32(static_cast<int>(kSlotMask));
  __m256i seenVector = _mm256_setzero_si256();
  std::uint32_t seen = 0;
  std::size_t n = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(source.Row(y)) + left;
    // Read ahead in the row, as the cells to the right will need it.
    _mm_prefetch(reinterpret_cast<const char*>(row + 256), _MM_HINT_T0);
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8, n += 8) {
      const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
      seenVector = _mm256_or_si256(seenVector, values);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + n), _mm256_or_si256(values, tags));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(slots + n),
                          _mm256_and_si256(_mm256_xor_si256(values, _mm256_srli_epi32(values, 12)), slotMask));
    }
    for (; x < width; ++x, ++n) {
      seen |= row[x];
      keys[n] = row[x] | tag;
      slots[n] = (row[x] ^ row[x] >> 12) & kSlotMask;
    }
  }
  if (!_mm256_testz_si256(seenVector, _mm256_set1_epi32(static_cast<int>(0xFF000000u))) ||
      seen >> 24 != 0) {
    return false;
  }

  // Each step reads before it writes, and a slot read by a later step sees
  // every earlier write: the pixels' order is kept.
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t s0 = slots[i], s1 = slots[i + 1], s2 = slots[i + 2], s3 = slots[i + 3];
    found[i] = table[s0];
    table[s0] = keys[i];
    found[i + 1] = table[s1];
    table[s1] = keys[i + 1];
    found[i + 2] = table[s2];
    table[s2] = keys[i + 2];
    found[i + 3] = table[s3];
    table[s3] = keys[i + 3];
  }
  for (; i < n; ++i) {
    found[i] = table[slots[i]];
    table[slots[i]] = keys[i];
  }

  // Bit i of word i / 64: pixel i.
  const std::size_t groups = (n + 7) / 8;
  const std::size_t words = (n + 63) / 64;
  std::uint64_t repeatWords[kSmallWords];
  std::uint64_t metWords[kSmallWords];
  std::uint64_t validWords[kSmallWords];
  std::uint64_t anyMet = 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tagBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (std::size_t word = 0; word < words; ++word) {
    std::uint64_t repeatWord = 0;
    std::uint64_t metWord = 0;
    const std::size_t end = std::min(groups, word * 8 + 8);
    for (std::size_t group = word * 8; group < end; ++group) {
      const __m256i difference =
          _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(found + group * 8)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + group * 8)));
      const __m256i same = _mm256_cmpeq_epi32(difference, zero);
      const __m256i sameTag = _mm256_cmpeq_epi32(_mm256_and_si256(difference, tagBits), zero);
      const auto repeat = static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(same)));
      const auto met = static_cast<std::uint64_t>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(same, sameTag))));
      repeatWord |= repeat << (group % 8 * 8);
      metWord |= met << (group % 8 * 8);
    }
    const std::uint64_t valid =
        n - word * 64 >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - word * 64)) - 1;
    validWords[word] = valid;
    repeatWords[word] = repeatWord & valid;
    metWords[word] = metWord & valid;
    anyMet |= metWord & valid;
  }

  std::int64_t* levelSum = state.levelSum;
  std::int64_t* levelValues = state.levelValues;
  std::size_t topCount = 1;
  if (anyMet != 0) {
    // Every pixel of a slot where values met is counted apart, and taken
    // out of the repeats.
    std::uint64_t apartWords[kSmallWords];
    for (std::size_t word = 0; word < words; ++word) apartWords[word] = 0;
    for (std::size_t word = 0; word < words; ++word) {
      for (std::uint64_t bits = metWords[word]; bits != 0; bits &= bits - 1) {
        const __m256i slot = _mm256_set1_epi32(static_cast<int>(slots[word * 64 + static_cast<unsigned>(std::countr_zero(bits))]));
        for (std::size_t group = 0; group < groups; ++group) {
          const __m256i match = _mm256_cmpeq_epi32(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots + group * 8)), slot);
          apartWords[group / 8] |=
              static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(match))) << (group % 8 * 8);
        }
      }
    }
    // A value counted apart occurs as often as it is listed; the k-th of
    // its listings reaches count k. Such values are few, so a quadratic
    // count is cheapest; values made to share slots go to the general table.
    std::size_t apartPixels = 0;
    for (std::size_t word = 0; word < words; ++word) {
      apartWords[word] &= validWords[word];
      apartPixels += static_cast<std::size_t>(std::popcount(apartWords[word]));
    }
    if (apartPixels > kMostApart) return false;
    std::uint32_t* apart = state.apart;
    std::size_t apartCount = 0;
    for (std::size_t word = 0; word < words; ++word) {
      repeatWords[word] &= ~apartWords[word];
      for (std::uint64_t bits = apartWords[word]; bits != 0; bits &= bits - 1) {
        const std::uint32_t value = keys[word * 64 + static_cast<unsigned>(std::countr_zero(bits))] & 0xFFFFFFu;
        std::size_t reached = 1;
        for (std::size_t earlier = 0; earlier < apartCount; ++earlier) reached += apart[earlier] == value;
        apart[apartCount++] = value;
        topCount = std::max(topCount, reached);
        levelSum[reached] += value;
        ++levelValues[reached];
      }
    }
  }
  // A repeat of a slot's value: the value reaches one count more.
  std::uint16_t* repeats = state.repeats;
  const std::uint32_t cellTag = tag >> 24;
  for (std::size_t word = 0; word < words; ++word) {
    for (std::uint64_t bits = repeatWords[word]; bits != 0; bits &= bits - 1) {
      const std::size_t pixel = word * 64 + static_cast<unsigned>(std::countr_zero(bits));
      const std::uint32_t entry = repeats[slots[pixel]];
      const std::uint32_t repeatsSoFar = (entry >> 8 == cellTag ? entry & 0xFFu : 0) + 1;
      repeats[slots[pixel]] = static_cast<std::uint16_t>(cellTag << 8 | repeatsSoFar);
      const std::size_t reached = repeatsSoFar + 1;
      topCount = std::max(topCount, reached);
      levelSum[reached] += keys[pixel] & 0xFFFFFFu;
      ++levelValues[reached];
    }
  }
  if (topCount == 1) {
    // Every value occurs once: their mean is the mean of all pixels.
    result = static_cast<PackedColor>(kSumArea(source, left, top, right, bottom) /
                                      static_cast<std::int64_t>(n));
  } else {
    result = static_cast<PackedColor>(levelSum[topCount] / levelValues[topCount]);
  }
  for (std::size_t count = 1; count <= topCount; ++count) {
    levelSum[count] = 0;
    levelValues[count] = 0;
  }
  return true;
}

}  // namespace
#endif

namespace {

bool TableSupported() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                __builtin_cpu_supports("popcnt");
  return supported;
#else
  return false;
#endif
}

}  // namespace

bool CellSampler::Supported(SmallCells way) {
  switch (way) {
    case SmallCells::kVectors:  // falls back to the table
      return CellVectorsSupported() && TableSupported();
    case SmallCells::kTable:
      return TableSupported();
    case SmallCells::kAutomatic:
    case SmallCells::kGeneral:
      return true;
  }
  return false;
}

CellSampler::CellSampler(SmallCells way) : smallCells_(way) {
  if (smallCells_ == SmallCells::kAutomatic) {
    smallCells_ = Supported(SmallCells::kVectors) ? SmallCells::kVectors
                  : Supported(SmallCells::kTable) ? SmallCells::kTable
                                                  : SmallCells::kGeneral;
  }
  if (!Supported(smallCells_)) throw std::invalid_argument("This processor cannot count cells that way");
}

CellSampler::~CellSampler() = default;

bool CellSampler::MostFrequentSmall(const Raster& source, std::int32_t left, std::int32_t top,
                                    std::int32_t right, std::int32_t bottom, PackedColor& result) {
#if defined(__x86_64__) && defined(__GNUC__)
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
  return MostFrequentSmallAvx2(source, left, top, right, bottom, smallTag_, small_->table,
                               *small_, result);
#else
  (void)source, (void)left, (void)top, (void)right, (void)bottom, (void)result;
  return false;
#endif
}

PackedColor CellSampler::MostFrequent(const Raster& source, std::int32_t left, std::int32_t top,
                                      std::int32_t right, std::int32_t bottom) {
  const std::uint64_t pixels = std::uint64_t(right - left) * std::uint64_t(bottom - top);
  if (pixels <= kSmallCellPixels && smallCells_ != SmallCells::kGeneral) {
    PackedColor result;
    if (smallCells_ == SmallCells::kVectors &&
        MostFrequentByVectors(source, left, top, right, bottom, result)) {
      return result;
    }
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
  ForEachRun(repeats, repeatCount, [&](std::uint32_t, std::size_t run) { topCount = std::max(topCount, run + 1); });
  ForEachRun(displaced, displacedCount, [&](std::uint32_t, std::size_t run) { topCount = std::max(topCount, run); });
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
