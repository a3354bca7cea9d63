#include "engine/cell_vectors.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12 warns, wrongly, that some AVX-512 intrinsics read an uninitialised
// value: their pass-through operand is deliberately undefined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define I2V_CELL_VECTORS 1
#else
#define I2V_CELL_VECTORS 0
#endif

namespace i2v {

#if I2V_CELL_VECTORS

// How the cell is counted, for a cell of n <= 256 pixels held in 16-lane
// vectors:
//  1. Which pixels have a value that occurs more than once. Within one
//     vector VPCONFLICTD names, for every lane, the earlier lanes holding its
//     value; between two vectors VP2INTERSECTD marks the lanes of each whose
//     value the other holds. Both are exact, so every copy of a repeating
//     value is marked and nothing else is.
//  2. No mark: every value occurs once, and the result is the mean of all
//     pixels.
//  3. Otherwise the marked pixels are packed together (in a photograph a
//     cell of 96 has about ten of them) and each learns how many copies of
//     its value come before it. The values that occur M times, M the top
//     count, are exactly those with a copy that has M - 1 before it, and
//     each has one such copy: the mean of those copies is the result, with
//     no list of distinct values to build.
#define I2V_AVX512                                                                               \
  __attribute__((target("avx512f,avx512cd,avx512vl,avx512bw,avx512dq,avx512vpopcntdq," \
                        "avx512vp2intersect,bmi,popcnt")))

namespace {

constexpr int kLanes = 16;
constexpr int kMostVectors = 16;  // 256 pixels
// Fills the lanes past a cell's last pixel; it has bits 24-31 set, as no
// pixel of a cell counted here has.
constexpr int kPadding = -1;
// Past this many different values counted one by one, the cell is given up.
constexpr int kMostValuesOneByOne = 16;

std::uint32_t LowLanes(int count) { return (std::uint32_t{1} << count) - 1; }

// The cell's pixels, row after row, in 16-lane vectors; the lanes of the
// last vector past the last pixel hold kPadding. Returns the number of vectors.
I2V_AVX512 int LoadCell(const Raster& source, std::int32_t left, std::int32_t top,
                        std::int32_t right, std::int32_t bottom, __m512i* vectors,
                        __mmask16& lastLanes) {
  const std::int32_t width = right - left;
  int count = 0;
  lastLanes = 0xFFFF;
  if (width == 8) {
    // Two rows to a vector.
    for (std::int32_t y = top; y < bottom; y += 2) {
      const auto* upper = reinterpret_cast<const std::uint32_t*>(source.Row(y)) + left;
      // Read ahead in the rows, as the cells to the right will need them.
      _mm_prefetch(reinterpret_cast<const char*>(upper + 256), _MM_HINT_T0);
      __m256i lower = _mm256_set1_epi32(kPadding);
      if (y + 1 < bottom) {
        const auto* next = reinterpret_cast<const std::uint32_t*>(source.Row(y + 1)) + left;
        _mm_prefetch(reinterpret_cast<const char*>(next + 256), _MM_HINT_T0);
        lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next));
      } else {
        lastLanes = 0x00FF;
      }
      vectors[count++] = _mm512_inserti64x4(
          _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper))),
          lower, 1);
    }
    return count;
  }
  if (width % kLanes == 0) {
    for (std::int32_t y = top; y < bottom; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(source.Row(y)) + left;
      _mm_prefetch(reinterpret_cast<const char*>(row + 256), _MM_HINT_T0);
      for (std::int32_t x = 0; x < width; x += kLanes) vectors[count++] = _mm512_loadu_si512(row + x);
    }
    return count;
  }
  // Any other width: the rows are packed one after another first.
  alignas(64) std::uint32_t packed[kMostVectors * kLanes];
  int pixels = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(source.Row(y)) + left;
    _mm_prefetch(reinterpret_cast<const char*>(row + 256), _MM_HINT_T0);
    for (std::int32_t x = 0; x < width; x += kLanes) {
      const int lanes = std::min<std::int32_t>(kLanes, width - x);
      const auto mask = static_cast<__mmask16>(LowLanes(lanes));
      _mm512_mask_storeu_epi32(packed + pixels, mask, _mm512_maskz_loadu_epi32(mask, row + x));
      pixels += lanes;
    }
  }
  for (int start = 0; start < pixels; start += kLanes) {
    lastLanes = static_cast<__mmask16>(LowLanes(std::min(kLanes, pixels - start)));
    vectors[count++] = _mm512_mask_loadu_epi32(_mm512_set1_epi32(kPadding), lastLanes, packed + start);
  }
  return count;
}

// Sum of the 16 lanes, wrapping at 2^32. GCC's _mm512_reduce_add_epi32 adds
// them as signed ints, which is undefined past 2^31; a cell's pixel sums go
// up to 2^32 (and the undefined add is what a sanitizer build reports).
I2V_AVX512 std::uint32_t AddLanes(__m512i v) {
  const __m256i half = _mm256_add_epi32(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
  __m128i quarter = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  quarter = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, _MM_SHUFFLE(1, 0, 3, 2)));
  quarter = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(quarter));
}

