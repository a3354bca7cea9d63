#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cell_sampler.h"
#include "engine/palette.h"
#include "engine/raster.h"
#include "engine/simd_way.h"

namespace i2v {
namespace {

constexpr PackedColor Rgb(int r, int g, int b) { return r + g * 256 + b * 65536; }

constexpr PackedColor kRed = Rgb(255, 0, 0);
constexpr PackedColor kGreen = Rgb(0, 255, 0);
constexpr PackedColor kBlue = Rgb(0, 0, 255);
constexpr PackedColor kWhite = Rgb(255, 255, 255);

const std::set<ColorCode> kFifteenCodes = {0,   16,  32,  48,  64,  80,  96, 128,
                                           144, 160, 176, 192, 208, 224, 240};

Raster RasterOf(std::int32_t width, std::int32_t height, const std::vector<PackedColor>& pixels) {
  Raster raster(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) raster.SetPixel(x, y, pixels[y * width + x]);
  }
  return raster;
}

TEST(TextPalette, RowsAndCodes) {
  // clang-format off
  const PaletteEntry expected[] = {
      {Rgb(0, 0, 0), 0},       {Rgb(0, 0, 128), 16},     {Rgb(0, 128, 0), 32},
      {Rgb(0, 128, 128), 48},  {Rgb(128, 0, 0), 64},     {Rgb(128, 0, 128), 80},
      {Rgb(128, 128, 0), 96},  {Rgb(128, 128, 128), 128}, {Rgb(0, 0, 255), 144},
      {Rgb(0, 255, 0), 160},   {Rgb(0, 255, 255), 176},  {Rgb(255, 0, 0), 192},
      {Rgb(255, 0, 255), 208}, {Rgb(255, 255, 0), 224},  {Rgb(255, 255, 255), 240},
  };
  // clang-format on
  ASSERT_EQ(TextPalette.size(), std::size(expected));
  for (std::size_t i = 0; i < TextPalette.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TextPalette[i].color, expected[i].color);
    EXPECT_EQ(TextPalette[i].code, expected[i].code);
  }
  EXPECT_EQ(TextPalette[1].color, 8388608) << "dark blue as a number";
  EXPECT_EQ(TextPalette[14].color, 16777215) << "white as a number";
}

TEST(SnapCellColor, ChannelBoundsAndFallback) {
  struct Case {
    const char* name;
    PackedColor input;
    ColorCode code;
    PackedColor color;
  };
  const Case cases[] = {
      {"63 is black", Rgb(63, 0, 0), 0, Rgb(0, 0, 0)},
      {"64 is dark red", Rgb(64, 0, 0), 64, Rgb(128, 0, 0)},
      {"128 stays dark red", Rgb(128, 0, 0), 64, Rgb(128, 0, 0)},
      {"129 is red", Rgb(129, 0, 0), 192, Rgb(255, 0, 0)},
      {"green bounds 63/64", Rgb(0, 63, 64), 16, Rgb(0, 0, 128)},
      {"blue bound 128/129", Rgb(0, 128, 129), 144, Rgb(0, 0, 255)},
      {"100 gray is dark gray", Rgb(100, 100, 100), 128, Rgb(128, 128, 128)},
      {"128 gray is dark gray", Rgb(128, 128, 128), 128, Rgb(128, 128, 128)},
      {"160 gray is white", Rgb(160, 160, 160), 240, kWhite},
      {"192 gray is white", Rgb(192, 192, 192), 240, kWhite},
      {"mixed levels without fallback", Rgb(63, 64, 128), 48, Rgb(0, 128, 128)},
      {"fallback to red", Rgb(255, 128, 0), 192, kRed},
      {"fallback to cyan", Rgb(128, 255, 255), 176, Rgb(0, 255, 255)},
      {"fallback to yellow", Rgb(255, 255, 128), 224, Rgb(255, 255, 0)},
      {"fallback of the full-path example", Rgb(200, 30, 100), 192, kRed},
      {"dark magenta", Rgb(100, 10, 120), 80, Rgb(128, 0, 128)},
      {"dark yellow", Rgb(127, 127, 0), 96, Rgb(128, 128, 0)},
      {"magenta", Rgb(250, 0, 250), 208, Rgb(255, 0, 255)},
      {"green", Rgb(0, 200, 0), 160, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SnappedColor snapped = SnapCellColor(c.input);
    EXPECT_EQ(snapped.code, c.code);
    EXPECT_EQ(snapped.color, c.color);
  }
}

// Every colour snaps to one of the fifteen codes, to the palette colour that
// carries that code, never to 112, and the high byte never matters.
TEST(SnapCellColor, EveryColourGivesOneOfTheFifteen) {
  std::map<ColorCode, PackedColor> colorOfCode;
  for (const PaletteEntry& entry : TextPalette) colorOfCode[entry.code] = entry.color;
  std::set<ColorCode> seen;
  for (std::int32_t color = 0; color < (1 << 24); ++color) {
    const SnappedColor snapped = SnapCellColor(color);
    if (!kFifteenCodes.count(snapped.code)) {
      FAIL() << "colour " << color << " gave code " << snapped.code;
    }
    if (snapped.color != colorOfCode[snapped.code]) {
      FAIL() << "colour " << color << " gave code " << snapped.code << " with colour "
             << snapped.color;
    }
    seen.insert(snapped.code);
    if (color % 4099 == 0) {
      for (std::uint32_t high : {0x01u, 0x80u, 0xFFu}) {
        const auto withHigh =
            static_cast<PackedColor>(static_cast<std::uint32_t>(color) | high << 24);
        const SnappedColor other = SnapCellColor(withHigh);
        if (other.code != snapped.code || other.color != snapped.color) {
          FAIL() << "high byte " << high << " changed the snap of " << color;
        }
      }
    }
  }
  EXPECT_EQ(seen, kFifteenCodes) << "every code is reachable";
}

struct SampleCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  std::vector<PackedColor> pixels;
  PackedColor summing;
  PackedColor selection;
  ColorCode summingCode;
  ColorCode selectionCode;
};

