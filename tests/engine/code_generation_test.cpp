#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/code_generation.h"
#include "engine/errors.h"
#include "engine/line_format.h"
#include "engine/memory.h"
#include "engine/palette.h"

namespace i2v {
namespace {

constexpr PackedColor Rgb(int r, int g, int b) { return r + g * 256 + b * 65536; }
constexpr PackedColor kWhite = Rgb(255, 255, 255);
const char kBreak[] = "pln \"\"";

// The colour of whole cell (column, row) in the test pictures: the palette
// colours in turn, so each snaps to itself.
PackedColor CellColour(std::int32_t column, std::int32_t row) {
  return TextPalette[(column + 3 * row) % TextPalette.size()].color;
}
ColorCode CellCode(std::int32_t column, std::int32_t row) {
  return TextPalette[(column + 3 * row) % TextPalette.size()].code;
}

// A picture whose whole cells (for the given grid) hold CellColour and whose
// right and bottom strips are a colour no cell has at that place.
Raster GridPicture(std::int32_t width, std::int32_t height, std::int32_t cellWidth,
                   std::int32_t cellHeight, std::int32_t columns, std::int32_t rows) {
  Raster raster(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const bool inCell = x / cellWidth < columns && y / cellHeight < rows;
      raster.SetPixel(x, y, inCell ? CellColour(x / cellWidth, y / cellHeight) : Rgb(90, 200, 30));
    }
  }
  return raster;
}

ConversionSettings Settings(std::int32_t cellWidth, std::int32_t cellHeight,
                            std::string lineTemplate = "%d") {
  ConversionSettings s;
  s.CellWidth = cellWidth;
  s.CellHeight = cellHeight;
  s.SamplingMode = SamplingMode::Summing;
  s.LineTemplate = std::move(lineTemplate);
  s.LineBreakText = kBreak;
  return s;
}

std::vector<std::string> Lines(const LineList& list) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

// A preview that an earlier run painted all over, so that a later run that
// paints nothing is told apart from one that left the old cells.
Preview PaintedPreview() {
  Raster white(24, 36);
  white.FillRect(0, 0, 24, 36, kWhite);
  Preview preview;
  BuildCodeLines(white, Settings(4, 4), preview);
  return preview;
}

// Compares every pixel of the preview with `expected` (x, y) -> colour,
// through both ways the preview is read.
void ExpectPreview(const Preview& preview, std::int32_t width, std::int32_t height,
                   const std::function<PackedColor(std::int32_t, std::int32_t)>& expected) {
  ASSERT_EQ(preview.Width(), width);
  ASSERT_EQ(preview.Height(), height);
  const Raster full = preview.ToRaster();
  int wrong = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const PackedColor want = expected(x, y);
      if (preview.Pixel(x, y) != want || full.Pixel(x, y) != want) {
        if (++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << preview.Pixel(x, y) << " / "
                        << full.Pixel(x, y) << ", expected " << want;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

std::function<PackedColor(std::int32_t, std::int32_t)> CellsPainted(std::int32_t cellWidth,
                                                                    std::int32_t cellHeight,
                                                                    std::int32_t columns,
                                                                    std::int32_t rows) {
  return [=](std::int32_t x, std::int32_t y) -> PackedColor {
    if (columns <= 0 || rows <= 0 || x / cellWidth >= columns || y / cellHeight >= rows) return 0;
    return CellColour(x / cellWidth, y / cellHeight);
  };
}

struct GridCase {
  const char* name;
  std::int32_t width, height, cellWidth, cellHeight;
  std::int32_t columns, rows;  // whole cells expected; rows 0 means an empty list
};

TEST(BuildCodeLines, GridAndStrips) {
  const GridCase cases[] = {
      {"20x30 in 8x12: strips left unpainted", 20, 30, 8, 12, 2, 2},
      {"16x24 in 8x12: every pixel painted", 16, 24, 8, 12, 2, 2},
      {"5x30: narrower than a cell, break lines only", 5, 30, 8, 12, 0, 2},
      {"20x10: lower than a cell, empty list", 20, 10, 8, 12, 0, 0},
      {"0x0 picture", 0, 0, 8, 1, 0, 0},
      {"CellWidth 0 on a picture lower than a cell", 20, 10, 0, 12, 0, 0},
      {"1x1 cells", 3, 2, 1, 1, 3, 2},
      {"one cell the size of the picture", 7, 5, 7, 5, 1, 1},
      {"tall narrow cells", 6, 9, 1, 9, 6, 1},
      {"negative CellWidth: rows of break lines only", 20, 30, -8, 12, 0, 2},
      {"CellWidth -1", 20, 30, -1, 12, 0, 2},
      {"CellWidth INT_MIN", 20, 30, INT_MIN, 12, 0, 2},
      {"CellWidth INT_MAX", 20, 30, INT_MAX, 12, 0, 2},
      {"negative CellHeight: no rows", 20, 30, 8, -12, 0, 0},
      {"CellHeight -1", 20, 30, 8, -1, 0, 0},
      {"CellHeight INT_MIN", 20, 30, 8, INT_MIN, 0, 0},
      {"both negative", 20, 30, -8, -12, 0, 0},
      {"both INT_MIN", 20, 30, INT_MIN, INT_MIN, 0, 0},
      {"negative CellHeight with CellWidth 0", 20, 30, 0, -12, 0, 0},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cells of a negative size have no pixels: fill the picture as if the
    // cells were positive so that a wrongly read cell would show its colour.
    const std::int32_t pictureCellWidth = c.cellWidth > 0 && c.cellWidth < 1000 ? c.cellWidth : 1;
    const std::int32_t pictureCellHeight =
        c.cellHeight > 0 && c.cellHeight < 1000 ? c.cellHeight : 1;
    const Raster source =
        GridPicture(c.width, c.height, pictureCellWidth, pictureCellHeight, c.columns, c.rows);
    Preview preview = PaintedPreview();
    const LineList list = BuildCodeLines(source, Settings(c.cellWidth, c.cellHeight), preview);

    std::vector<std::string> expected;
    for (std::int32_t row = 0; row < c.rows; ++row) {
      for (std::int32_t column = 0; column < c.columns; ++column) {
        expected.push_back(std::to_string(CellCode(column, row)));
      }
      expected.emplace_back(kBreak);
    }
    EXPECT_EQ(Lines(list), expected);
    ExpectPreview(preview, c.width, c.height,
                  CellsPainted(pictureCellWidth, pictureCellHeight, c.columns, c.rows));
  }
}

TEST(BuildCodeLines, DivisionByZero) {
  const GridCase cases[] = {
      {"CellHeight 0", 20, 30, 8, 0, 0, 0},
      {"CellHeight 0 on an empty picture", 0, 0, 8, 0, 0, 0},
      {"CellHeight 0 with a negative CellWidth", 20, 30, -8, 0, 0, 0},
      {"both 0", 20, 30, 0, 0, 0, 0},
      {"CellWidth 0 with two rows", 20, 30, 0, 12, 0, 0},
      {"CellWidth 0 on a picture one cell high", 5, 12, 0, 12, 0, 0},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    Raster source(c.width, c.height);
    source.FillRect(0, 0, c.width, c.height, kWhite);
    Preview preview = PaintedPreview();
    int progressCalls = 0;
    try {
      BuildCodeLines(source, Settings(c.cellWidth, c.cellHeight), preview,
                     [&](std::int32_t, std::int32_t) { ++progressCalls; });
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_EQ(progressCalls, 0);
    // Resized first, then stopped before any cell was painted.
    ExpectPreview(preview, c.width, c.height, [](std::int32_t, std::int32_t) { return 0; });
  }
}

TEST(BuildCodeLines, FormattingFailureLeavesCellsUpToItPainted) {
  struct Case {
    const char* name;
    std::string lineTemplate;
    std::int32_t paintedCells;  // in row-major order, the failing cell included
    std::string message;
  };
  // The picture's cells have codes 0, 16, 32, ... in turn (CellColour).
  const Case cases[] = {
      {"invalid directive fails at the first cell", "%s", 1,
       "Format '%s' invalid or incompatible with argument"},
      {"index taken from the code fails at the first code above 1", "%*:d", 2,
       "No argument for format '%*:d'"},
      {"width above 32 bits fails at the first cell", "x%4294967296d", 1,
       "Format '%4294967296d' invalid or incompatible with argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Raster source = GridPicture(24, 24, 8, 12, 3, 2);
    Preview preview = PaintedPreview();
    std::vector<std::pair<std::int32_t, std::int32_t>> progress;
    try {
      BuildCodeLines(
          source, Settings(8, 12, c.lineTemplate), preview,
          [&](std::int32_t done, std::int32_t rows) { progress.emplace_back(done, rows); });
      ADD_FAILURE() << "no error";
    } catch (const LineFormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(progress.empty()) << "no row was finished";
    ExpectPreview(preview, 24, 24, [&](std::int32_t x, std::int32_t y) -> PackedColor {
      const std::int32_t cell = (y / 12) * 3 + x / 8;
      return cell < c.paintedCells ? CellColour(x / 8, y / 12) : 0;
    });
  }
}

TEST(BuildCodeLines, LineTooLargeForMemoryIsRefused) {
  std::string lineTemplate;
  for (int i = 0; i < 64; ++i) lineTemplate += "%0:4294967295d";
  ASSERT_GT(64 * std::uint64_t{4294967295}, MemoryBudget());
  const Raster source = GridPicture(16, 12, 8, 12, 2, 1);
  Preview preview;
  EXPECT_THROW(BuildCodeLines(source, Settings(8, 12, lineTemplate), preview), OutOfMemoryError);
  ExpectPreview(preview, 16, 12, [](std::int32_t x, std::int32_t y) -> PackedColor {
    return x < 8 ? CellColour(0, y / 12) : 0;
  });
}

TEST(BuildCodeLines, CellLinesAndBreakLines) {
  struct Case {
    const char* name;
    PackedColor colour;
    std::int32_t cellWidth, cellHeight;
    SamplingMode mode;
    std::string lineTemplate;
    std::string breakText;
    std::vector<std::string> lines;  // of a picture of exactly two cells side by side
  };
  const std::string red = "txtcolor=192; p(char(160));";
  // clang-format off
  const Case cases[] = {
      {"default template, red cell", Rgb(255, 0, 0), 8, 12, SamplingMode::Selection,
       "txtcolor=%d; p(char(160));", kBreak, {red, red, kBreak}},
      {"default template, black cell", 0, 8, 12, SamplingMode::Summing, "txtcolor=%d; p(char(160));",
       kBreak, {"txtcolor=0; p(char(160));", "txtcolor=0; p(char(160));", kBreak}},
      {"break text is not formatted", Rgb(0, 0, 255), 2, 2, SamplingMode::Summing, "%d", "pln %d%",
       {"144", "144", "pln %d%"}},
      {"empty break text is an empty line", Rgb(0, 0, 255), 2, 2, SamplingMode::Summing, "%d", "",
       {"144", "144", ""}},
      {"12x11 white cells sum beyond 32 bits", kWhite, 12, 11, SamplingMode::Summing, "%d", kBreak,
       {"240", "240", kBreak}},
      {"light gray snaps to white", Rgb(192, 192, 192), 3, 3, SamplingMode::Selection, "%d", kBreak,
       {"240", "240", kBreak}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster source(2 * c.cellWidth, c.cellHeight);
    source.FillRect(0, 0, source.Width(), source.Height(), c.colour);
    ConversionSettings settings = Settings(c.cellWidth, c.cellHeight, c.lineTemplate);
    settings.SamplingMode = c.mode;
    settings.LineBreakText = c.breakText;
    Preview preview;
    EXPECT_EQ(Lines(BuildCodeLines(source, settings, preview)), c.lines);
  }
}

TEST(BuildCodeLines, GlyphFollowsCodeAndOffset) {
  struct Case {
    const char* name;
    std::int32_t offset;
    PackedColor colour;
    unsigned glyph;
  };
  const Case cases[] = {
      {"offset 32, red", 32, Rgb(255, 0, 0), 44},
      {"offset 32, white", 32, kWhite, 47},
      {"offset 32, black", 32, 0, 32},
      {"offset 65, green is K", 65, Rgb(0, 255, 0), 'K'},
      {"offset 240, white", 240, kWhite, 255},
      {"offset 250, white wraps", 250, kWhite, 9},
      {"offset 256, dark blue", 256, Rgb(0, 0, 128), 1},
      {"offset -1, black", -1, 0, 255},
      {"offset -1, white", -1, kWhite, 14},
      {"offset -300, dark gray", -300, Rgb(128, 128, 128), 220},
      {"offset INT_MIN, white", INT_MIN, kWhite, 15},
      {"offset INT_MAX, black", INT_MAX, 0, 255},
      {"offset INT_MAX, dark blue", INT_MAX, Rgb(0, 0, 128), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster source(1, 1);
    source.SetPixel(0, 0, c.colour);
    ConversionSettings settings = Settings(1, 1, "%1:s");
    settings.MatchGlyph = true;
    settings.GlyphOffset = c.offset;
    Preview preview;
    const LineList list = BuildCodeLines(source, settings, preview);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], std::string(1, static_cast<char>(c.glyph)));
  }
}

TEST(BuildCodeLines, GlyphArgumentOnlyWithMatchGlyph) {
  Raster source(1, 1);
  source.SetPixel(0, 0, Rgb(0, 255, 0));
  Preview preview;
  ConversionSettings settings = Settings(1, 1, "txtcolor=%d; p(char(160));");
  settings.MatchGlyph = true;
  EXPECT_EQ(BuildCodeLines(source, settings, preview)[0], "txtcolor=160; p(char(160));");
  settings.LineTemplate = "%d%s";
  EXPECT_EQ(BuildCodeLines(source, settings, preview)[0], "160*")
      << "offset 32 + palette index 10 is 42, '*'";
  settings.MatchGlyph = false;
  try {
    BuildCodeLines(source, settings, preview);
    ADD_FAILURE() << "no error";
  } catch (const LineFormatError& e) {
    EXPECT_STREQ(e.what(), "No argument for format '%s'");
  }
}

TEST(BuildCodeLines, ProgressAfterEachRow) {
  const Raster source = GridPicture(10, 40, 3, 12, 3, 3);
  Preview preview;
  std::vector<std::pair<std::int32_t, std::int32_t>> calls;
  const LineList list =
      BuildCodeLines(source, Settings(3, 12), preview,
                     [&](std::int32_t done, std::int32_t rows) { calls.emplace_back(done, rows); });
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(list.size(), 12u);
}

// On a noisy picture, for several grids and both modes: the list has
// Rows x (Columns + 1) lines; every cell line is FormatLine of the cell's own
// code and glyph, with a code among the fifteen; every preview pixel is the
// palette colour of its cell, or black outside the cells.
TEST(BuildCodeLines, EveryCellAgreesWithItsParts) {
  const std::set<ColorCode> fifteen = {0,   16,  32,  48,  64,  80,  96, 128,
                                       144, 160, 176, 192, 208, 224, 240};
  std::mt19937 random(7);
  const std::int32_t width = 53, height = 41;
  Raster source(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const int r = std::clamp(x * 5 + static_cast<int>(random() % 60) - 30, 0, 255);
      const int g = std::clamp(y * 6 + static_cast<int>(random() % 60) - 30, 0, 255);
      const int b = std::clamp(255 - x * 4 + static_cast<int>(random() % 60) - 30, 0, 255);
      // Runs of repeated values so that Selection has real winners.
      source.SetPixel(x, y, random() % 3 == 0 ? Rgb(r & 0xC0, g & 0xC0, b & 0xC0) : Rgb(r, g, b));
    }
  }
  const std::pair<std::int32_t, std::int32_t> grids[] = {{1, 1}, {3, 4},   {8, 12},
                                                         {7, 5}, {53, 41}, {2, 41}};
  for (const auto& grid : grids) {
    // Plain locals: the preview check's lambda captures them, and clang before 16 cannot
    // capture a structured binding.
    const std::int32_t cellWidth = grid.first, cellHeight = grid.second;
    for (SamplingMode mode : {SamplingMode::Summing, SamplingMode::Selection}) {
      SCOPED_TRACE(testing::Message()
                   << cellWidth << "x" << cellHeight
                   << (mode == SamplingMode::Summing ? " summing" : " selection"));
      ConversionSettings settings = Settings(cellWidth, cellHeight, "c=%d g=%1:s|%0:x");
      settings.SamplingMode = mode;
      settings.MatchGlyph = true;
      settings.GlyphOffset = 200;
      Preview preview;
      const LineList list = BuildCodeLines(source, settings, preview);
      const std::int32_t columns = width / cellWidth, rows = height / cellHeight;
      ASSERT_EQ(list.size(), static_cast<std::size_t>(rows) * (columns + 1));
      std::vector<PackedColor> cellColours;
      std::size_t line = 0;
      for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t column = 0; column < columns; ++column, ++line) {
          const SnappedColor snapped = SnapCellColor(
              CellColor(source, column * cellWidth, row * cellHeight, cellWidth, cellHeight, mode));
          EXPECT_TRUE(fifteen.count(snapped.code)) << snapped.code;
          const auto glyph = static_cast<unsigned char>((200 + snapped.code / 16) % 256);
          EXPECT_EQ(list[line], FormatLine(settings.LineTemplate, snapped.code, glyph));
          cellColours.push_back(snapped.color);
        }
        EXPECT_EQ(list[line++], kBreak);
      }
      ExpectPreview(preview, width, height, [&](std::int32_t x, std::int32_t y) -> PackedColor {
        if (x / cellWidth >= columns || y / cellHeight >= rows) return 0;
        return cellColours[(y / cellHeight) * columns + x / cellWidth];
      });
      // A run keeps nothing: the same run again gives the same text.
      Preview again;
      EXPECT_EQ(BuildCodeLines(source, settings, again).TextWithBreaks(), list.TextWithBreaks());
    }
  }
}

// A picture large enough for the colours to be found a band at a time on
// two threads: every cell, in bands of every size the grids give, is the one
// its own pixels give; and a formatting error in a late band still stops the
// run with exactly the cells before it painted.
TEST(BuildCodeLines, LargePictureInBandsOnTwoThreads) {
  std::mt19937 random(11);
  const std::int32_t width = 1031, height = 613;  // above half a million pixels
  Raster source(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      source.SetPixel(x, y, TextPalette[(x / 5 + y / 3 + random() % 2) % TextPalette.size()].color);
    }
  }
  // 1 x 1: 63 rows of cells to a band, 10 bands; 8 x 12: one band of 51 rows.
  const std::pair<std::int32_t, std::int32_t> grids[] = {{1, 1}, {8, 12}, {3, 2}};
  for (auto [cellWidth, cellHeight] : grids) {
    for (SamplingMode mode : {SamplingMode::Summing, SamplingMode::Selection}) {
      SCOPED_TRACE(testing::Message()
                   << cellWidth << "x" << cellHeight
                   << (mode == SamplingMode::Summing ? " summing" : " selection"));
      ConversionSettings settings = Settings(cellWidth, cellHeight);
      settings.SamplingMode = mode;
      Preview preview;
      const LineList list = BuildCodeLines(source, settings, preview);
      const std::int32_t columns = width / cellWidth, rows = height / cellHeight;
      ASSERT_EQ(list.size(), static_cast<std::size_t>(rows) * (columns + 1));
      std::size_t line = 0, wrong = 0;
      for (std::int32_t row = 0; row < rows; ++row, ++line) {
        for (std::int32_t column = 0; column < columns; ++column, ++line) {
          const SnappedColor snapped = SnapCellColor(
              CellColor(source, column * cellWidth, row * cellHeight, cellWidth, cellHeight, mode));
          wrong += list[line] != std::to_string(snapped.code) ||
                   preview.Pixel(column * cellWidth, row * cellHeight) != snapped.color;
        }
      }
      EXPECT_EQ(wrong, 0u);
    }
  }

  // Black everywhere (code 0) but one cell in the ninth band: "%*:d" fails
  // at the first code above 1.
  Raster dark(width, height);
  const std::int32_t failRow = 9 * 63 + 5, failColumn = 700;
  dark.SetPixel(failColumn, failRow, kWhite);
  Preview preview = PaintedPreview();
  std::int32_t rowsDone = 0;
  EXPECT_THROW(BuildCodeLines(dark, Settings(1, 1, "%*:d"), preview,
                              [&](std::int32_t done, std::int32_t) { rowsDone = done; }),
               LineFormatError);
  EXPECT_EQ(rowsDone, failRow);
  ExpectPreview(preview, width, height, [&](std::int32_t x, std::int32_t y) -> PackedColor {
    return y == failRow && x == failColumn ? kWhite : 0;
  });
}

// StreamedCodeLines, fed the source in the bands it asks for (copied into a
// band raster of their own, as a reader hands them), must give what
// BuildCodeLines gives with the whole source: the same lines or error, the
// same preview, the same progress.
struct StreamedRun {
  std::vector<std::string> lines;
  std::string error;
  std::vector<std::int32_t> progress;
  Raster preview;
};

// Runs `make` on a painted preview, keeping its lines or error, the
// progress it reported and the preview it left.
void Finish(StreamedRun& run, const std::function<LineList(Preview&, const RowProgress&)>& make) {
  Preview preview = PaintedPreview();
  try {
    run.lines = Lines(
        make(preview, [&](std::int32_t done, std::int32_t) { run.progress.push_back(done); }));
  } catch (const std::exception& e) {
    run.error = e.what();
  }
  run.preview = preview.ToRaster();
}

// Feeds `source` in bands of `bandHeight` rows (the height asked for when 0),
// `passes` times from the top; each pass but the last is a decode that gave
// up: it hands over noise.
StreamedRun Streamed(const Raster& source, const ConversionSettings& settings,
                     std::int32_t bandHeight, int passes) {
  StreamedRun run;
  StreamedCodeLines cells(settings);
  const std::int32_t asked = cells.Begin(source.Width(), source.Height());
  EXPECT_GE(asked, 1);
  if (bandHeight == 0) bandHeight = std::min(asked, std::max(1, source.Height()));
  Raster band(source.Width(), bandHeight);
  std::mt19937 random(5);
  for (int pass = 0; pass < passes; ++pass) {
    const bool last = pass + 1 == passes;
    for (std::int32_t top = 0; top < source.Height(); top += bandHeight) {
      const std::int32_t count = std::min(bandHeight, source.Height() - top);
      for (std::int32_t y = 0; y < count; ++y) {
        for (std::int32_t x = 0; x < source.Width(); ++x) {
          band.SetPixel(
              x, y,
              last ? source.Pixel(x, top + y) : static_cast<PackedColor>(random() & 0xFFFFFF));
        }
      }
      cells.Take(top, count, band);
      if (!last && top >= source.Height() / 2) break;  // gave up half way
    }
  }
  Finish(run, [&](Preview& preview, const RowProgress& progress) {
    return cells.Finish(preview, progress);
  });
  return run;
}

StreamedRun Whole(const Raster& source, const ConversionSettings& settings) {
  StreamedRun run;
  Finish(run, [&](Preview& preview, const RowProgress& progress) {
    return BuildCodeLines(source, settings, preview, progress);
  });
  return run;
}

bool SameRaster(const Raster& a, const Raster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    if (!std::equal(a.Row(y), a.Row(y) + a.Width(), b.Row(y))) return false;
  }
  return true;
}

TEST(StreamedCodeLines, GivesWhatTheWholeSourceGives) {
  std::mt19937 random(3);
  const auto noise = [&](std::int32_t width, std::int32_t height) {
    Raster r(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        r.SetPixel(x, y, TextPalette[(x / 3 + y / 2 + random() % 3) % TextPalette.size()].color);
      }
    }
    return r;
  };
  struct Case {
    const char* name;
    std::int32_t width, height, cellWidth, cellHeight;
    std::int32_t bandHeight;  // 0: the height asked for; else a multiple of it
    std::string lineTemplate = "%d";
  };
  const Case cases[] = {
      {"8 x 12, bottom and right strips", 203, 131, 8, 12, 0},
      {"bands of three rows of cells", 203, 131, 8, 12, 36},
      {"1 x 1", 37, 29, 1, 1, 0},
      {"1 x 1 in bands of 5", 37, 29, 1, 1, 5},
      {"cells as tall as the picture", 40, 30, 7, 30, 0},
      {"cells taller than the picture: no rows", 40, 30, 7, 31, 0},
      {"cells wider than the picture: rows of no cells", 40, 30, 41, 6, 0},
      {"negative cell width: rows of no cells", 40, 30, -4, 6, 0},
      {"negative cell height: no rows", 40, 30, 4, -6, 0},
      {"formatting error at the first code above 1", 64, 48, 4, 4, 0, "%*:d"},
      {"formatting error at the first cell", 64, 48, 4, 4, 8, "%s"},
  };
  for (const Case& c : cases) {
    for (SamplingMode mode : {SamplingMode::Summing, SamplingMode::Selection}) {
      for (int passes : {1, 3}) {
        SCOPED_TRACE(testing::Message()
                     << c.name << (mode == SamplingMode::Summing ? ", summing" : ", selection")
                     << ", " << passes << " pass(es)");
        const Raster source = noise(c.width, c.height);
        ConversionSettings settings = Settings(c.cellWidth, c.cellHeight, c.lineTemplate);
        settings.SamplingMode = mode;
        const StreamedRun whole = Whole(source, settings);
        const StreamedRun streamed = Streamed(source, settings, c.bandHeight, passes);
        EXPECT_EQ(streamed.lines, whole.lines);
        EXPECT_EQ(streamed.error, whole.error);
        EXPECT_EQ(streamed.progress, whole.progress);
        EXPECT_TRUE(SameRaster(streamed.preview, whole.preview));
      }
    }
  }
}

TEST(CodeLines, HandedOnBandByBandAndUnseenGiveTheLinesKept) {
  std::mt19937 random(17);
  const std::int32_t width = 1031, height = 613;
  Raster source(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      source.SetPixel(x, y, static_cast<PackedColor>(random() & 0xFFFFFF));
    }
  }
  for (SamplingMode mode : {SamplingMode::Selection, SamplingMode::Perceptual}) {
    SCOPED_TRACE(mode == SamplingMode::Selection ? "selection" : "perceptual");
    ConversionSettings settings = Settings(1, 1);
    settings.SamplingMode = mode;
    Preview kept;
    const LineList list = BuildCodeLines(source, settings, kept);
    const std::string all(list.TextWithBreaks());

    // The whole source and the source as it is decoded, each with a preview
    // that keeps no cells: the bands' lines, in order, are the list's.
    Raster band(width, 1);
    StreamedCodeLines cells(settings);
    cells.Begin(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
      std::copy(source.Row(y), source.Row(y) + width, band.Row(0));
      cells.Take(y, 1, band);
    }
    const std::function<LineList(Preview&, const LineBands&)> runs[] = {
        [&](Preview& preview, const LineBands& bands) {
          return BuildCodeLines(source, settings, preview, {}, bands);
        },
        [&](Preview& preview, const LineBands& bands) { return cells.Finish(preview, {}, bands); },
    };
    for (const auto& run : runs) {
      std::string handed;
      int pieces = 0;
      Preview unseen = Preview::Unseen();
      const LineList rest = run(unseen, [&](std::string_view lines) {
        handed.append(lines);
        ++pieces;
      });
      EXPECT_TRUE(rest.empty());
      EXPECT_EQ(handed, all);
      EXPECT_EQ(pieces, 10);  // 63 rows of 1031 cells to a band
      EXPECT_FALSE(unseen.KeepsCells());
      EXPECT_EQ(unseen.Width(), width);
      EXPECT_EQ(unseen.Columns(), width);
      EXPECT_EQ(unseen.Pixel(5, 5), 0u);
      EXPECT_TRUE(kept.KeepsCells());
    }
  }
}

TEST(StreamedCodeLines, AsksForNoMoreRowsThanItNeeds) {
  const struct {
    std::int32_t cellWidth, cellHeight, width, height, band;
    // clang-format off
  } cases[] = {
      {8, 12, 100, 100, 12},  // a row of cells at a time
      {8, 101, 100, 100, 1},  // no rows of cells: no pixel is read
      {101, 12, 100, 100, 1},  // no whole cell across
      {-8, 12, 100, 100, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    const ConversionSettings settings = Settings(c.cellWidth, c.cellHeight);
    StreamedCodeLines cells(settings);
    EXPECT_EQ(cells.Begin(c.width, c.height), c.band) << c.cellWidth << " x " << c.cellHeight;
  }
  // A cell size of zero fails on the settings alone, before any picture:
  // that road is BuildCodeLines'.
  for (auto [w, h] : {std::pair(0, 12), std::pair(8, 0)}) {
    const ConversionSettings settings = Settings(w, h);
    EXPECT_FALSE(StreamedCodeLines::Takes(settings));
    EXPECT_THROW(StreamedCodeLines{settings}, std::invalid_argument);
  }
  EXPECT_TRUE(StreamedCodeLines::Takes(Settings(-1, -1)));
}

}  // namespace
}  // namespace i2v
