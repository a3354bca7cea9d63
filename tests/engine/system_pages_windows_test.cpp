// Windows' half of the system's pages: a mapping reserves room to grow
// into, so growing commits pages in place and never copies the buffer
// (Windows cannot move committed pages the way Linux's mremap does).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/system_pages.h"

namespace i2v::system_pages {
namespace {

bool AllBytesAre(const std::byte* p, std::size_t from, std::size_t to, unsigned char value) {
  for (std::size_t i = from; i < to; ++i) {
    if (static_cast<unsigned char>(p[i]) != value) return false;
  }
  return true;
}

TEST(SystemPagesWindows, AMappingGrowsAndShrinksInPlace) {
  constexpr std::size_t kSmall = 2 * kMappingUnit;
  constexpr std::size_t kLarge = 32 * kMappingUnit;
  std::byte* p = Map(kSmall);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(AllBytesAre(p, 0, kSmall, 0));
  std::memset(p, 0x5A, kSmall);

  std::byte* grown = Remap(p, kSmall, kLarge);
  ASSERT_EQ(grown, p) << "the buffer was copied to another place";
  EXPECT_TRUE(AllBytesAre(grown, 0, kSmall, 0x5A));
  EXPECT_TRUE(AllBytesAre(grown, kSmall, kLarge, 0));

  // Pages given back by a shrink come back zeroed.
  std::memset(grown, 0x77, kLarge);
  ASSERT_EQ(Remap(grown, kLarge, kSmall), p);
  ASSERT_EQ(Remap(p, kSmall, kLarge), p);
  EXPECT_TRUE(AllBytesAre(p, 0, kSmall, 0x77));
  EXPECT_TRUE(AllBytesAre(p, kSmall, kLarge, 0));
  Unmap(p, kLarge);
}

}  // namespace
}  // namespace i2v::system_pages
