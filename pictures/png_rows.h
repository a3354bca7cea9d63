// A PNG's filtered rows to pixels: the row filters (Average rows four at a
// time with SSE2), the converters from samples to packed colours, and the
// seven passes of Adam7. Internal to the PNG reader.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/raster.h"
#include "pictures/png_chunks.h"

namespace i2v {
class FilteredRows;
}  // namespace i2v

namespace i2v::png {

// The pixels of one pass from (x0, y0) on, every dx-th pixel of every dy-th
// row: the whole image in one pass, or the seven passes of Adam7.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};

struct RowGeometry {
  std::vector<Pass> passes;
  int bitsPerPixel = 0;
  std::uint64_t filteredBytes = 0;  // filter bytes included, all passes
  std::size_t longestRow = 0;       // filter byte included

  std::size_t RowBytes(std::uint32_t pixels) const {
    return (static_cast<std::size_t>(pixels) * bitsPerPixel + 7) / 8;
  }
};

// Where decoded rows go: one whole raster, or a band of rows handed on to a
// RowBands each time it fills. Rows come in order from the top, except in
// interlaced pictures, which only a whole raster takes.
class RowTarget {
 public:
  // A whole raster of width x height.
  RowTarget(std::int32_t width, std::int32_t height) : whole_(width, height), height_(height) {}
  // Bands of bandHeight rows (at most the picture's) for `bands`.
  RowTarget(RowBands& bands, std::int32_t width, std::int32_t height, std::int32_t bandHeight)
      : bands_(&bands),
        bandHeight_(std::max(1, std::min(bandHeight, height))),
        height_(height),
        band_(width, bandHeight_) {}

  bool Whole() const { return bands_ == nullptr; }
  Raster& WholeRaster() { return whole_; }

  PackedColor* Row(std::int32_t y) { return Whole() ? whole_.Row(y) : band_.Row(y % bandHeight_); }
  // Row y is complete: a full band, or the last row, goes to the bands.
  void RowDone(std::int32_t y) {
    if (Whole() || ((y + 1) % bandHeight_ != 0 && y + 1 != height_)) return;
    const std::int32_t top = y - y % bandHeight_;
    bands_->Take(top, y + 1 - top, band_);
  }

 private:
  Raster whole_;
  RowBands* bands_ = nullptr;
  std::int32_t bandHeight_ = 1;
  std::int32_t height_ = 0;
  Raster band_;
};

struct PixelFormat {
  int colourType = 0;
  int depth = 0;
  // Grey levels (colour key applied) for depths up to 8, or the palette with
  // its alpha applied and kOutsidePalette past its last entry.
  std::array<PackedColor, 256> table{};
  bool hasKey = false;
  std::array<unsigned, 3> key{};  // grey, or red, green, blue; full bit depth
};

// One unfiltered row of samples to packed colours. Returns false when a
// pixel names a palette entry that does not exist.
using ConvertRow = bool (*)(const PixelFormat&, const unsigned char*, std::int32_t, PackedColor*);

// Unfilters one row of n bytes by its filter type (0 to 4) against the
// unfiltered row above.
using UnfilterRow = void (*)(int, const unsigned char*, const unsigned char*, unsigned char*,
                             std::size_t);

// Unfilters four consecutive Average rows at once (png_rows.cpp says how).
constexpr std::size_t kWaveRows = 4;
using UnfilterAverage = void (*)(const unsigned char* const[kWaveRows], const unsigned char*,
                                 unsigned char* const[kWaveRows], std::size_t);

// Everything that turns one picture's filtered rows into pixels, chosen
// once from its header, palette and transparency.
class RowDecoder {
 public:
  explicit RowDecoder(const FileLayout& layout);

  const RowGeometry& Geometry() const { return geometry_; }

  // Every row, pass by pass, taken from `rows` and converted into `target`.
  // Throws PngError (kBadRowFilter, kPaletteIndexOutOfRange), what `rows`
  // throws and what the target's bands throw.
  void DecodePasses(FilteredRows& rows, RowTarget& target) const;

 private:
  friend class BlockDecoder;

  Header header_;
  RowGeometry geometry_;
  PixelFormat format_;
  ConvertRow convert_ = nullptr;
  UnfilterRow unfilter_ = nullptr;
  UnfilterAverage unfilterAverage_ = nullptr;  // four rows at once, where the pixel size allows
};

// The rows of a picture without interlacing, handed over in blocks of whole
// rows in order from the top: keeps the row above from one block to the
// next. One per thread that converts.
class BlockDecoder {
 public:
  explicit BlockDecoder(const RowDecoder& decoder);

  // Unfilters rows [first, first + count), stored filtered one after the
  // other from `filtered`, and converts them into `target`. Returns false at
  // a bad filter type or palette index, and throws what the target's bands
  // throw; either way the picture's decode on this road is over.
  bool Decode(const unsigned char* filtered, std::size_t first, std::size_t count,
              RowTarget& target);

 private:
  const RowDecoder& decoder_;
  std::size_t stride_;  // from one row buffer to the next
  std::vector<unsigned char> rowStore_;
  std::size_t above_ = 0;  // the buffer of the row above
};

}  // namespace i2v::png