// Sum of the pixels of all vectors. Each lane adds at most 16 values below
// 2^24, and all of them at most 256, so 32 bits hold the sums exactly.
I2V_AVX512 std::uint32_t SumOfPixels(const __m512i* vectors, int count, __mmask16 lastLanes) {
  __m512i sums = _mm512_maskz_mov_epi32(lastLanes, vectors[count - 1]);
  for (int i = 0; i < count - 1; ++i) sums = _mm512_add_epi32(sums, vectors[i]);
  return AddLanes(sums);
}

// Step 1: per vector, the lanes whose value occurs more than once in the cell.
I2V_AVX512 void MarkRepeats(const __m512i* vectors, int count, __mmask16 lastLanes,
                            __mmask16* repeating) {
  for (int i = 0; i < count; i += 2) {
    // Lanes with an earlier copy in their vector, and the lanes named as such
    // copies; the names of two vectors are gathered in one pass.
    const __m512i first = _mm512_conflict_epi32(vectors[i]);
    const __m512i second = i + 1 < count ? _mm512_conflict_epi32(vectors[i + 1]) : _mm512_setzero_si512();
    const auto named = static_cast<std::uint32_t>(
        _mm512_reduce_or_epi32(_mm512_or_si512(first, _mm512_slli_epi32(second, 16))));
    repeating[i] = _mm512_test_epi32_mask(first, first) | static_cast<__mmask16>(named);
    if (i + 1 < count) {
      repeating[i + 1] = _mm512_test_epi32_mask(second, second) | static_cast<__mmask16>(named >> 16);
    }
  }
  for (int a = 0; a < count; ++a) {
    for (int b = a + 1; b < count; ++b) {
      __mmask16 inB, inA;
      _mm512_2intersect_epi32(vectors[a], vectors[b], &inB, &inA);
      repeating[a] |= inB;
      repeating[b] |= inA;
    }
  }
  // The padding repeats too, but is no pixel.
  repeating[count - 1] &= lastLanes;
}

// Step 3 for at most 16 marked pixels, in one vector.
I2V_AVX512 PackedColor MeanOfTopValuesOneVector(const __m512i* vectors, int count,
                                                const __mmask16* repeating, int marked) {
  __m512i list = _mm512_setzero_si512();
  int filled = 0;
  for (int i = 0; i < count; ++i) {
    const int lanes = std::popcount(static_cast<unsigned>(repeating[i]));
    const auto place = static_cast<__mmask16>(LowLanes(lanes) << filled);
    list = _mm512_mask_expand_epi32(list, place, _mm512_maskz_compress_epi32(repeating[i], vectors[i]));
    filled += lanes;
  }
  const auto lanes = static_cast<__mmask16>(LowLanes(marked));
  // Copies before each lane; every listed value repeats, so the top is at least 1.
  const __m512i before = _mm512_popcnt_epi32(_mm512_conflict_epi32(list));
  const int top = _mm512_mask_reduce_max_epi32(lanes, before);
  const __mmask16 lastCopies = _mm512_mask_cmpeq_epi32_mask(lanes, before, _mm512_set1_epi32(top));
  const std::uint32_t sum = AddLanes(_mm512_maskz_mov_epi32(lastCopies, list));
  return static_cast<PackedColor>(sum / static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(lastCopies))));
}

// Step 3 for 17 to 32 marked pixels, in two vectors: the second's lanes also
// count their copies in the first, by turning the first one lane at a time.
I2V_AVX512 PackedColor MeanOfTopValuesTwoVectors(const std::uint32_t* list, int marked) {
  const __m512i first = _mm512_loadu_si512(list);
  const auto secondLanes = static_cast<__mmask16>(LowLanes(marked - kLanes));
  const __m512i second = _mm512_maskz_loadu_epi32(secondLanes, list + kLanes);
  const __m512i firstBefore = _mm512_popcnt_epi32(_mm512_conflict_epi32(first));
  __m512i secondBefore = _mm512_popcnt_epi32(_mm512_conflict_epi32(second));
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i lastLane = _mm512_set1_epi32(kLanes - 1);
  __m512i turn = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (int step = 0; step < kLanes; ++step) {
    const __mmask16 same =
        _mm512_mask_cmpeq_epi32_mask(secondLanes, second, _mm512_permutexvar_epi32(turn, first));
    secondBefore = _mm512_mask_add_epi32(secondBefore, same, secondBefore, one);
    turn = _mm512_and_si512(_mm512_add_epi32(turn, one), lastLane);
  }
  const int top = std::max(_mm512_reduce_max_epi32(firstBefore),
                           _mm512_mask_reduce_max_epi32(secondLanes, secondBefore));
  const __m512i topVector = _mm512_set1_epi32(top);
  const __mmask16 firstLast = _mm512_cmpeq_epi32_mask(firstBefore, topVector);
  const __mmask16 secondLast = _mm512_mask_cmpeq_epi32_mask(secondLanes, secondBefore, topVector);
  const std::uint32_t sum = AddLanes(_mm512_maskz_mov_epi32(firstLast, first)) +
                           AddLanes(_mm512_maskz_mov_epi32(secondLast, second));
  const int values = std::popcount(static_cast<unsigned>(firstLast)) +
                     std::popcount(static_cast<unsigned>(secondLast));
  return static_cast<PackedColor>(sum / static_cast<std::uint32_t>(values));
}

