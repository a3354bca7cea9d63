#include "engine/cell_table_avx2.h"

#include <algorithm>
#include <bit>

#include "engine/cell_sum.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace i2v {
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
__attribute__((target("avx2,bmi,popcnt"), aligned(64))) bool CountSmallCell(
    const Raster& source, std::int32_t left, std::int32_t top, std::int32_t right,
    std::int32_t bottom, std::uint32_t tag, std::uint32_t* __restrict table, SmallCellState& state,
    PackedColor& result) {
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
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(slots + n),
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
        const __m256i slot = _mm256_set1_epi32(
            static_cast<int>(slots[word * 64 + static_cast<unsigned>(std::countr_zero(bits))]));
        for (std::size_t group = 0; group < groups; ++group) {
          const __m256i match = _mm256_cmpeq_epi32(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots + group * 8)), slot);
          apartWords[group / 8] |=
              static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(match)))
              << (group % 8 * 8);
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
        const std::uint32_t value =
            keys[word * 64 + static_cast<unsigned>(std::countr_zero(bits))] & 0xFFFFFFu;
        std::size_t reached = 1;
        for (std::size_t earlier = 0; earlier < apartCount; ++earlier)
          reached += apart[earlier] == value;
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
    result = static_cast<PackedColor>(SumCellArea(source, left, top, right, bottom) /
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

bool MostFrequentSmallAvx2(const Raster& source, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom, std::uint32_t tag,
                           std::uint32_t* __restrict table, SmallCellState& state,
                           PackedColor& result) {
  return CountSmallCell(source, left, top, right, bottom, tag, table, state, result);
}

}  // namespace i2v

#else

namespace i2v {

bool MostFrequentSmallAvx2(const Raster&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::uint32_t, std::uint32_t*, SmallCellState&, PackedColor&) {
  return false;
}

}  // namespace i2v

#endif