TEST(CellColor, SamplingExamples) {
  const PackedColor black = 0;
  // clang-format off
  const SampleCase cases[] = {
      {"half red half green", 2, 2, {kRed, kGreen, kRed, kGreen}, 32767, (255 + 65280) / 2, 192, 192},
      {"half white half black", 2, 1, {kWhite, black}, 8388607, 8388607, 224, 224},
      {"four distinct values", 2, 2,
       {Rgb(10, 20, 30), Rgb(250, 0, 0), Rgb(0, 250, 0), Rgb(0, 0, 250)}, 4604865, 4604865, 192, 192},
      {"three red one green", 2, 2, {kRed, kGreen, kRed, kRed}, (3 * 255 + 65280) / 4, kRed, 96, 192},
      {"two red two blue", 2, 2, {kRed, kBlue, kBlue, kRed}, 8355967, 8355967, 128, 128},
      {"one colour", 3, 2, std::vector<PackedColor>(6, Rgb(200, 30, 100)), Rgb(200, 30, 100),
       Rgb(200, 30, 100), 192, 192},
      {"single pixel", 1, 1, {Rgb(1, 2, 3)}, Rgb(1, 2, 3), Rgb(1, 2, 3), 0, 0},
      // Counts 3, 3, 1: the two most frequent values are averaged, the rare one ignored.
      {"tie between two of three values", 7, 1, {kRed, kWhite, kRed, kBlue, kWhite, kRed, kWhite},
       (3 * 255 + 3 * 16777215 + 16711680) / 7, (255 + 16777215) / 2, 208, 80},
  };
  // clang-format on
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Raster raster = RasterOf(c.width, c.height, c.pixels);
    const PackedColor summing = CellColor(raster, 0, 0, c.width, c.height, SamplingMode::Summing);
    const PackedColor selection =
        CellColor(raster, 0, 0, c.width, c.height, SamplingMode::Selection);
    EXPECT_EQ(summing, c.summing);
    EXPECT_EQ(selection, c.selection);
    EXPECT_EQ(SnapCellColor(summing).code, c.summingCode);
    EXPECT_EQ(SnapCellColor(selection).code, c.selectionCode);
  }
}

