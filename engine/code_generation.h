// One conversion run: source raster and settings in, generated lines and painted preview out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/cell_sampler.h"
#include "engine/line_list.h"
#include "engine/perceptual.h"
#include "engine/preview.h"
#include "engine/raster.h"
#include "engine/types.h"

namespace i2v {

// Called after each finished row of cells with the rows done and the rows in all.
using RowProgress = std::function<void(std::int32_t rowsDone, std::int32_t rows)>;

// Takes the generated lines a band of rows at a time, in order, as they are
// made: the band's lines back to back, each followed by CR LF. A run that
// hands its lines on holds no more than a band of them.
using LineBands = std::function<void(std::string_view linesWithBreaks)>;

// Resizes `preview` to the source's size first, then walks the whole cells
// row by row: colour, snap, paint, format; a LineBreakText line after each row.
// With `bands`, the lines go there as they are made and the list returned
// is empty. Throws ConversionError ("Division by zero"), LineFormatError,
// OutOfMemoryError, and what `bands` throws.
LineList BuildCodeLines(const Raster& source, const ConversionSettings& settings, Preview& preview,
                        const RowProgress& progress = {}, const LineBands& bands = {});

// The most bytes the generated lines of a run over a width x height source
// can take, CR LF included: every cell at the longest line any palette code
// gives. Codes whose line fails to format count for nothing (the run stops
// there), and a grid of no cells for its row-end lines alone.
std::uint64_t GeneratedBytesAtMost(std::int32_t width, std::int32_t height,
                                   const ConversionSettings& settings);

// The same run for a source that arrives a band of rows at a time (a picture
// decoded row by row and never held whole): the cell colours are found as
// the bands come; Finish then paints and formats exactly as BuildCodeLines
// does with the whole source. For grids whose cell sizes are not zero
// (Takes): with a zero size BuildCodeLines fails on the settings alone, and
// that error must not come before the picture's own.
class StreamedCodeLines final : public RowBands {
 public:
  static bool Takes(const ConversionSettings& settings) {
    return settings.CellWidth != 0 && settings.CellHeight != 0;
  }

  // `settings` must outlive this object. Throws std::invalid_argument for
  // settings it does not take.
  explicit StreamedCodeLines(const ConversionSettings& settings);

  // Throws OutOfMemoryError when the colours of the cells cannot be held.
  std::int32_t Begin(std::int32_t width, std::int32_t height) override;
  void Take(std::int32_t top, std::int32_t count, const Raster& rows) override;

  // Once every band has come: the preview resized and painted, and the
  // lines (with `bands`, handed there as BuildCodeLines hands them).
  // Throws LineFormatError, OutOfMemoryError, and what `bands` throws.
  LineList Finish(Preview& preview, const RowProgress& progress = {}, const LineBands& bands = {});

 private:
  const ConversionSettings& settings_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t rows_ = 0;         // whole rows of cells
  std::int32_t cellsPerRow_ = 0;  // whole cells across, when there are rows
  // The palette index of each cell, rows_ x cellsPerRow_, row by row: a
  // byte a cell, found as the rows come.
  std::vector<std::uint8_t> indices_;
  std::vector<PackedColor> rowColors_;  // one row of cell colours
  CellSampler sampler_;
  // The perceptual mode's palette choice, made as each row of cells comes.
  std::optional<PerceptualQuantizer> quantizer_;
  std::int32_t nextRow_ = 0;
};

}  // namespace i2v
