// Cell colour (the reduction of a cell's pixels) and the text palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

struct PaletteEntry {
  PackedColor color;
  ColorCode code;
};

// All sixteen rows of the 16-colour text-mode palette, in index order; the
// code is the index times 16.
inline constexpr std::array<PaletteEntry, 16> FullTextPalette = {{
    {0x000000, 0},    // black
    {0x800000, 16},   // dark blue
    {0x008000, 32},   // dark green
    {0x808000, 48},   // dark cyan
    {0x000080, 64},   // dark red
    {0x800080, 80},   // dark magenta
    {0x008080, 96},   // dark yellow
    {0xC0C0C0, 112},  // light gray
    {0x808080, 128},  // dark gray
    {0xFF0000, 144},  // blue
    {0x00FF00, 160},  // green
    {0xFFFF00, 176},  // cyan
    {0x0000FF, 192},  // red
    {0xFF00FF, 208},  // magenta
    {0x00FFFF, 224},  // yellow
    {0xFFFFFF, 240},  // white
}};

// The rows that snapping reaches, in index order: all but light gray
// (index 7), since no snapped channel is ever 192.
inline constexpr std::array<PaletteEntry, 15> TextPalette = [] {
  std::array<PaletteEntry, 15> rows{};
  std::size_t at = 0;
  for (const PaletteEntry& entry : FullTextPalette) {
    if (entry.code != 112) rows[at++] = entry;
  }
  return rows;
}();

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
