#include "engine/code_generation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/cell_sampler.h"
#include "engine/errors.h"
#include "engine/line_template.h"
#include "engine/memory.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "engine/perceptual.h"

namespace i2v {
namespace {

// Longest line kept for reuse; longer ones (huge widths) are formatted
// straight into the list each time rather than held twice.
constexpr std::uint64_t kLongestReusedLine = 4096;

// Cell colours found before their lines are formatted, at most.
constexpr std::int64_t kBandCells = std::int64_t{1} << 16;
// From this many source pixels on, a second thread finds half of each
// band's colours.
constexpr std::int64_t kTwoThreadsFromPixels = std::int64_t{1} << 19;

// A cell's line depends on nothing but its code (the glyph follows from the
// code), and a run meets at most fifteen codes: each distinct line is
// formatted once, when its code first occurs, and copied after that. Errors
// come at that first occurrence, exactly where formatting every cell would
// raise them.
class CellLines {
 public:
  explicit CellLines(const ConversionSettings& settings)
      : template_(settings.LineTemplate),
        matchGlyph_(settings.MatchGlyph),
        glyphOffset_(static_cast<std::uint32_t>(settings.GlyphOffset)) {}

  void Append(ColorCode code, LineList& lines) {
    const auto index = static_cast<std::uint32_t>(code) / 16;
    Cached& cached = cache_[index];
    if (cached.line) {
      lines.Append(*cached.line);
      return;
    }
    // The glyph is the low byte of GlyphOffset + palette index, taken
    // without signed overflow for any offset.
    const LineArguments arguments{code, matchGlyph_,
                                  static_cast<unsigned char>((glyphOffset_ + index) & 0xFF)};
    const std::uint64_t length = template_.Measure(arguments);
    char* out = lines.AppendUninitialized(length);
    template_.Write(out);
    if (length <= kLongestReusedLine) cached.line.emplace(out, length);
  }

 private:
  struct Cached {
    std::optional<std::string> line;
  };

