// Shared value types of a conversion run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace i2v {

// One colour packed as R + G*256 + B*65536 (GDI COLORREF layout). Pixel
// values read from a raster always have bits 24-31 clear.
using PackedColor = std::int32_t;

// Text palette index times 16.
using ColorCode = std::int32_t;

// Summing and Selection work on packed values and snap to fifteen palette
// colours; Perceptual averages in linear light and takes the nearest of all
// sixteen as the eye sees them (engine/perceptual.h).
enum class SamplingMode { Summing, Selection, Perceptual };

// How the perceptual mode shows a colour between palette colours.
//   None       every cell its nearest palette colour
//   Ordered    cells of a colour between two near palette colours show both
//              in a fixed pattern whose mean comes nearest to it (a 4 x 4
//              threshold matrix over the grid); each cell's colour depends
//              on its own mean and its place alone
//   Diffusion  each cell's colour error is spread onto the cells after it
//              (Floyd-Steinberg): truest from afar, specks up close
enum class ColourMixing { None, Ordered, Diffusion };

// What one conversion run takes from the window (or the command line).
// Text fields are bytes in the 8-bit code page, never re-encoded here.
struct ConversionSettings {
  std::int32_t CellWidth = 8;
  std::int32_t CellHeight = 12;
  i2v::SamplingMode SamplingMode = i2v::SamplingMode::Selection;
  // Perceptual only: how colours between palette colours are shown.
  ColourMixing Mixing = ColourMixing::Ordered;
  bool MatchGlyph = false;
  std::int32_t GlyphOffset = 32;
  std::string LineTemplate;
  std::string LineBreakText;
  std::vector<std::string> LocationTemplate;
};

}  // namespace i2v
