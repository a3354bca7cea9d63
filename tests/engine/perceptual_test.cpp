// The perceptual mode: linear-light means, the nearest of sixteen palette
// colours, the ordered mixing and error diffusion on every road a
// conversion takes.
#include "engine/perceptual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/code_generation.h"
#include "engine/errors.h"
#include "engine/ordered_mixing.h"
#include "engine/palette.h"

namespace i2v {
namespace {

constexpr PackedColor Rgb(int r, int g, int b) { return r + g * 256 + b * 65536; }

constexpr ColourMixing kEveryMixing[] = {ColourMixing::None, ColourMixing::Ordered,
                                         ColourMixing::Diffusion};

const char* NameOf(ColourMixing mixing) {
  // clang-format off
  switch (mixing) {
    case ColourMixing::None:
      return "no mixing";
    case ColourMixing::Ordered:
      return "ordered mixing";
    case ColourMixing::Diffusion:
      return "diffusion";
  }
  // clang-format on
  return "?";
}

ConversionSettings Perceptual(std::int32_t cellWidth, std::int32_t cellHeight, ColourMixing mixing,
                              std::string lineTemplate = "%d") {
  ConversionSettings s;
  s.CellWidth = cellWidth;
  s.CellHeight = cellHeight;
  s.SamplingMode = SamplingMode::Perceptual;
  s.Mixing = mixing;
  s.LineTemplate = std::move(lineTemplate);
  s.LineBreakText = "-";
  return s;
}

std::vector<std::string> Lines(const LineList& list) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

// The sRGB curve, written out here apart from the engine's tables.
double Decode(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

TEST(FullTextPalette, SixteenRowsInIndexOrderWithLightGray) {
  ASSERT_EQ(FullTextPalette.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(FullTextPalette[i].code, static_cast<ColorCode>(i * 16));
  EXPECT_EQ(FullTextPalette[7].color, Rgb(192, 192, 192));
  // The fifteen that snapping reaches are the same rows.
  for (const PaletteEntry& entry : TextPalette) {
    EXPECT_EQ(FullTextPalette[entry.code / 16].color, entry.color) << entry.code;
  }
}

TEST(LinearMean, EveryLevelComesBackAndMixesAverageInLinearLight) {
  // A cell of one value, at every 8-bit level of each channel, is that value.
  Raster flat(2, 3);
  for (int level = 0; level < 256; ++level) {
    for (PackedColor color : {Rgb(level, 0, 0), Rgb(0, level, 0), Rgb(0, 0, level),
                              Rgb(level, 255 - level, level / 2)}) {
      flat.FillRect(0, 0, 2, 3, color);
      ASSERT_EQ(LinearMean(flat, 0, 0, 2, 3), color) << level;
    }
  }
  // Mixes: the result is the level nearest the linear mean as sRGB measures
  // it, so the mean lies between the decoded half levels around it.
  std::mt19937 random(17);
  for (int round = 0; round < 2000; ++round) {
    const auto width = static_cast<std::int32_t>(1 + random() % 9);
    const auto height = static_cast<std::int32_t>(1 + random() % 7);
    Raster cell(width, height);
    double sums[3] = {0, 0, 0};
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        // Few distinct values, far apart, so the means fall anywhere.
        const PackedColor value = static_cast<PackedColor>(random() & 0xC0E0FF);
        cell.SetPixel(x, y, value);
        for (int c = 0; c < 3; ++c) sums[c] += Decode(((value >> (8 * c)) & 0xFF) / 255.0);
      }
    }
    const PackedColor mean = LinearMean(cell, 0, 0, width, height);
    ASSERT_EQ(mean & ~0xFFFFFF, 0);
    for (int c = 0; c < 3; ++c) {
      const int level = (mean >> (8 * c)) & 0xFF;
      const double want = sums[c] / (width * height);
      // 1/65535 of slack for the engine's 16-bit linear units.
      EXPECT_LE(Decode((level - 0.5) / 255.0), want + 1.0 / 65535) << round << " channel " << c;
      EXPECT_GE(Decode((level + 0.5) / 255.0), want - 1.0 / 65535) << round << " channel " << c;
    }
  }
  // Half white, half black is 50 % light: sRGB 188, not the packed mean.
  Raster halves(2, 2);
  halves.FillRect(0, 0, 2, 1, Rgb(255, 255, 255));
  EXPECT_EQ(LinearMean(halves, 0, 0, 2, 2), Rgb(188, 188, 188));
  EXPECT_EQ(CellColor(halves, 0, 0, 2, 2, SamplingMode::Perceptual), Rgb(188, 188, 188));
}

TEST(Perceptual, CellsTakeTheNearestOfSixteenColours) {
  struct Case {
    const char* name;
    std::vector<PackedColor> pixels;  // a 2 x 2 cell, top row first
    ColorCode code;
  };
  std::vector<Case> cases = {
      {"black and white mix to light gray",
       {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(0, 0, 0)},
       112},
      {"two near greens stay dark green",
       {Rgb(0, 128, 0), Rgb(0, 127, 0), Rgb(0, 128, 0), Rgb(0, 127, 0)},
       32},
      {"a pale gray is light gray",
       {Rgb(170, 170, 170), Rgb(200, 200, 200), Rgb(190, 190, 190), Rgb(180, 180, 180)},
       112},
  };
  for (const PaletteEntry& entry : FullTextPalette) {
    cases.push_back(
        {"a palette colour is itself", std::vector<PackedColor>(4, entry.color), entry.code});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " (" << c.code << ")");
    Raster cell(2, 2);
    for (int i = 0; i < 4; ++i) cell.SetPixel(i % 2, i / 2, c.pixels[i]);
    // One cell has nothing to hand its error to, and one mean near a
    // palette colour shows that colour alone: every mixing agrees.
    for (ColourMixing mixing : kEveryMixing) {
      SCOPED_TRACE(NameOf(mixing));
      Preview preview;
      const LineList lines = BuildCodeLines(cell, Perceptual(2, 2, mixing), preview);
      EXPECT_EQ(Lines(lines), (std::vector<std::string>{std::to_string(c.code), "-"}));
      EXPECT_EQ(preview.Pixel(1, 1), FullTextPalette[c.code / 16].color);
    }
  }
}

TEST(Perceptual, LightGrayTakesItsGlyphLikeAnyCode) {
  Raster gray(4, 2);
  gray.FillRect(0, 0, 4, 2, Rgb(192, 192, 192));
  ConversionSettings settings = Perceptual(2, 2, ColourMixing::None, "%d %s");
  settings.MatchGlyph = true;
  settings.GlyphOffset = 32;
  Preview preview;
  EXPECT_EQ(Lines(BuildCodeLines(gray, settings, preview)),
            (std::vector<std::string>{"112 '", "112 '", "-"}));
}

// The palette colours chosen for a width x height field of one colour, cell
// by cell (1 x 1 cells).
std::vector<PackedColor> ChosenColours(PackedColor field, std::int32_t width, std::int32_t height,
                                       ColourMixing mixing) {
  Raster source(width, height);
  source.FillRect(0, 0, width, height, field);
  Preview preview;
  BuildCodeLines(source, Perceptual(1, 1, mixing), preview);
  std::vector<PackedColor> chosen;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) chosen.push_back(preview.Pixel(x, y));
  }
  return chosen;
}

