// The benchmarks' colour measures against cases worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "bench/measures/colour_measures.h"
#include "engine/perceptual.h"

namespace i2v::measures {
namespace {

Grid Uniform(int columns, int rows, PackedColor color) {
  Grid grid(columns, rows);
  for (Linear& cell : grid.cells) cell = LinearOf(color);
  return grid;
}

double DeltaE00Of(PackedColor first, PackedColor second) {
  const Linear a = LinearOf(first), b = LinearOf(second);
  return DeltaE00(LabFromLinear(a.r, a.g, a.b), LabFromLinear(b.r, b.g, b.b));
}

TEST(QuantileTest, InterpolatesBetweenTheNearestRanks) {
  // Ranks 0..4 hold 10..50; 0.95 of the way is rank 3.8.
  EXPECT_DOUBLE_EQ(Quantile({50, 10, 40, 20, 30}, 0.95), 48);
  EXPECT_DOUBLE_EQ(Quantile({50, 10, 40, 20, 30}, 0.5), 30);
  EXPECT_DOUBLE_EQ(Quantile({7}, 0.95), 7);
  EXPECT_DOUBLE_EQ(Quantile({}, 0.95), 0);
}

TEST(SCielabTest, IdenticalGridsDifferByNothing) {
  Grid picture(9, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 9; ++x) picture.at(x, y) = {x / 8.0, y / 4.0, (x * y % 5) / 4.0};
  }
  for (double perDegree : {2.0, 4.0}) {
    // CIEDE2000's hue term leaves rounding of the order of 1e-7.
    EXPECT_NEAR(SCielab(picture, picture, {perDegree, 1.5}), 0, 1e-6) << perDegree;
  }
}

TEST(SCielabTest, OneColourAgainstAnotherIsTheirOwnDifference) {
  // Every filter sums to one, and the edges mirror the picture: a grid of one
  // colour stays that colour, wherever it is seen from.
  const struct {
    PackedColor first, second;
  } pairs[] = {{0x000000, 0xFFFFFF}, {0x2060C0, 0x0000FF}, {0x808080, 0x7A8A80}};
  for (const auto& pair : pairs) {
    const double expected = DeltaE00Of(pair.first, pair.second);
    for (double perDegree : {2.0, 4.0}) {
      EXPECT_NEAR(SCielab(Uniform(6, 4, pair.first), Uniform(6, 4, pair.second), {perDegree, 1.5}),
                  expected, 1e-6 * (1 + expected));
    }
  }
}

TEST(SCielabTest, FineCheckersBlendFromAfarButNotUpClose) {
  // Black and white cells in turn against their mean in linear light (grey
  // 188): seen from far enough (200 cells a degree) the eye mixes them;
  // at 2 cells a degree every cell stands apart, as far from the grey as
  // black and white are, give or take the edges' blending.
  Grid checkers(16, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) checkers.at(x, y) = LinearOf((x + y) % 2 ? 0xFFFFFF : 0x000000);
  }
  Grid mean(16, 12);
  for (Linear& cell : mean.cells) cell = {0.5, 0.5, 0.5};
  EXPECT_LT(SCielab(checkers, mean, {200, 1.5}), 1.0);
  const double apart = (DeltaE00Of(0x000000, 0xBCBCBC) + DeltaE00Of(0xFFFFFF, 0xBCBCBC)) / 2;
  const double near = SCielab(checkers, mean, {2, 1.5});
  EXPECT_GT(near, 0.5 * apart);
  // And the blur of one cell, the old measure, blends them at any size.
  EXPECT_LT(Mean(CellDifferences(BlurByOneCell(checkers), BlurByOneCell(mean))), 0.25 * apart);
}

TEST(CellDifferencesTest, AreCiede2000CellByCell) {
  const Grid chosen = Uniform(2, 1, 0x000000);
  Grid truth = Uniform(2, 1, 0x000000);
  truth.at(1, 0) = LinearOf(0xFFFFFF);
  const std::vector<double> differences = CellDifferences(chosen, truth);
  ASSERT_EQ(differences.size(), 2u);
  EXPECT_DOUBLE_EQ(differences[0], 0);
  EXPECT_NEAR(differences[1], 100, 1e-4);  // black to white is 100 in L* alone
}

}  // namespace
}  // namespace i2v::measures