  CompiledLineTemplate template_;
  bool matchGlyph_;
  std::uint32_t glyphOffset_;
  std::array<Cached, 16> cache_;
};

// The grid a run lays over a width x height source, by BuildCodeLines' rules.
struct Grid {
  std::int32_t rows = 0;     // whole rows of cells; none when not positive
  std::int32_t columns = 0;  // whole cells across, negative for a negative cell width
  std::int32_t cellsPerRow = 0;
};

// The grid, the cell sizes checked in BuildCodeLines' order.
Grid MeasureGrid(std::int32_t width, std::int32_t height, const ConversionSettings& settings) {
  Grid grid;
  if (settings.CellHeight == 0) throw ConversionError(messages::kDivisionByZero);
  // Integer quotients as they fall: a negative cell height gives no rows, a
  // negative cell width rows of no cells (each still ends with its
  // LineBreakText line). Either way no pixel is read and none painted.
  grid.rows = height / settings.CellHeight;
  if (grid.rows <= 0) return grid;
  if (settings.CellWidth == 0) throw ConversionError(messages::kDivisionByZero);
  grid.columns = width / settings.CellWidth;
  grid.cellsPerRow = grid.columns > 0 ? grid.columns : 0;
  return grid;
}

// Resizes the preview, measures the grid and lays it on the preview when
// there are rows of cells.
Grid LayGrid(std::int32_t width, std::int32_t height, const ConversionSettings& settings,
             Preview& preview) {
  preview.Resize(width, height);
  const Grid grid = MeasureGrid(width, height, settings);
  if (grid.rows > 0) {
    preview.SetCellGrid(settings.CellWidth, settings.CellHeight, grid.columns, grid.rows);
  }
  return grid;
}

// The perceptual mode chooses every cell's palette colour before any is
// painted, as soon as its row's colours are found (with diffusion a cell's
// choice depends on the cells before it); the colours then hold
// FullTextPalette indices. With diffusion the rows must come to one
// quantizer in order from the top, each exactly once; without, any row to
// any quantizer.
std::optional<PerceptualQuantizer> QuantizerFor(const ConversionSettings& settings,
                                                std::int32_t cellsPerRow) {
  if (settings.SamplingMode != SamplingMode::Perceptual) return std::nullopt;
  return PerceptualQuantizer(cellsPerRow, settings.Mixing);
}

bool Diffuses(const ConversionSettings& settings) {
  return settings.SamplingMode == SamplingMode::Perceptual &&
         settings.Mixing == ColourMixing::Diffusion;
}

// The palette row of a palette index kept in a byte.
SnappedColor IndexedPaletteEntry(std::uint8_t index) { return PerceptualPaletteEntry(index); }

// Paints and formats the cells of rows [from, to) from their colours (row
// `from` first), each row followed by its LineBreakText line; `snap` gives
// a colour's palette row.
template <typename Cell, SnappedColor (*snap)(Cell)>
void PaintAndFormatWith(const Cell* colors, std::int32_t from, std::int32_t to, const Grid& grid,
                        const ConversionSettings& settings, CellLines& cellLines, Preview& preview,
                        LineList& lines, const RowProgress& progress) {
  const std::int32_t cellsPerRow = grid.cellsPerRow;
  const bool paints = preview.KeepsCells();
  for (std::int32_t row = from; row < to; ++row) {
    const Cell* rowColors = colors + static_cast<std::size_t>(row - from) * cellsPerRow;
    for (std::int32_t column = 0; column < cellsPerRow; ++column) {
      const SnappedColor snapped = snap(rowColors[column]);
      if (paints) preview.PaintCell(column, row, snapped.color);
      cellLines.Append(snapped.code, lines);
    }
    lines.Append(settings.LineBreakText);
    if (progress) progress(row + 1, grid.rows);
  }
}

// The colours are the cells' own colours, snapped here, or in the
// perceptual mode the palette indices already chosen.
void PaintAndFormat(const PackedColor* colors, std::int32_t from, std::int32_t to, const Grid& grid,
                    const ConversionSettings& settings, CellLines& cellLines, Preview& preview,
                    LineList& lines, const RowProgress& progress) {
  if (settings.SamplingMode == SamplingMode::Perceptual) {
    PaintAndFormatWith<PackedColor, PerceptualPaletteEntry>(colors, from, to, grid, settings,
                                                            cellLines, preview, lines, progress);
  } else {
    PaintAndFormatWith<PackedColor, SnapCellColor>(colors, from, to, grid, settings, cellLines,
                                                   preview, lines, progress);
  }
}

// Rows of cells in a band: about kBandCells cells, at least a row.
std::int32_t BandRows(std::int32_t rows, std::int32_t cellsPerRow) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(
      rows, std::max<std::int64_t>(1, kBandCells / std::max(1, cellsPerRow))));
}

// A band's lines to `bands`, when the run hands them on, and the list
// emptied for the next band.
void HandOn(const LineBands& bands, LineList& lines) {
  if (!bands) return;
  bands(lines.TextWithBreaks());
  lines.Clear();
}

}  // namespace