// Step 3 for more marked pixels, which come from few values when the cell
// is flat or nearly so: one value at a time, all its copies counted and
// taken off the list. Returns false past kMostValuesOneByOne values.
I2V_AVX512 bool MeanOfTopValuesOneByOne(const std::uint32_t* list, int marked, PackedColor& result) {
  const int count = (marked + kLanes - 1) / kLanes;
  __m512i vectors[kMostVectors];
  __mmask16 left[kMostVectors];
  for (int i = 0; i < count; ++i) {
    left[i] = static_cast<__mmask16>(LowLanes(std::min(kLanes, marked - i * kLanes)));
    vectors[i] = _mm512_maskz_loadu_epi32(left[i], list + i * kLanes);
  }
  int top = 0;
  std::uint64_t topSum = 0;
  std::uint32_t topValues = 0;
  int first = 0;
  for (int values = 0;; ++values) {
    while (first < count && left[first] == 0) ++first;
    if (first == count) break;
    if (values == kMostValuesOneByOne) return false;
    const std::uint32_t value = list[first * kLanes + std::countr_zero(static_cast<unsigned>(left[first]))];
    const __m512i wanted = _mm512_set1_epi32(static_cast<int>(value));
    int copies = 0;
    for (int i = first; i < count; ++i) {
      const __mmask16 same = _mm512_mask_cmpeq_epi32_mask(left[i], vectors[i], wanted);
      copies += std::popcount(static_cast<unsigned>(same));
      left[i] = static_cast<__mmask16>(left[i] & ~same);
    }
    if (copies > top) {
      top = copies;
      topSum = value;
      topValues = 1;
    } else if (copies == top) {
      topSum += value;
      ++topValues;
    }
  }
  result = static_cast<PackedColor>(topSum / topValues);
  return true;
}

I2V_AVX512 bool MostFrequentAvx512(const Raster& source, std::int32_t left, std::int32_t top,
                                   std::int32_t right, std::int32_t bottom, PackedColor& result) {
  __m512i vectors[kMostVectors];
  __mmask16 lastLanes;
  const int count = LoadCell(source, left, top, right, bottom, vectors, lastLanes);

  __m512i seen = _mm512_maskz_mov_epi32(lastLanes, vectors[count - 1]);
  for (int i = 0; i < count - 1; ++i) seen = _mm512_or_si512(seen, vectors[i]);
  if (_mm512_test_epi32_mask(seen, _mm512_set1_epi32(static_cast<int>(0xFF000000u))) != 0) return false;

  __mmask16 repeating[kMostVectors];
  MarkRepeats(vectors, count, lastLanes, repeating);
  int marked = 0;
  for (int i = 0; i < count; ++i) marked += std::popcount(static_cast<unsigned>(repeating[i]));

  if (marked == 0) {
    const auto pixels = static_cast<std::uint32_t>((right - left) * (bottom - top));
    result = static_cast<PackedColor>(SumOfPixels(vectors, count, lastLanes) / pixels);
    return true;
  }
  if (marked <= kLanes) {
    result = MeanOfTopValuesOneVector(vectors, count, repeating, marked);
    return true;
  }
  // Room for a whole vector written at the last place.
  alignas(64) std::uint32_t list[kMostVectors * kLanes + kLanes];
  int filled = 0;
  for (int i = 0; i < count; ++i) {
    _mm512_storeu_si512(list + filled, _mm512_maskz_compress_epi32(repeating[i], vectors[i]));
    filled += std::popcount(static_cast<unsigned>(repeating[i]));
  }
  if (marked <= 2 * kLanes) {
    result = MeanOfTopValuesTwoVectors(list, marked);
    return true;
  }
  return MeanOfTopValuesOneByOne(list, marked, result);
}

}  // namespace

bool CellVectorsSupported() {
  static const bool supported =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vpopcntdq") &&
      __builtin_cpu_supports("avx512vp2intersect") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("popcnt");
  return supported;
}

bool MostFrequentByVectors(const Raster& source, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom, PackedColor& result) {
  return MostFrequentAvx512(source, left, top, right, bottom, result);
}

#else

bool CellVectorsSupported() { return false; }

bool MostFrequentByVectors(const Raster&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           PackedColor&) {
  return false;
}

#endif

}  // namespace i2v