TEST(Perceptual, DiffusionKeepsAGrayFieldsLightInTheMean) {
  struct Case {
    const char* name;
    PackedColor field;
  };
  const Case cases[] = {
      {"50 % gray", Rgb(188, 188, 188)},
      // Handed more darkness than black holds: kept, not clamped away.
      {"a dark gray between black and dark gray", Rgb(70, 70, 70)},
      {"a pale gray between light gray and white", Rgb(225, 225, 225)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PackedColor> chosen =
        ChosenColours(c.field, 120, 120, ColourMixing::Diffusion);
    EXPECT_GE(std::set<PackedColor>(chosen.begin(), chosen.end()).size(), 2u) << "a mix of colours";
    for (int channel = 0; channel < 3; ++channel) {
      double sum = 0;
      for (PackedColor colour : chosen) sum += LinearFromSrgb((colour >> (8 * channel)) & 0xFF);
      const double want = LinearFromSrgb((c.field >> (8 * channel)) & 0xFF);
      EXPECT_NEAR(sum / chosen.size(), want, 0.01 * want) << "channel " << channel;
    }
    // Without diffusion every cell is the one nearest colour.
    const std::vector<PackedColor> plain = ChosenColours(c.field, 120, 120, ColourMixing::None);
    EXPECT_EQ(std::set<PackedColor>(plain.begin(), plain.end()).size(), 1u);
  }
}

TEST(DeltaE00, PublishedTestPairs) {
  // From the implementation notes that accompany the formula (Sharma, Wu
  // and Dalal): pairs across the hue wrap-around, neutral colours and the
  // blue region's rotation term.
  const struct {
    CieLab first, second;
    double difference;
  } pairs[] = {
      {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
      {{50.0, 3.1571, -77.2803}, {50.0, 0.0, -82.7485}, 2.8615},
      {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
      {{50.0, 2.4900, -0.0010}, {50.0, -2.4900, 0.0009}, 7.1792},
      {{50.0, 2.4900, -0.0010}, {50.0, -2.4900, 0.0011}, 7.2195},
      {{50.0, -0.0010, 2.4900}, {50.0, 0.0009, -2.4900}, 4.8045},
      {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
      {{50.0, 2.5, 0.0}, {50.0, 3.1736, 0.5854}, 1.0000},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const auto& pair : pairs) {
    EXPECT_NEAR(DeltaE00(pair.first, pair.second), pair.difference, 5e-5) << pair.difference;
    EXPECT_NEAR(DeltaE00(pair.second, pair.first), pair.difference, 5e-5) << pair.difference;
  }
}

TEST(NearestPaletteIndex, IsTheCiede2000NearestOfTheThreeCie94Nearest) {
  // Written out plainly: CIE94 (graphic arts) to all sixteen, the three
  // nearest in index order for ties, CIEDE2000 among them.
  const auto plain = [](PackedColor color) {
    const CieLab lab =
        LabFromLinear(LinearFromSrgb(color & 0xFF), LinearFromSrgb((color >> 8) & 0xFF),
                      LinearFromSrgb((color >> 16) & 0xFF));
    std::vector<std::pair<double, unsigned>> byCie94;
    for (unsigned i = 0; i < 16; ++i) {
      const auto entry = static_cast<std::uint32_t>(FullTextPalette[i].color);
      const CieLab other =
          LabFromLinear(LinearFromSrgb(entry & 0xFF), LinearFromSrgb((entry >> 8) & 0xFF),
                        LinearFromSrgb((entry >> 16) & 0xFF));
      const double c1 = std::hypot(lab.a, lab.b), c2 = std::hypot(other.a, other.b);
      const double dl = lab.l - other.l, dc = c1 - c2;
      const double dh2 = std::max(0.0, (lab.a - other.a) * (lab.a - other.a) +
                                           (lab.b - other.b) * (lab.b - other.b) - dc * dc);
      const double sc = 1 + 0.045 * c1, sh = 1 + 0.015 * c1;
      byCie94.emplace_back(std::sqrt(dl * dl + dc * dc / (sc * sc) + dh2 / (sh * sh)), i);
    }
    std::stable_sort(byCie94.begin(), byCie94.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    unsigned nearest = 16;
    double best = 0;
    for (int k = 0; k < 3; ++k) {
      const unsigned i = byCie94[k].second;
      const auto entry = static_cast<std::uint32_t>(FullTextPalette[i].color);
      const double d = DeltaE00(
          lab, LabFromLinear(LinearFromSrgb(entry & 0xFF), LinearFromSrgb((entry >> 8) & 0xFF),
                             LinearFromSrgb((entry >> 16) & 0xFF)));
      if (nearest == 16 || d < best || (d == best && i < nearest)) {
        best = d;
        nearest = i;
      }
    }
    return nearest;
  };
  std::mt19937 random(29);
  int wrong = 0;
  for (int round = 0; round < 30000; ++round) {
    // Random colours, and grays and near-palette colours, where choices are close.
    PackedColor color = static_cast<PackedColor>(random() & 0xFFFFFF);
    if (round % 3 == 1) color = Rgb(color & 0xFF, color & 0xFF, color & 0xFF);
    if (round % 3 == 2)
      color = FullTextPalette[random() % 16].color ^ static_cast<PackedColor>(random() & 0x1F1F1F);
    if (NearestPaletteIndex(color) != plain(color) && ++wrong <= 5) {
      ADD_FAILURE() << "colour " << std::hex << color;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The palette indices of every cell, found with CellColor and a
// PerceptualQuantizer fed one row at a time.
std::vector<std::string> RowByRow(const Raster& source, const ConversionSettings& settings) {
  const std::int32_t columns = source.Width() / settings.CellWidth;
  const std::int32_t rows = source.Height() / settings.CellHeight;
  PerceptualQuantizer quantizer(columns, settings.Mixing);
  std::vector<std::string> lines;
  std::vector<PackedColor> row(static_cast<std::size_t>(columns));
  for (std::int32_t j = 0; j < rows; ++j) {
    for (std::int32_t i = 0; i < columns; ++i) {
      row[i] = CellColor(source, i * settings.CellWidth, j * settings.CellHeight,
                         settings.CellWidth, settings.CellHeight, SamplingMode::Perceptual);
    }
    quantizer.QuantizeRow(j, row.data());
    for (PackedColor index : row) lines.push_back(std::to_string(index * 16));
    lines.emplace_back("-");
  }
  return lines;
}

// A photograph-like source: smooth gradients with noise.
Raster Gradient(std::int32_t width, std::int32_t height, unsigned seed) {
  std::mt19937 random(seed);
  Raster source(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const int r =
          std::min(255, static_cast<int>(255 * x / width) + static_cast<int>(random() % 9));
      const int g =
          std::min(255, static_cast<int>(255 * y / height) + static_cast<int>(random() % 9));
      const int b = (x + y) % 256;
      source.SetPixel(x, y, Rgb(r, g, b));
    }
  }
  return source;
}

TEST(Perceptual, EveryRoadGivesTheSameCells) {
  struct Case {
    const char* name;
    std::int32_t width, height, cellWidth, cellHeight;
  };
  const Case cases[] = {
      // Above half a million pixels: bands of rows on two threads.
      {"1 x 1 cells in several bands on two threads", 1031, 521, 1, 1},
      {"8 x 12 cells on two threads", 1031, 613, 8, 12},
      {"4 x 6 cells with strips, one thread", 203, 131, 4, 6},
  };
  for (const Case& c : cases) {
    const Raster source = Gradient(c.width, c.height, 7);
    for (ColourMixing mixing : kEveryMixing) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << NameOf(mixing));
      const ConversionSettings settings = Perceptual(c.cellWidth, c.cellHeight, mixing);
      const std::vector<std::string> expected = RowByRow(source, settings);

      Preview whole;
      EXPECT_EQ(Lines(BuildCodeLines(source, settings, whole)), expected);

      // Streamed, a band of cell rows at a time, after a first decode that
      // gave up half way with other rows.
      StreamedCodeLines streamed(settings);
      const std::int32_t band = streamed.Begin(source.Width(), source.Height());
      Raster rows(source.Width(), band);
      for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t top = 0; top < source.Height(); top += band) {
          const std::int32_t count = std::min(band, source.Height() - top);
          for (std::int32_t y = 0; y < count; ++y) {
            for (std::int32_t x = 0; x < source.Width(); ++x) {
              rows.SetPixel(x, y, pass == 0 ? Rgb(x % 256, 0, 255) : source.Pixel(x, top + y));
            }
          }
          streamed.Take(top, count, rows);
          if (pass == 0 && top > source.Height() / 2) break;
        }
      }
      Preview streamedPreview;
      EXPECT_EQ(Lines(streamed.Finish(streamedPreview)), expected);
      for (std::int32_t y = 0; y < source.Height(); y += 5) {
        for (std::int32_t x = 0; x < source.Width(); x += 3) {
          ASSERT_EQ(streamedPreview.Pixel(x, y), whole.Pixel(x, y)) << x << ", " << y;
        }
      }
    }
  }
}

TEST(Perceptual, DiffusionCarriesErrorToTheCellsAfter) {
  // Two cells of sRGB 70 (6.1 % light): alone each is nearest to black;
  // diffused, the first is black and hands 7/16 of its 6.1 % too little to
  // the second, which at 8.8 % is nearer to dark gray (21.6 %).
  Raster source(2, 1);
  source.FillRect(0, 0, 2, 1, Rgb(70, 70, 70));
  Preview preview;
  EXPECT_EQ(Lines(BuildCodeLines(source, Perceptual(1, 1, ColourMixing::None), preview)),
            (std::vector<std::string>{"0", "0", "-"}));
  EXPECT_EQ(Lines(BuildCodeLines(source, Perceptual(1, 1, ColourMixing::Diffusion), preview)),
            (std::vector<std::string>{"0", "128", "-"}));
}

TEST(OrderedMixing, EveryShareOfSixteenShowsInEveryFourByFourBlock) {
  std::vector<int> seen(16, 0);
  for (std::int64_t row = 0; row < 4; ++row) {
    for (std::int64_t column = 0; column < 4; ++column) ++seen[OrderedThreshold(row, column)];
  }
  EXPECT_EQ(seen, std::vector<int>(16, 1));
  // The matrix repeats over the grid, from any row and column on.
  EXPECT_EQ(OrderedThreshold(1'000'001, 6), OrderedThreshold(1, 2));
}

// The linear mean of what a field of one colour shows under the ordered
// mixing, over one repeat of the matrix (4 x 4 cells of one pixel).
double MeanDifferenceOfShown(PackedColor field) {
  const std::vector<PackedColor> shown = ChosenColours(field, 4, 4, ColourMixing::Ordered);
  double mean[3] = {0, 0, 0};
  for (PackedColor colour : shown) {
    for (int c = 0; c < 3; ++c) mean[c] += LinearFromSrgb((colour >> (8 * c)) & 0xFF) / 16;
  }
  return DeltaE00(LabFromLinear(mean[0], mean[1], mean[2]),
                  LabFromLinear(LinearFromSrgb(field & 0xFF), LinearFromSrgb((field >> 8) & 0xFF),
                                LinearFromSrgb((field >> 16) & 0xFF)));
}

TEST(OrderedMixing, APaletteColourShowsAloneAndAColourBetweenTwoShowsTheNearestMix) {
  for (unsigned i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const MixPattern pattern = OrderedPattern(FullTextPalette[i].color);
    EXPECT_EQ(pattern.share == 16 ? pattern.light : pattern.dark, i);
    if (pattern.share != 0 && pattern.share != 16) ADD_FAILURE() << "a mix for a palette colour";
    const std::vector<PackedColor> shown =
        ChosenColours(FullTextPalette[i].color, 8, 8, ColourMixing::Ordered);
    EXPECT_EQ(std::set<PackedColor>(shown.begin(), shown.end()),
              std::set<PackedColor>{FullTextPalette[i].color});
  }
  // Fields on the line between two palette colours, each the nearest pair
  // there is: what shows is those two, in the share whose mean in linear
  // light comes nearest to the field of all 17 shares of the pair. (The
  // fields are colours of the table's grid, which are decided as they are.)
  struct Case {
    const char* name;
    unsigned dark, light;
    double share;  // of the light colour, in linear light
  };
  const Case cases[] = {
      {"quarter between black and dark gray", 0, 8, 0.25},
      {"half between dark gray and light gray", 8, 7, 0.5},
      {"three quarters between light gray and white", 7, 15, 0.75},
      {"a third between dark red and red", 4, 12, 1.0 / 3},
      {"two fifths between dark blue and blue", 1, 9, 0.4},
      {"half between dark cyan and cyan", 3, 11, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t field = 0;
    for (int channel = 0; channel < 3; ++channel) {
      const double dark = LinearFromSrgb((FullTextPalette[c.dark].color >> (8 * channel)) & 0xFF);
      const double light = LinearFromSrgb((FullTextPalette[c.light].color >> (8 * channel)) & 0xFF);
      const double mixed = dark + c.share * (light - dark);
      // The nearest 8-bit level in sRGB.
      const double encoded =
          mixed <= 0.0031308 ? 12.92 * mixed : 1.055 * std::pow(mixed, 1 / 2.4) - 0.055;
      field |= static_cast<std::uint32_t>(std::lround(255 * encoded)) << (8 * channel);
    }
    const PackedColor colour = OrderedGridColour(OrderedGridIndex(static_cast<PackedColor>(field)));
    field = static_cast<std::uint32_t>(colour);
    const std::vector<PackedColor> shown = ChosenColours(colour, 4, 4, ColourMixing::Ordered);
    const std::set<PackedColor> colours(shown.begin(), shown.end());
    EXPECT_EQ(colours, (std::set<PackedColor>{FullTextPalette[c.dark].color,
                                              FullTextPalette[c.light].color}));
    // No other share of the two comes nearer.
    const CieLab target =
        LabFromLinear(LinearFromSrgb(field & 0xFF), LinearFromSrgb((field >> 8) & 0xFF),
                      LinearFromSrgb((field >> 16) & 0xFF));
    double nearestOfAll = 1e9;
    for (int lightCount = 0; lightCount <= 16; ++lightCount) {
      double mean[3];
      for (int channel = 0; channel < 3; ++channel) {
        const double dark = LinearFromSrgb((FullTextPalette[c.dark].color >> (8 * channel)) & 0xFF);
        const double light =
            LinearFromSrgb((FullTextPalette[c.light].color >> (8 * channel)) & 0xFF);
        mean[channel] = dark + lightCount / 16.0 * (light - dark);
      }
      nearestOfAll =
          std::min(nearestOfAll, DeltaE00(LabFromLinear(mean[0], mean[1], mean[2]), target));
    }
    EXPECT_NEAR(MeanDifferenceOfShown(colour), nearestOfAll, 1e-9);
  }
}

TEST(OrderedMixing, TheTableHoldsTheDecisionForEveryGridColour) {
  // The table is made once, on one system, by make_ordered_table; this is
  // where a changed decision or another system's arithmetic would show.
  int wrong = 0;
  for (std::uint32_t index = 0; index < (std::uint32_t{1} << 18); ++index) {
    const PackedColor colour = OrderedGridColour(index);
    ASSERT_EQ(OrderedGridIndex(colour), index);
    if (OrderedPattern(colour) != DecideOrderedPattern(colour) && ++wrong <= 5) {
      ADD_FAILURE() << "grid colour " << std::hex << colour;
    }
  }
  EXPECT_EQ(wrong, 0) << "run make_ordered_table (see engine/ordered_table.inc)";
  // Every 8-bit colour takes its nearest grid colour's pattern.
  EXPECT_EQ(OrderedGridIndex(Rgb(2, 255, 130)), OrderedGridIndex(Rgb(0, 253, 130)));
  EXPECT_EQ(OrderedGridColour(OrderedGridIndex(Rgb(128, 192, 255))), Rgb(130, 190, 255));
}

TEST(OrderedMixing, ShowsOnlyColoursAmongTheThreeNearest) {
  // No speck of a far hue: over a spread of colours, what a cell shows is
  // one of the three palette colours nearest to its own colour.
  const auto labOf = [](PackedColor c) {
    return LabFromLinear(LinearFromSrgb(c & 0xFF), LinearFromSrgb((c >> 8) & 0xFF),
                         LinearFromSrgb((c >> 16) & 0xFF));
  };
  std::mt19937 random(11);
  int mixed = 0;
  for (int i = 0; i < 4000; ++i) {
    const auto colour = static_cast<PackedColor>(random() & 0xFFFFFF);
    const MixPattern pattern = DecideOrderedPattern(colour);
    std::vector<std::pair<double, unsigned>> byDistance;
    for (unsigned k = 0; k < 16; ++k) {
      byDistance.emplace_back(DeltaE00(labOf(FullTextPalette[k].color), labOf(colour)), k);
    }
    std::sort(byDistance.begin(), byDistance.end());
    std::set<unsigned> nearest3 = {byDistance[0].second, byDistance[1].second,
                                   byDistance[2].second};
    if (pattern.share > 0) {
      EXPECT_EQ(nearest3.count(pattern.light), 1u) << std::hex << colour;
    }
    if (pattern.share < 16) {
      EXPECT_EQ(nearest3.count(pattern.dark), 1u) << std::hex << colour;
    }
    mixed += pattern.share > 0 && pattern.share < 16 && pattern.light != pattern.dark;
  }
  // And it does mix: a fair part of all colours lies between palette colours.
  EXPECT_GT(mixed, 400);
}

TEST(Perceptual, FormattingErrorStopsAtTheFailingCell) {
  // "%*:d" fails at the first code above 1; the cells up to it are painted.
  Raster source(6, 1);
  source.FillRect(3, 0, 3, 1, Rgb(255, 255, 255));
  Preview preview;
  EXPECT_THROW(BuildCodeLines(source, Perceptual(1, 1, ColourMixing::Diffusion, "%*:d"), preview),
               LineFormatError);
  EXPECT_EQ(preview.Pixel(3, 0), Rgb(255, 255, 255));
  EXPECT_EQ(preview.Pixel(4, 0), 0);
}

}  // namespace
}  // namespace i2v
