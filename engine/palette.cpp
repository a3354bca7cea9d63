// The text palette, and snapping a cell colour to it.
#include "engine/palette.h"

namespace i2v {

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

}  // namespace

SnappedColor SnapCellColor(PackedColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  const unsigned r = kSnap.level[bits & 0xFF];
  const unsigned g = kSnap.level[(bits >> 8) & 0xFF];
  const unsigned b = kSnap.level[(bits >> 16) & 0xFF];
  return kSnap.byLevels[(r * 3 + g) * 3 + b];
}

}  // namespace i2v
