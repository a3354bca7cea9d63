// The perceptual mode's ordered mixing: a colour between palette colours is
// shown as two of them in a fixed pattern of cells, each cell's colour
// decided by its own colour and its place in the grid alone.
//
// A console shows each cell as one large character, a patch of colour the
// eye does not blend with its neighbours; so the mixing only ever shows
// colours near the cell's own and never a lone speck of another hue. A
// colour on the line between its two nearest palette colours shows the two
// in the share, out of 16 cells, whose mean comes nearest to it (flat areas
// between two palette colours keep their shade). Elsewhere a pair of the
// three nearest palette colours mixes only where the pattern looks nearer
// than the nearest colour alone, as the eye sees console cells.
#pragma once

#include <cstdint>

#include "engine/types.h"

namespace i2v {

// How a cell shows a colour: `light` where the cell's threshold (0-15,
// OrderedThreshold) is below `share`, `dark` elsewhere. FullTextPalette
// indices. A colour shown alone has share 16 and light == dark.
struct MixPattern {
  std::uint8_t light = 0;
  std::uint8_t dark = 0;
  std::uint8_t share = 16;
  bool operator==(const MixPattern&) const = default;
};

// The threshold (0-15) of the cell in `row` and `column` of the grid: the
// 4 x 4 Bayer matrix, so that every share of 16 spreads as evenly as it can.
unsigned OrderedThreshold(std::int64_t row, std::int64_t column);

// The pattern a cell of colour `color` (8-bit sRGB, bits 24-31 ignored)
// shows: DecideOrderedPattern of the colour rounded to 64 levels a channel
// (OrderedGridColour), looked up in a table made once with it
// (ordered_table.inc), so that a cell costs a lookup and every system gives
// the same cells.
MixPattern OrderedPattern(PackedColor color);

// The colour of 64 levels a channel (6 bits each, red lowest) that
// OrderedPattern decides `color` by: each 8-bit level rounded to the
// nearest of 64, 0-63, and back to 8 bits as round(level * 255 / 63).
std::uint32_t OrderedGridIndex(PackedColor color);
PackedColor OrderedGridColour(std::uint32_t gridIndex);

// One channel's 8-bit level rounded to the nearest of the grid's 64.
inline std::uint32_t GridLevel(std::uint32_t level) { return (level * 63 + 127) / 255; }

// The decision itself, for any colour, exactly:
//  1. The three palette colours nearest by CIEDE2000 (ties to the lower
//     index); all sixteen take part, light gray too.
//  2. Within 2 CIEDE2000 of the line in linear light between the two
//     nearest: those two, in the share whose linear mean is nearest to the
//     colour (ties to the smaller share of the lighter).
//  3. Else the nearest alone, unless a pair of the three nearest looks
//     nearer in a pattern: each pair whose colours are within 30 of each
//     other, at the share (out of 16; each colour in at least 4, or alone)
//     whose mean is nearest, a colour other than the nearest shown only
//     when within 25 of the colour; scored by how each of the two looks
//     among the other (the pattern's mean drawn into it per opponent
//     channel of the eye by 0, 0.4 and 0.45: how much the filters of
//     S-CIELAB blend a checker of cells at two cells a degree), the
//     CIEDE2000 of each weighted by its share. The lowest score wins; ties
//     keep the nearest alone and then the earlier pair.
// Costs some sixty CIEDE2000 evaluations: for tests and the table's maker.
MixPattern DecideOrderedPattern(PackedColor color);

}  // namespace i2v
