#include "engine/ordered_mixing.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "engine/colour_space.h"
#include "engine/perceptual.h"

namespace i2v {

namespace {

// The ordered mixing's thresholds: a cell shows its pattern's light colour
// where its threshold is below the share.
constexpr std::uint8_t kBayer4[4][4] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr int kShares = 16;
// Within this of the line between its two nearest palette colours, a colour
// is shown as the two in the share whose mean comes nearest.
constexpr double kOnTheLine = 2.0;
// A shown colour other than the nearest is at most this far from the
// colour; the two colours of a mix at most kMostApart from each other; and
// each is shown in at least kLeastShare of the 16 cells of the matrix.
constexpr double kFarthestShown = 25.0;
constexpr double kMostApart = 30.0;
constexpr int kLeastShare = 4;

using Vector3 = std::array<double, 3>;

Vector3 LinearOf(PackedColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  return {LinearFromSrgb(bits & 0xFF), LinearFromSrgb((bits >> 8) & 0xFF),
          LinearFromSrgb((bits >> 16) & 0xFF)};
}

CieLab LabOf(const Vector3& linear) { return LabFromLinear(linear[0], linear[1], linear[2]); }

// Whether palette colour `a` is the lighter of a pair (ties: the lower index).
bool Lighter(unsigned a, unsigned b) {
  return PaletteLab(a).l > PaletteLab(b).l || (PaletteLab(a).l == PaletteLab(b).l && a < b);
}

Vector3 Mix(const Vector3& first, double firstShare, const Vector3& second) {
  Vector3 m;
  for (unsigned c = 0; c < 3; ++c) m[c] = firstShare * first[c] + (1 - firstShare) * second[c];
  return m;
}

// How a pattern of console cells looks: each cell's colour drawn towards the
// pattern's mean, per opponent channel of the eye (luminance, red-green,
// blue-yellow) by 0, 0.4 and 0.45 -- how much S-CIELAB's filters blend a
// checker of cells seen at two cells a degree, a console filling a screen.
// As a matrix on linear sRGB: T^-1 diag(0, 0.4, 0.45) T, T the opponent
// channels of CIE XYZ of linear sRGB.
Matrix3 MakeBlend() {
  const Matrix3 toOpponent = Product(kOpponentOfXyz, kXyzOfLinearSrgb);
  constexpr double kShare[3] = {0.0, 0.4, 0.45};
  const Matrix3 fromOpponent = Inverse(toOpponent);
  Matrix3 blend{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) blend[i][j] += fromOpponent[i][k] * kShare[k] * toOpponent[k][j];
    }
  }
  return blend;
}

const Matrix3 kBlend = MakeBlend();

// How palette colour `color` looks in a pattern whose mean is `mean`.
Vector3 SeenInPattern(const Vector3& color, const Vector3& mean) {
  Vector3 seen = color;
  for (unsigned i = 0; i < 3; ++i) {
    for (unsigned j = 0; j < 3; ++j) seen[i] += kBlend[i][j] * (mean[j] - color[j]);
  }
  return seen;
}

// The pattern of two palette colours with `firstCount` of 16 cells showing
// `first`: the lighter colour is the pattern's light one.
MixPattern PatternOf(unsigned first, unsigned second, int firstCount) {
  if (Lighter(first, second)) {
    return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second),
            static_cast<std::uint8_t>(firstCount)};
  }
  return {static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(first),
          static_cast<std::uint8_t>(kShares - firstCount)};
}

}  // namespace

