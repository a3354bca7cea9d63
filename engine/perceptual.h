// The perceptual colour mode: a cell's colour is the mean of its pixels in
// linear light, and its palette colour the nearest of all sixteen text
// palette colours as the eye judges them (CIEDE2000), optionally with each
// cell's error spread onto the cells after it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/palette.h"
#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

// sRGB 8-bit channel value -> linear light in [0, 1].
double LinearFromSrgb(unsigned channel);

// The mean of the pixels of columns [left, right) and rows [top, bottom) in
// linear light, per channel: each channel is decoded through a table of
// 16-bit linear values, summed exactly, and the mean encoded back to the
// nearest 8-bit sRGB value. A single pixel comes back unchanged. The caller
// has clipped the area to the raster and made sure it is not empty; bits
// 24-31 of the pixels are ignored.
PackedColor LinearMean(const Raster& source, std::int32_t left, std::int32_t top,
                       std::int32_t right, std::int32_t bottom);

// The palette row chosen for a cell: `index` is a FullTextPalette index (0-15).
inline SnappedColor PerceptualPaletteEntry(PackedColor index) {
  const PaletteEntry& entry = FullTextPalette[static_cast<std::uint32_t>(index) & 15];
  return {entry.code, entry.color};
}

struct CieLab {
  double l, a, b;
};

// CIELAB (D65 white) of a colour in linear sRGB.
CieLab LabFromLinear(double red, double green, double blue);

// FullTextPalette colour `index` (0-15) in linear light and in CIELAB.
// Made when the program starts: not for other files' start-up code.
const std::array<double, 3>& PaletteLinear(unsigned index);
const CieLab& PaletteLab(unsigned index);

// The CIEDE2000 colour difference (kL = kC = kH = 1).
double DeltaE00(const CieLab& first, const CieLab& second);

// The palette index nearest to an 8-bit sRGB colour (bits 24-31 ignored):
// of the three palette colours nearest by CIE94, the one nearest by
// CIEDE2000; ties go to the lower index.
unsigned NearestPaletteIndex(PackedColor color);

// Chooses the palette colours of a grid of cells row by row. Without
// mixing each cell takes the nearest palette colour to its own colour; with
// the ordered mixing (engine/ordered_mixing.h), its colour's pattern at its
// place (any row, in any order).
// With diffusion the rows must come in order from the top: the difference
// between a cell's colour (plus what it was handed) and its palette colour,
// in linear light, is spread with Floyd-Steinberg weights onto the cells not
// yet done, along rows that run left to right and right to left in turn.
// The colour a diffused cell's palette colour is chosen for is clamped to
// the gamut and rounded to 64 sRGB levels a channel (a cell's own colour
// plus the error it is handed is rarely the same colour twice, and the
// search costs half a microsecond; 64 levels give the same colour error over
// real photographs as 256). The result depends on the cell colours and
// their places alone: plain double arithmetic, no processor way.
class PerceptualQuantizer {
 public:
  PerceptualQuantizer(std::int32_t columns, ColourMixing mixing);

  // Replaces the `columns` cell colours of grid row `row` with their
  // FullTextPalette indices.
  void QuantizeRow(std::int64_t row, PackedColor* cells);

 private:
  // NearestPaletteIndex, remembered for the colours met last: a picture's
  // cells repeat colours.
  unsigned Nearest(std::uint32_t color);
  // NearestPaletteIndex of a colour of 64 levels a channel (6 bits each,
  // red lowest), remembered for every such colour met.
  unsigned NearestOnGrid(std::uint32_t grid);
  void Diffuse(PackedColor* cells);
  static constexpr unsigned kKnownBits = 16;
  static constexpr std::uint8_t kUnknown = 0xFF;
  std::vector<std::uint32_t> known_;
  std::vector<std::uint8_t> onGrid_;

  std::int32_t columns_;
  ColourMixing mixing_;
  std::int64_t row_ = 0;
  // Error handed to this row and to the next, three channels per cell, with
  // one cell of margin at each end so that the kernel needs no edge tests.
  std::vector<double> current_;
  std::vector<double> next_;
};

}  // namespace i2v