LineList BuildCodeLines(const Raster& source, const ConversionSettings& settings, Preview& preview,
                        const RowProgress& progress, const LineBands& bands) {
  const std::int32_t width = source.Width();
  const std::int32_t height = source.Height();
  const std::int32_t cellWidth = settings.CellWidth;
  const std::int32_t cellHeight = settings.CellHeight;
  LineList lines;
  const Grid grid = LayGrid(width, height, settings, preview);
  const std::int32_t rows = grid.rows;
  if (rows <= 0) return lines;
  const std::int32_t cellsPerRow = grid.cellsPerRow;

  CellLines cellLines(settings);
  // The colours of the cells depend on the source alone, so they are found
  // a band of rows at a time, on two threads for a large picture; painting
  // and formatting then go cell by cell, and a formatting error still stops
  // the run with exactly the cells up to the failing one painted.
  const std::int32_t bandRows = BandRows(rows, cellsPerRow);
  const bool twoThreads = std::int64_t{width} * height >= kTwoThreadsFromPixels;
  std::vector<PackedColor> colors(static_cast<std::size_t>(bandRows) *
                                  static_cast<std::size_t>(cellsPerRow));
  CellSampler samplers[2];
  // Without diffusion each thread chooses the colours of the rows it
  // reduced; with it, the first thread's quantizer takes the band's rows in
  // order once both are done.
  const bool diffuses = Diffuses(settings);
  // clang-format off
  std::optional<PerceptualQuantizer> quantizers[2] = {
      QuantizerFor(settings, cellsPerRow),
      diffuses ? std::nullopt : QuantizerFor(settings, cellsPerRow)};
  lines.ExpectLines(static_cast<std::size_t>(bands ? bandRows : rows) *
                    (static_cast<std::size_t>(cellsPerRow) + 1));
  for (std::int32_t band = 0; band < rows; band += bandRows) {
    const std::int32_t bandEnd = std::min(rows, band + bandRows);
    const auto reduce = [&](int part, std::int32_t from, std::int32_t to) {
      for (std::int32_t row = from; row < to; ++row) {
        PackedColor* rowColors = colors.data() + static_cast<std::size_t>(row - band) * cellsPerRow;
        samplers[part].ReduceRow(source, row * cellHeight, cellWidth, cellHeight, cellsPerRow,
                                 settings.SamplingMode, rowColors);
        if (quantizers[part] && !diffuses) quantizers[part]->QuantizeRow(row, rowColors);
      }
    };
    const std::int32_t half = twoThreads ? band + (bandEnd - band) / 2 : bandEnd;
    std::thread helper;
    if (half < bandEnd) {
      try {
        helper = std::thread(reduce, 1, half, bandEnd);
      } catch (const std::system_error&) {
        // No second thread to be had: this one does the whole band.
      }
    }
    struct Join {
      std::thread& thread;
      ~Join() {
        if (thread.joinable()) thread.join();
      }
    } join{helper};
    reduce(0, band, helper.joinable() ? half : bandEnd);
    if (helper.joinable()) helper.join();
    if (diffuses) {
      for (std::int32_t row = band; row < bandEnd; ++row) {
        quantizers[0]->QuantizeRow(row, colors.data() + static_cast<std::size_t>(row - band) * cellsPerRow);
      }
    }
    PaintAndFormat(colors.data(), band, bandEnd, grid, settings, cellLines, preview, lines,
                   progress);
    HandOn(bands, lines);
  }
  // clang-format on
  return lines;
}

std::uint64_t GeneratedBytesAtMost(std::int32_t width, std::int32_t height,
                                   const ConversionSettings& settings) {
  if (settings.CellWidth == 0 || settings.CellHeight == 0) return 0;
  const Grid grid = MeasureGrid(width, height, settings);
  if (grid.rows <= 0) return 0;
  std::uint64_t longest = 0;
  CompiledLineTemplate lineTemplate(settings.LineTemplate);
  for (std::uint32_t index = 0; index < 16; ++index) {
    const LineArguments arguments{
        static_cast<ColorCode>(index * 16), settings.MatchGlyph,
        static_cast<unsigned char>((static_cast<std::uint32_t>(settings.GlyphOffset) + index) &
                                   0xFF)};
    try {
      longest = std::max(longest, lineTemplate.Measure(arguments));
    } catch (const LineFormatError&) {
      // The run stops at this code's first cell.
    }
  }
  const std::uint64_t rows = static_cast<std::uint64_t>(grid.rows);
  const std::uint64_t cells = rows * static_cast<std::uint64_t>(grid.cellsPerRow);
  // Saturates instead of wrapping: a line of billions of bytes times
  // millions of cells is more than any memory anyway.
  const auto saturating = [](std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
  };
  const std::uint64_t cellBytes = saturating(cells, longest + 2);
  const std::uint64_t breakBytes = rows * (settings.LineBreakText.size() + 2);
  return cellBytes > UINT64_MAX - breakBytes ? UINT64_MAX : cellBytes + breakBytes;
}