// From 129 pixels on a sum of white pixels passes 2^31; the mean must still be exact.
TEST(CellColor, SumsBeyond32Bits) {
  struct Case {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t blackPixels;  // at the start of the first row, the rest white
    PackedColor summing;
  };
  const Case cases[] = {
      {"12x11 all white", 12, 11, 0, kWhite},
      {"12x11 one black: 131 * 16777215 div 132", 12, 11, 1, 16650114},
      {"64x64 all white", 64, 64, 0, kWhite},
      {"256x256 all white", 256, 256, 0, kWhite},
      {"256x256 half black: 32768 * 16777215 div 65536", 256, 256, 32768, 8388607},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster(c.width, c.height);
    raster.FillRect(0, 0, c.width, c.height, kWhite);
    for (std::int32_t i = 0; i < c.blackPixels; ++i) raster.SetPixel(i % c.width, i / c.width, 0);
    EXPECT_EQ(CellColor(raster, 0, 0, c.width, c.height, SamplingMode::Summing), c.summing);
    // All white but for a few black pixels: white is the most frequent value.
    const PackedColor selection =
        CellColor(raster, 0, 0, c.width, c.height, SamplingMode::Selection);
    EXPECT_EQ(selection, c.blackPixels * 2 == c.width * c.height ? c.summing : kWhite);
  }
}

// Pixels outside 0..16777215 do not come from pictures, but the mean must
// stay exact for them too (a fast 32-bit sum would wrap).
TEST(CellColor, HighBitsAreSummedExactly) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    PackedColor value;
    PackedColor odd;  // one pixel of another value, at the top left
    PackedColor summing;
  };
  const Case cases[] = {
      {"8x12 of INT32_MAX", 8, 12, INT32_MAX, INT32_MAX, INT32_MAX},
      {"8x12 of -1", 8, 12, -1, -1, -1},
      {"16x16 of 0x01000000 with one zero", 16, 16, 0x01000000, 0, 0x01000000 - 0x01000000 / 256},
      {"9x3 of INT32_MIN with one 0: truncation toward zero", 9, 3, INT32_MIN, 0,
       static_cast<PackedColor>(26 * std::int64_t{INT32_MIN} / 27)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster raster(c.width, c.height);
    raster.FillRect(0, 0, c.width, c.height, c.value);
    raster.SetPixel(0, 0, c.odd);
    EXPECT_EQ(CellColor(raster, 0, 0, c.width, c.height, SamplingMode::Summing), c.summing);
  }
}

// The area is the cell clipped to the raster, and only its pixels count.
TEST(CellColor, ReadsOnlyTheClippedCell) {
  // 4x3 raster: the bottom right 2x1 corner is red and blue, the rest white.
  Raster raster(4, 3);
  raster.FillRect(0, 0, 4, 3, kWhite);
  raster.SetPixel(2, 2, kRed);
  raster.SetPixel(3, 2, kBlue);
  struct Case {
    const char* name;
    std::int32_t x, y, cellWidth, cellHeight;
    PackedColor summing;
  };
  const Case cases[] = {
      {"cell over the corner", 2, 2, 8, 8, (kRed + kBlue) / 2},
      {"cell ending at the right edge", 3, 2, 1, 1, kBlue},
      {"cell reaching past the bottom", 2, 1, 2, 100, (2 * kWhite + kRed + kBlue) / 4},
      {"inner cell", 1, 0, 2, 2, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellColor(raster, c.x, c.y, c.cellWidth, c.cellHeight, SamplingMode::Summing),
              c.summing);
  }
}

// The mean of the most frequent values, counted the plain way.
PackedColor PlainSelection(const std::vector<PackedColor>& pixels) {
  std::map<PackedColor, int> counts;
  for (PackedColor p : pixels) ++counts[p];
  int best = 0;
  for (const auto& [value, count] : counts) best = std::max(best, count);
  std::int64_t sum = 0, n = 0;
  for (const auto& [value, count] : counts) {
    if (count == best) sum += value, ++n;
  }
  return static_cast<PackedColor>(sum / n);
}

// Every way of counting small cells must give what the plain counting gives;
// each is tested on its own where the processor has it.
class SelectionWay : public testing::TestWithParam<CellSampler::SmallCells> {
 protected:
  void SetUp() override {
    if (!CellSampler::Supported(GetParam()))
      GTEST_SKIP() << "this processor lacks the instructions";
  }

  PackedColor Selection(const Raster& raster, std::int32_t width, std::int32_t height) {
    CellSampler sampler(GetParam());
    return sampler.Reduce(raster, 0, 0, width, height, SamplingMode::Selection);
  }
};

