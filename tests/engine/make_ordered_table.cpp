// Writes engine/ordered_table.inc: DecideOrderedPattern for every colour of
// 64 levels a channel, as runs over the grid indices. Run it when the
// decision changes:
//
//   build/tests/engine/make_ordered_table > engine/ordered_table.inc
//
// OrderedMixing.TheTableHoldsTheDecisionForEveryGridColour checks the two
// agree.
#include <cstdio>
#include <map>
#include <vector>

#include "engine/ordered_mixing.h"

int main() {
  using i2v::MixPattern;
  constexpr std::uint32_t kGridColours = std::uint32_t{1} << 18;
  std::vector<std::uint16_t> entries(kGridColours);
  std::map<std::uint16_t, std::uint16_t> patterns;  // entry -> its index, in order
  for (std::uint32_t index = 0; index < kGridColours; ++index) {
    const MixPattern p = i2v::DecideOrderedPattern(i2v::OrderedGridColour(index));
    entries[index] = static_cast<std::uint16_t>(p.light | p.dark << 4 | p.share << 8);
    patterns.emplace(entries[index], 0);
  }
  std::uint16_t next = 0;
  for (auto& [entry, number] : patterns) number = next++;

  std::printf("// Made by tests/engine/make_ordered_table.cpp from DecideOrderedPattern;\n"
              "// do not edit. Each pattern is light | dark << 4 | share << 8; each run\n"
              "// is the index of its pattern << 6 | (its length - 1), over the grid\n"
              "// indices in order (red fastest, then green, then blue).\n");
  std::printf("constexpr std::uint16_t kOrderedPatterns[] = {");
  int column = 0;
  for (const auto& [entry, number] : patterns) {
    std::printf("%s%u,", column++ % 12 == 0 ? "\n    " : " ", entry);
  }
  std::printf("\n};\nconstexpr std::uint16_t kOrderedRuns[] = {");
  column = 0;
  for (std::uint32_t start = 0; start < kGridColours;) {
    std::uint32_t end = start + 1;
    while (end < kGridColours && end - start < 64 && entries[end] == entries[start]) ++end;
    const unsigned run = static_cast<unsigned>(patterns[entries[start]]) << 6 | (end - start - 1);
    std::printf("%s%u,", column++ % 14 == 0 ? "\n    " : " ", run);
    start = end;
  }
  std::printf("\n};\n");
  return 0;
}
