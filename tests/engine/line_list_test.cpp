#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/line_list.h"
#include "engine/memory.h"

namespace i2v {
namespace {

std::string Expected(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void ExpectHolds(const LineList& list, const std::vector<std::string>& lines) {
  ASSERT_EQ(list.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (list[i] != lines[i]) {
      FAIL() << "line " << i << " differs";
    }
  }
  EXPECT_EQ(list.TextWithBreaks(), Expected(lines));
}

TEST(LineList, HoldsLinesInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no lines", {}},
      {"one empty line", {""}},
      {"empty lines between", {"a", "", "", "b"}},
      {"lines holding CR, LF and CR LF", {"a\r\nb", "\n", "\r", "c"}},
      {"any byte", {std::string("\0\xFF\x98", 3), "\xE0\xE1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineList list;
    for (const std::string& line : c.lines) list.Append(line);
    EXPECT_EQ(list.empty(), c.lines.empty());
    ExpectHolds(list, c.lines);
  }
}

// Growing from a small heap block into large mappings must keep every line.
TEST(LineList, GrowsWithoutLosingLines) {
  for (std::size_t expectLines : {std::size_t{0}, std::size_t{1000}, std::size_t{300000}}) {
    SCOPED_TRACE(testing::Message() << "expecting " << expectLines << " lines");
    LineList list;
    if (expectLines) list.ExpectLines(expectLines);
    std::vector<std::string> lines;
    for (int i = 0; i < 300000; ++i) {
      // Lengths from 0 to 40, and one long line now and then.
      std::string line = i % 50000 == 7 ? std::string(3 << 20, 'L')
                                        : std::string(i % 41, static_cast<char>('a' + i % 26));
      list.Append(line);
      lines.push_back(std::move(line));
    }
    ExpectHolds(list, lines);
  }
}

TEST(LineList, WritesInPlace) {
  LineList list;
  char* out = list.AppendUninitialized(3);
  out[0] = 'a', out[1] = 'b', out[2] = 'c';
  list.Append("d");
  list.AppendUninitialized(0);
  ExpectHolds(list, {"abc", "d", ""});
}

// Sixteen million short lines: the list must cost little more than its text.
TEST(LineList, MemoryCloseToTextWhenTheCountIsKnown) {
  constexpr std::size_t kLines = 4'000'000;
  LineList list;
  list.ExpectLines(kLines);
  // Short lines first, then longer ones: the projection from the first lines
  // is too low and must be corrected on the way.
  for (std::size_t i = 0; i < kLines; ++i) {
    list.Append(i < kLines / 4 ? "txtcolor=0; p(char(160));"
                               : "txtcolor=240; p(char(160)); p(char(32));");
  }
  const double text = static_cast<double>(list.TextWithBreaks().size());
  EXPECT_LE(static_cast<double>(list.MemoryBytes()), 1.5 * text);
  EXPECT_EQ(list[kLines - 1], "txtcolor=240; p(char(160)); p(char(32));");
  EXPECT_EQ(list[kLines / 4 - 1], "txtcolor=0; p(char(160));");
}

// Offsets past 4 GiB: the line after a 5 GiB line must still be found. Only
// the pages around the line breaks are touched, so this costs little memory.
TEST(LineList, OffsetsBeyond32Bits) {
  constexpr std::uint64_t kHuge = std::uint64_t{5} << 30;
  if (MemoryBudget() < kHuge + (std::uint64_t{1} << 30)) GTEST_SKIP() << "machine too small";
  LineList list;
  list.Append("first");
  list.AppendUninitialized(kHuge);
  list.Append("after");
  list.Append("");
  list.Append("last");
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], "first");
  EXPECT_EQ(list[1].size(), kHuge);
  EXPECT_EQ(list[2], "after");
  EXPECT_EQ(list[3], "");
  EXPECT_EQ(list[4], "last");
  EXPECT_EQ(list.TextWithBreaks().size(), 7 + kHuge + 2 + 7 + 2 + 6);
  EXPECT_EQ(list.TextWithBreaks().substr(7 + kHuge), "\r\nafter\r\n\r\nlast\r\n");
}

TEST(LineList, RefusesMoreThanTheBudget) {
  LineList list;
  list.Append("kept");
  EXPECT_THROW(list.AppendUninitialized(MemoryBudget()), OutOfMemoryError);
  EXPECT_THROW(list.AppendUninitialized(~std::uint64_t{0} - 3), OutOfMemoryError);
  ExpectHolds(list, {"kept"});
}

}  // namespace
}  // namespace i2v