std::string WayName(const testing::TestParamInfo<CellSampler::SmallCells>& info) {
  const char* const names[] = {"Automatic", "Table", "General"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(CellSampler, SelectionWay,
                         testing::Values(CellSampler::SmallCells::kAutomatic,
                                         CellSampler::SmallCells::kTable,
                                         CellSampler::SmallCells::kGeneral),
                         WayName);

// Selection against a plain counting of the cell, over cells with many
// repeats (so that ties and collisions in any counting table occur) and cells
// whose values are nearly all distinct.
TEST_P(SelectionWay, MatchesPlainCounting) {
  std::mt19937 random(12345);
  struct Shape {
    std::int32_t width, height;
    std::uint32_t distinctValues;
  };
  const Shape shapes[] = {{8, 12, 3},  {8, 12, 40},   {8, 12, 1u << 24},  {3, 5, 2},
                          {16, 16, 7}, {33, 17, 200}, {64, 64, 1u << 24}, {2, 1, 1u << 24}};
  for (const Shape& shape : shapes) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE(testing::Message() << shape.width << "x" << shape.height << " from "
                                      << shape.distinctValues << " values, trial " << trial);
      std::vector<PackedColor> palette;
      std::uniform_int_distribution<PackedColor> anyColour(0, 0xFFFFFF);
      for (std::uint32_t i = 0; i < std::min<std::uint32_t>(shape.distinctValues, 4096); ++i) {
        palette.push_back(anyColour(random));
      }
      std::uniform_int_distribution<std::size_t> pick(0, palette.size() - 1);
      std::vector<PackedColor> pixels(static_cast<std::size_t>(shape.width) * shape.height);
      for (PackedColor& p : pixels) {
        p = shape.distinctValues >= (1u << 24) ? anyColour(random) : palette[pick(random)];
      }
      const Raster raster = RasterOf(shape.width, shape.height, pixels);
      EXPECT_EQ(Selection(raster, shape.width, shape.height), PlainSelection(pixels));
    }
  }
}

// How a test cell's values are drawn.
// clang-format off
enum class Draw {
  AllDistinct,       // random 24-bit values, nearly always all different
  FewValues,         // from 3 values: one clear winner or a tie
  ManyValues,        // from 300 values: many pairs, values sharing table slots
  EqualTies,         // k values, each exactly m times, shuffled (plus a rest)
  HighBits,          // from 5 values with bits 24-31 set, negative ones too
  OneHighBitPixel,   // few values, one pixel anywhere with bit 31 set
  EqualHalves,       // values whose bits 0-11 equal bits 12-23, from 2 to 40 of them
  Pairs,             // 1 to 24 values twice or three times, the rest all distinct
  Noisy,             // one colour with every channel moved by up to 4, as in a photograph
};
// clang-format on

std::vector<PackedColor> DrawCell(Draw draw, std::size_t size, std::mt19937& random) {
  std::uniform_int_distribution<PackedColor> colour(0, 0xFFFFFF);
  std::uniform_int_distribution<PackedColor> anyInt(INT32_MIN, INT32_MAX);
  auto fromPalette = [&](std::vector<PackedColor> palette) {
    std::uniform_int_distribution<std::size_t> pick(0, palette.size() - 1);
    std::vector<PackedColor> pixels(size);
    for (PackedColor& p : pixels) p = palette[pick(random)];
    return pixels;
  };
  auto paletteOf = [&](std::size_t count, bool highBits) {
    std::vector<PackedColor> palette(count);
    for (PackedColor& p : palette)
      p = highBits ? anyInt(random) | INT32_MIN >> (random() % 8) : colour(random);
    return palette;
  };
  // clang-format off
  switch (draw) {
    case Draw::AllDistinct: {
      std::vector<PackedColor> pixels(size);
      for (PackedColor& p : pixels) p = colour(random);
      return pixels;
    }
    case Draw::FewValues:
      return fromPalette(paletteOf(3, false));
    case Draw::ManyValues:
      return fromPalette(paletteOf(300, false));
    case Draw::EqualTies: {
      const std::size_t repeat = 1 + random() % 4;
      const std::size_t values = std::max<std::size_t>(1, size / repeat);
      const std::vector<PackedColor> palette = paletteOf(values + 1, false);
      std::vector<PackedColor> pixels;
      for (std::size_t i = 0; i < values * repeat && i < size; ++i) pixels.push_back(palette[i / repeat]);
      while (pixels.size() < size) pixels.push_back(palette[values]);
      std::shuffle(pixels.begin(), pixels.end(), random);
      return pixels;
    }
    case Draw::HighBits:
      return fromPalette(paletteOf(5, true));
    case Draw::EqualHalves: {
      std::vector<PackedColor> palette(2 + random() % 39);
      for (PackedColor& p : palette) p = static_cast<PackedColor>(random() % 4096 * 0x1001);
      return fromPalette(palette);
    }
    case Draw::Pairs: {
      std::vector<PackedColor> pixels(size);
      for (PackedColor& p : pixels) p = colour(random);
      const std::size_t pairs = 1 + random() % 24;
      for (std::size_t i = 0; i < pairs && 2 * i + 1 < size; ++i) {
        pixels[2 * i + 1] = pixels[2 * i];
        if (random() % 4 == 0 && 2 * i + 2 < size) pixels[2 * i + 2] = pixels[2 * i];
      }
      std::shuffle(pixels.begin(), pixels.end(), random);
      return pixels;
    }
    case Draw::Noisy: {
      const PackedColor base = colour(random) & 0xF0F0F0;
      std::vector<PackedColor> pixels(size);
      for (PackedColor& p : pixels) {
        p = base + static_cast<PackedColor>(random() % 9 | random() % 9 << 8 | random() % 9 << 16);
      }
      return pixels;
    }
    case Draw::OneHighBitPixel: {
      std::vector<PackedColor> pixels = fromPalette(paletteOf(4, false));
      pixels[random() % size] |= INT32_MIN;
      return pixels;
    }
  }
  // clang-format on
  return {};
}

