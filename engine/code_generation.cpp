#include "engine/code_generation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/cell_sampler.h"
#include "engine/errors.h"
#include "engine/line_template.h"
#include "engine/messages.h"
#include "engine/palette.h"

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

}  // namespace

LineList BuildCodeLines(const Raster& source, const ConversionSettings& settings, Preview& preview,
                        const RowProgress& progress) {
  const std::int32_t width = source.Width();
  const std::int32_t height = source.Height();
  const std::int32_t cellWidth = settings.CellWidth;
  const std::int32_t cellHeight = settings.CellHeight;
  preview.Resize(width, height);

  LineList lines;
  if (cellHeight == 0) throw ConversionError(messages::kDivisionByZero);
  // Integer quotients as they fall: a negative cell height gives no rows, a
  // negative cell width rows of no cells (each still ends with its
  // LineBreakText line). Either way no pixel is read and none painted.
  const std::int32_t rows = height / cellHeight;
  if (rows <= 0) return lines;
  if (cellWidth == 0) throw ConversionError(messages::kDivisionByZero);
  const std::int32_t columns = width / cellWidth;
  const std::int32_t cellsPerRow = columns > 0 ? columns : 0;
  preview.SetCellGrid(cellWidth, cellHeight, columns, rows);

  CellLines cellLines(settings);
  // The colours of the cells depend on the source alone, so they are found
  // a band of rows at a time, on two threads for a large picture; painting
  // and formatting then go cell by cell, and a formatting error still stops
  // the run with exactly the cells up to the failing one painted.
  const std::int32_t bandRows = static_cast<std::int32_t>(
      std::min<std::int64_t>(rows, std::max<std::int64_t>(1, kBandCells / std::max(1, cellsPerRow))));
  const bool twoThreads = std::int64_t{width} * height >= kTwoThreadsFromPixels;
  std::vector<PackedColor> colors(static_cast<std::size_t>(bandRows) *
                                  static_cast<std::size_t>(cellsPerRow));
  CellSampler samplers[2];
  lines.ExpectLines(static_cast<std::size_t>(rows) * (static_cast<std::size_t>(cellsPerRow) + 1));
  for (std::int32_t band = 0; band < rows; band += bandRows) {
    const std::int32_t bandEnd = std::min(rows, band + bandRows);
    const auto reduce = [&](CellSampler& sampler, std::int32_t from, std::int32_t to) {
      for (std::int32_t row = from; row < to; ++row) {
        sampler.ReduceRow(source, row * cellHeight, cellWidth, cellHeight, cellsPerRow,
                          settings.SamplingMode,
                          colors.data() + static_cast<std::size_t>(row - band) * cellsPerRow);
      }
    };
    const std::int32_t half = twoThreads ? band + (bandEnd - band) / 2 : bandEnd;
    std::thread helper;
    if (half < bandEnd) {
      try {
        helper = std::thread(reduce, std::ref(samplers[1]), half, bandEnd);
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
    reduce(samplers[0], band, helper.joinable() ? half : bandEnd);
    if (helper.joinable()) helper.join();

    for (std::int32_t row = band; row < bandEnd; ++row) {
      const PackedColor* rowColors = colors.data() + static_cast<std::size_t>(row - band) * cellsPerRow;
      for (std::int32_t column = 0; column < cellsPerRow; ++column) {
        const SnappedColor snapped = SnapCellColor(rowColors[column]);
        preview.PaintCell(column, row, snapped.color);
        cellLines.Append(snapped.code, lines);
      }
      lines.Append(settings.LineBreakText);
      if (progress) progress(row + 1, rows);
    }
  }
  return lines;
}

}  // namespace i2v
