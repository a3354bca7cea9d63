// The engine's building blocks: buffers and rasters.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/errors.h"
#include "engine/memory.h"
#include "engine/raster.h"
#include "tests/support/memory_limit.h"

namespace i2v {
namespace {

bool AllBytesAre(const LargeBuffer& buffer, std::size_t from, std::size_t to, unsigned char value) {
  for (std::size_t i = from; i < to; ++i) {
    if (static_cast<unsigned char>(buffer.data()[i]) != value) return false;
  }
  return true;
}

TEST(LargeBufferTest, GrowingKeepsTheBytesAndZeroesTheNewOnes) {
  struct Case {
    const char* name;
    std::size_t first;
    std::size_t second;
  };
  // Heap to heap, heap to mapping, mapping to a larger mapping.
  const Case cases[] = {
      {"small to small", 1000, 4000},
      {"small to mapped", 1000, std::size_t{3} << 20},
      {"mapped to mapped", std::size_t{3} << 20, std::size_t{9} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LargeBuffer buffer(c.first);
    ASSERT_TRUE(AllBytesAre(buffer, 0, c.first, 0));
    std::memset(buffer.data(), 0xAB, c.first);
    buffer.Resize(c.second);
    ASSERT_EQ(buffer.size(), c.second);
    EXPECT_TRUE(AllBytesAre(buffer, 0, c.first, 0xAB));
    EXPECT_TRUE(AllBytesAre(buffer, c.first, c.second, 0));
  }
}

TEST(LargeBufferTest, BytesDroppedByAShrinkComeBackAsZeros) {
  // A shrink inside one mapping keeps the pages; growing again must not
  // bring back what they held.
  struct Case {
    const char* name;
    std::size_t full;
    std::size_t shrunk;
  };
  const Case cases[] = {
      {"inside one huge page", std::size_t{3} << 20, (std::size_t{3} << 20) - 100},
      {"across huge pages", std::size_t{9} << 20, std::size_t{3} << 20},
      {"heap block", 50000, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LargeBuffer buffer(c.full);
    std::memset(buffer.data(), 0x5C, c.full);
    buffer.Resize(c.shrunk);
    buffer.Resize(c.full);
    EXPECT_TRUE(AllBytesAre(buffer, 0, c.shrunk, 0x5C));
    EXPECT_TRUE(AllBytesAre(buffer, c.shrunk, c.full, 0));
  }
}

TEST(LargeBufferTest, MoreThanTheBudgetIsRefusedAndTheBufferKept) {
  LargeBuffer buffer(64);
  std::memset(buffer.data(), 7, 64);
  EXPECT_THROW(buffer.Resize(MemoryBudget() + 1), OutOfMemoryError);
  ASSERT_EQ(buffer.size(), 64u);
  EXPECT_TRUE(AllBytesAre(buffer, 0, 64, 7));
  buffer.Resize(0);
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.data(), nullptr);
}

TEST(ClampedCountTest, SizesBeyondANarrowTypeAreClampedNotWrapped) {
  // libjpeg takes its memory cap as a long: 32 bits on Windows, where a
  // cast of half a 16 GB machine's memory would wrap to 64 MiB.
  constexpr std::uint64_t kEightGiBAndSome = (std::uint64_t{8} << 30) + (std::uint64_t{64} << 20);
  constexpr auto kMostLong = static_cast<std::uint64_t>(LONG_MAX);
  EXPECT_EQ(ClampedCount<long>(0), 0L);
  EXPECT_EQ(ClampedCount<long>(kMostLong), LONG_MAX);
  EXPECT_EQ(static_cast<std::uint64_t>(ClampedCount<long>(kEightGiBAndSome)),
            std::min(kEightGiBAndSome, kMostLong));
  EXPECT_EQ(ClampedCount<long>(UINT64_MAX), LONG_MAX);
  EXPECT_EQ(ClampedCount<std::uint32_t>(std::uint64_t{1} << 32), UINT32_MAX);
  EXPECT_EQ(ClampedCount<std::uint32_t>(UINT32_MAX - 1u), UINT32_MAX - 1u);
  EXPECT_EQ(ClampedCount<int>(std::uint64_t{3} << 31), INT_MAX);
}

TEST(LargeBufferTest, AGrowingMappedBufferIsNeverHeldTwice) {
  // Growing from 32 MiB to 160 MiB within a limit of 200 MiB more than the
  // process holds: a copy would need 192 MiB at once besides the rest.
  constexpr std::size_t kFirst = std::size_t{32} << 20;
  constexpr std::size_t kGrown = std::size_t{160} << 20;
  LargeBuffer buffer(kFirst);
  std::memset(buffer.data(), 0x3C, kFirst);
  {
    const support::MemoryLimit limit(std::uint64_t{200} << 20);
    buffer.Resize(kGrown);
  }
  EXPECT_TRUE(AllBytesAre(buffer, 0, kFirst, 0x3C));
  EXPECT_TRUE(AllBytesAre(buffer, kFirst, kGrown, 0));
}

TEST(RasterTest, SizesThatCannotBeHeldAreRefusedBeforeAllocating) {
  EXPECT_THROW(Raster(INT_MAX, INT_MAX), OutOfMemoryError);
  EXPECT_THROW(Raster(-1, 5), std::invalid_argument);
  EXPECT_THROW(Raster(5, INT_MIN), std::invalid_argument);
  const Raster empty(0, 1000);
  EXPECT_TRUE(empty.Empty());
}

TEST(RasterTest, FillRectIsClippedToTheRaster) {
  struct Case {
    const char* name;
    int x, y, width, height;
    int painted;  // pixels of the 4 x 3 raster that get the colour
  };
  const Case cases[] = {
      {"inside", 1, 1, 2, 1, 2},
      {"over the top left corner", -2, -2, 4, 4, 4},
      {"over the bottom right corner", 3, 2, 10, 10, 1},
      {"wholly outside", 4, 0, 3, 3, 0},
      {"negative size", 2, 2, -1, 5, 0},
      {"extent past INT_MAX", 2, 1, INT_MAX, INT_MAX, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster(4, 3);
    raster.FillRect(c.x, c.y, c.width, c.height, 0x123456);
    int painted = 0;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        const bool inside = x >= c.x && y >= c.y && std::int64_t{x} < std::int64_t{c.x} + c.width &&
                            std::int64_t{y} < std::int64_t{c.y} + c.height;
        EXPECT_EQ(raster.Pixel(x, y), inside ? 0x123456 : 0) << x << "," << y;
        painted += raster.Pixel(x, y) != 0;
      }
    }
    EXPECT_EQ(painted, c.painted);
  }
}

}  // namespace
}  // namespace i2v