constexpr Draw kDraws[] = {Draw::AllDistinct, Draw::EqualTies, Draw::FewValues,
                           Draw::ManyValues,  Draw::HighBits,  Draw::OneHighBitPixel,
                           Draw::EqualHalves, Draw::Pairs,     Draw::Noisy};

struct CellShape {
  std::int32_t width, height;
};

// Calls check(pixels, raster) for 12 cells of every shape drawn in every way,
// with the shape and the way in the trace.
template <typename Check>
void ForEachDrawnCell(std::initializer_list<CellShape> shapes, unsigned seed, Check check) {
  std::mt19937 random(seed);
  for (const CellShape& shape : shapes) {
    for (Draw draw : kDraws) {
      for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(testing::Message() << shape.width << "x" << shape.height << ", draw "
                                        << static_cast<int>(draw) << ", trial " << trial);
        const std::vector<PackedColor> pixels =
            DrawCell(draw, static_cast<std::size_t>(shape.width) * shape.height, random);
        check(pixels, RasterOf(shape.width, shape.height, pixels));
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Selection against the plain counting for cells of several shapes and
// every kind of values. The shapes: one pixel; rows of 8 (two to a vector,
// an odd number of them too), of 16 and 32, of widths packed row after row;
// the largest small cell in each of those forms and the first one too
// large; a large cell.
TEST_P(SelectionWay, MatchesPlainCountingForEveryShapeAndDraw) {
  ForEachDrawnCell({{1, 1},
                    {3, 5},
                    {8, 1},
                    {8, 3},
                    {8, 12},
                    {8, 32},
                    {8, 33},
                    {12, 11},
                    {16, 16},
                    {17, 16},
                    {17, 15},
                    {32, 8},
                    {1, 256},
                    {256, 1},
                    {255, 1},
                    {40, 40}},
                   2024, [&](const std::vector<PackedColor>& pixels, const Raster& raster) {
                     ASSERT_EQ(Selection(raster, raster.Width(), raster.Height()),
                               PlainSelection(pixels));
                   });
}

// One sampler reducing row after row, as a conversion does: what a cell
// leaves in the sampler's tables must never count in a later cell, across
// many more cells than the table's cell tags number, and after cells whose
// values have high bits.
TEST_P(SelectionWay, RowsOfCellsMatchPlainCounting) {
  std::mt19937 random(77);
  struct Grid {
    std::int32_t cellWidth, cellHeight, columns, rows;
  };
  const Grid grids[] = {{8, 12, 40, 20}, {3, 5, 30, 12}, {12, 11, 8, 6}, {1, 2, 50, 8}};
  for (const Grid& grid : grids) {
    SCOPED_TRACE(testing::Message() << grid.cellWidth << "x" << grid.cellHeight << " cells");
    const std::int32_t width = grid.cellWidth * grid.columns;
    const std::int32_t height = grid.cellHeight * grid.rows;
    Raster raster(width, height);
    const auto cellPixels = static_cast<std::size_t>(grid.cellWidth) * grid.cellHeight;
    // Mostly photo-like cells (many values, some repeats), the rest of
    // every other kind; neighbouring cells share values, so a value left
    // from the cell before is met often.
    for (std::int32_t row = 0; row < grid.rows; ++row) {
      std::vector<PackedColor> previous;
      for (std::int32_t column = 0; column < grid.columns; ++column) {
        const Draw draw =
            random() % 2 == 0 ? Draw::ManyValues : kDraws[random() % std::size(kDraws)];
        std::vector<PackedColor> pixels = DrawCell(draw, cellPixels, random);
        for (std::size_t i = 0; i < previous.size() && draw != Draw::HighBits; i += 3)
          pixels[i] = previous[i];
        for (std::size_t i = 0; i < cellPixels; ++i) {
          raster.SetPixel(column * grid.cellWidth + static_cast<std::int32_t>(i) % grid.cellWidth,
                          row * grid.cellHeight + static_cast<std::int32_t>(i) / grid.cellWidth,
                          pixels[i]);
        }
        previous = pixels;
      }
    }
    CellSampler sampler(GetParam());
    std::vector<PackedColor> colours(static_cast<std::size_t>(grid.columns));
    for (std::int32_t row = 0; row < grid.rows; ++row) {
      sampler.ReduceRow(raster, row * grid.cellHeight, grid.cellWidth, grid.cellHeight,
                        grid.columns, SamplingMode::Selection, colours.data());
      for (std::int32_t column = 0; column < grid.columns; ++column) {
        std::vector<PackedColor> pixels;
        for (std::int32_t y = 0; y < grid.cellHeight; ++y) {
          for (std::int32_t x = 0; x < grid.cellWidth; ++x) {
            pixels.push_back(raster.Pixel(column * grid.cellWidth + x, row * grid.cellHeight + y));
          }
        }
        ASSERT_EQ(colours[column], PlainSelection(pixels))
            << "row " << row << ", column " << column;
      }
    }
  }
}

// I2V_SIMD asks for a way; the processor may lack it, and then the best way
// it has below the one asked for is taken. Unknown values ask for nothing.
TEST(SimdWay, SettingIsLimitedToWhatTheProcessorHas) {
  const struct {
    const char* setting;
    SimdWay asked;
    // clang-format off
  } rows[] = {
      {nullptr, SimdWay::kAvx2}, {"avx512", SimdWay::kAvx2}, {"avx2", SimdWay::kAvx2},
      {"scalar", SimdWay::kScalar}, {"", SimdWay::kAvx2},    {"SCALAR", SimdWay::kAvx2},
      {"sse4", SimdWay::kAvx2},
  };
  // clang-format on
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setting == nullptr ? "(unset)" : row.setting);
    const SimdWay chosen = ChooseSimdWay(row.setting);
    EXPECT_TRUE(ProcessorHas(chosen));
    EXPECT_LE(chosen, row.asked);
    if (ProcessorHas(row.asked)) {
      EXPECT_EQ(chosen, row.asked);
    }
    // Nothing better than the chosen way, up to the one asked for, is left unused.
    for (int way = static_cast<int>(chosen) + 1; way <= static_cast<int>(row.asked); ++way) {
      EXPECT_FALSE(ProcessorHas(static_cast<SimdWay>(way)));
    }
  }
  EXPECT_EQ(ActiveSimdWay(), ChooseSimdWay(std::getenv("I2V_SIMD")));
}

// The counting ways a sampler may take follow the active way: a test run
// under I2V_SIMD=scalar exercises the plain code everywhere.
TEST(SimdWay, SamplerWaysFollowTheActiveWay) {
  const SimdWay active = ActiveSimdWay();
  EXPECT_EQ(CellSampler::Supported(CellSampler::SmallCells::kTable), active >= SimdWay::kAvx2);
  EXPECT_TRUE(CellSampler::Supported(CellSampler::SmallCells::kGeneral));
  if (active == SimdWay::kScalar) {
    // Named: "CellSampler(CellSampler::SmallCells::kTable);" would parse as a declaration.
    EXPECT_THROW(CellSampler sampler(CellSampler::SmallCells::kTable), std::invalid_argument);
  }
}

}  // namespace
}  // namespace i2v