StreamedCodeLines::StreamedCodeLines(const ConversionSettings& settings) : settings_(settings) {
  if (!Takes(settings)) throw std::invalid_argument("a cell size of zero is not streamed");
}

std::int32_t StreamedCodeLines::Begin(std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
  const Grid grid = MeasureGrid(width, height, settings_);
  rows_ = std::max(grid.rows, 0);
  cellsPerRow_ = grid.cellsPerRow;
  const std::uint64_t cells = std::uint64_t(rows_) * std::uint64_t(cellsPerRow_);
  CheckAllocation(cells);
  indices_.assign(cells, 0);
  rowColors_.assign(static_cast<std::size_t>(cellsPerRow_), 0);
  quantizer_ = QuantizerFor(settings_, cellsPerRow_);
  nextRow_ = 0;
  // No cell, no pixel read: the reader need hold no more than a row.
  return cells > 0 ? settings_.CellHeight : 1;
}

void StreamedCodeLines::Take(std::int32_t top, std::int32_t count, const Raster& rows) {
  if (cellsPerRow_ == 0) return;
  const std::int32_t cellHeight = settings_.CellHeight;
  // The rows of cells wholly inside the band.
  for (auto row = static_cast<std::int32_t>((std::int64_t{top} + cellHeight - 1) / cellHeight);
       row < rows_ && (std::int64_t{row} + 1) * cellHeight <= std::int64_t{top} + count; ++row) {
    PackedColor* rowColors = rowColors_.data();
    sampler_.ReduceRow(rows, row * cellHeight - top, settings_.CellWidth, cellHeight, cellsPerRow_,
                       settings_.SamplingMode, rowColors);
    std::uint8_t* rowIndices = indices_.data() + static_cast<std::size_t>(row) * cellsPerRow_;
    if (quantizer_) {
      // A reader that starts over hands the rows again from the top: the
      // error diffused so far belongs to the rows it gave up on.
      if (row != nextRow_) quantizer_ = QuantizerFor(settings_, cellsPerRow_);
      quantizer_->QuantizeRow(row, rowColors);
      nextRow_ = row + 1;
      for (std::int32_t column = 0; column < cellsPerRow_; ++column) {
        rowIndices[column] = static_cast<std::uint8_t>(rowColors[column] & 15);
      }
    } else {
      // The code is the palette index times 16.
      for (std::int32_t column = 0; column < cellsPerRow_; ++column) {
        rowIndices[column] = static_cast<std::uint8_t>(SnapCellColor(rowColors[column]).code / 16);
      }
    }
  }
}

LineList StreamedCodeLines::Finish(Preview& preview, const RowProgress& progress,
                                   const LineBands& bands) {
  LineList lines;
  const Grid grid = LayGrid(width_, height_, settings_, preview);
  if (grid.rows <= 0) return lines;
  CellLines cellLines(settings_);
  // Handed on, the lines go a band at a time; kept, all in one list.
  const std::int32_t bandRows = bands ? BandRows(grid.rows, grid.cellsPerRow) : grid.rows;
  lines.ExpectLines(static_cast<std::size_t>(bandRows) *
                    (static_cast<std::size_t>(grid.cellsPerRow) + 1));
  for (std::int32_t band = 0; band < grid.rows; band += bandRows) {
    const std::int32_t bandEnd = std::min(grid.rows, band + bandRows);
    PaintAndFormatWith<std::uint8_t, IndexedPaletteEntry>(
        indices_.data() + static_cast<std::size_t>(band) * grid.cellsPerRow, band, bandEnd, grid,
        settings_, cellLines, preview, lines, progress);
    HandOn(bands, lines);
  }
  return lines;
}

}  // namespace i2v