MixPattern DecideOrderedPattern(PackedColor color) {
  const Vector3 x = LinearOf(color);
  const CieLab target = LabOf(x);
  double d[16];
  unsigned order[16];
  for (unsigned i = 0; i < 16; ++i) {
    d[i] = DeltaE00(target, PaletteLab(i));
    order[i] = i;
  }
  std::stable_sort(order, order + 16, [&](unsigned a, unsigned b) { return d[a] < d[b]; });
  const unsigned nearest = order[0];

  // On the line between the two nearest: the share whose mean is nearest.
  {
    const Vector3 p = PaletteLinear(order[0]), r = PaletteLinear(order[1]);
    double along = 0, length = 0;
    for (unsigned c = 0; c < 3; ++c) {
      along += (x[c] - p[c]) * (r[c] - p[c]);
      length += (r[c] - p[c]) * (r[c] - p[c]);
    }
    const double t = std::clamp(along / length, 0.0, 1.0);
    if (DeltaE00(LabOf(Mix(r, t, p)), target) <= kOnTheLine) {
      // Counted as shares of the lighter colour B over the darker A.
      const unsigned light = Lighter(order[0], order[1]) ? order[0] : order[1];
      const unsigned dark = light == order[0] ? order[1] : order[0];
      int best = 0;
      double bestDistance = std::numeric_limits<double>::infinity();
      for (int s = 0; s <= kShares; ++s) {
        const double distance = DeltaE00(
            LabOf(Mix(PaletteLinear(light), double(s) / kShares, PaletteLinear(dark))), target);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = s;
        }
      }
      // A share of none or all is one colour alone.
      if (best == 0 || best == kShares) {
        const auto alone = static_cast<std::uint8_t>(best == 0 ? dark : light);
        return {alone, alone, kShares};
      }
      return {static_cast<std::uint8_t>(light), static_cast<std::uint8_t>(dark),
              static_cast<std::uint8_t>(best)};
    }
  }

  // Elsewhere: the nearest colour alone, unless a pair of the three nearest
  // looks nearer in a pattern.
  MixPattern best{static_cast<std::uint8_t>(nearest), static_cast<std::uint8_t>(nearest), kShares};
  double bestCost = d[nearest];
  const unsigned pairs[3][2] = {{order[0], order[1]}, {order[0], order[2]}, {order[1], order[2]}};
  for (const auto& pair : pairs) {
    const unsigned a = pair[0], b = pair[1];
    if (DeltaE00(PaletteLab(a), PaletteLab(b)) > kMostApart) continue;
    // c of 16 cells show a, the others b; ties go to a colour alone, then to
    // more of a.
    int chosen = -1;
    double chosenDistance = 0;
    for (int c = kShares; c >= 0; --c) {
      if (c != 0 && c != kShares && (c < kLeastShare || kShares - c < kLeastShare)) continue;
      if (c > 0 && a != nearest && d[a] > kFarthestShown) continue;
      if (c < kShares && b != nearest && d[b] > kFarthestShown) continue;
      const double distance =
          DeltaE00(LabOf(Mix(PaletteLinear(a), double(c) / kShares, PaletteLinear(b))), target);
      const bool alone = c == 0 || c == kShares;
      const bool chosenAlone = chosen == 0 || chosen == kShares;
      if (chosen < 0 || distance < chosenDistance ||
          (distance == chosenDistance && alone && !chosenAlone)) {
        chosen = c;
        chosenDistance = distance;
      }
    }
    if (chosen < 0) continue;
    double cost;
    MixPattern pattern;
    if (chosen == kShares || chosen == 0) {
      const unsigned alone = chosen == kShares ? a : b;
      cost = d[alone];
      pattern = {static_cast<std::uint8_t>(alone), static_cast<std::uint8_t>(alone), kShares};
    } else {
      const double share = double(chosen) / kShares;
      const Vector3 mean = Mix(PaletteLinear(a), share, PaletteLinear(b));
      cost = share * DeltaE00(LabOf(SeenInPattern(PaletteLinear(a), mean)), target) +
             (1 - share) * DeltaE00(LabOf(SeenInPattern(PaletteLinear(b), mean)), target);
      pattern = PatternOf(a, b, chosen);
    }
    if (cost < bestCost) {
      bestCost = cost;
      best = pattern;
    }
  }
  return best;
}

unsigned OrderedThreshold(std::int64_t row, std::int64_t column) {
  return kBayer4[static_cast<std::uint64_t>(row) & 3][static_cast<std::uint64_t>(column) & 3];
}

std::uint32_t OrderedGridIndex(PackedColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  std::uint32_t index = 0;
  for (unsigned c = 0; c < 3; ++c) index |= GridLevel((bits >> (8 * c)) & 0xFF) << (6 * c);
  return index;
}

PackedColor OrderedGridColour(std::uint32_t gridIndex) {
  std::uint32_t color = 0;
  for (unsigned c = 0; c < 3; ++c)
    color |= (((gridIndex >> (6 * c)) & 63) * 255 + 31) / 63 << (8 * c);
  return static_cast<PackedColor>(color);
}

namespace {

#include "engine/ordered_table.inc"

// The table unpacked: for each grid index, light | dark << 4 | share << 8.
const std::vector<std::uint16_t>& UnpackedTable() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> unpacked;
    unpacked.reserve(std::size_t{1} << 18);
    for (const std::uint16_t run : kOrderedRuns) {
      unpacked.insert(unpacked.end(), (run & 63u) + 1, kOrderedPatterns[run >> 6]);
    }
    return unpacked;
  }();
  return table;
}

}  // namespace

MixPattern OrderedPattern(PackedColor color) {
  const std::uint16_t entry = UnpackedTable()[OrderedGridIndex(color)];
  return {static_cast<std::uint8_t>(entry & 15), static_cast<std::uint8_t>((entry >> 4) & 15),
          static_cast<std::uint8_t>(entry >> 8)};
}

}  // namespace i2v
