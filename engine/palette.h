// Cell colour (the reduction of a cell's pixels) and the text palette.
#pragma once

#include <array>
#include <cstdint>

#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

struct PaletteEntry {
  PackedColor color;
  ColorCode code;
};

// The reachable rows of the 16-colour text-mode palette, in index order
// (index 7, light gray, is never reached and is not listed).
extern const std::array<PaletteEntry, 15> TextPalette;

struct SnappedColor {
  ColorCode code;
  PackedColor color;  // the palette colour that belongs to `code`
};

// Reduces the cell at (x, y), clipped to the raster, to one colour.
// Summing: the integer mean of the packed values; Selection: the mean of
// the most frequent packed values; Perceptual: the mean in linear light, per
// channel (LinearMean). Sums are exact (64-bit).
PackedColor CellColor(const Raster& source, std::int32_t x, std::int32_t y, std::int32_t cellWidth,
                      std::int32_t cellHeight, SamplingMode mode);

// Snaps each channel (0-63 -> 0, 64-128 -> 128, 129-255 -> 255) and looks the
// result up in the palette; bits 24-31 of `color` are ignored.
SnappedColor SnapCellColor(PackedColor color);

}  // namespace i2v
