// How close each colour mode's cells come to the picture: for every picture
// and cell size, the mean CIEDE2000 difference between each cell's palette
// colour and the cell's true mean colour (taken in linear light), per cell
// and after a Gaussian blur of one cell (sigma = 1 cell, both grids blurred
// in linear light), which is how a grid of cells looks from a step back.
// Beside the modes: the nearest palette colour to each cell's true mean by
// CIE76 (distance in CIELAB) and by CIEDE2000 itself; per cell, no choice
// passes the latter.
//
//   colour_quality [--preview-dir DIR] PICTURE...
//
// bench/colour_quality.sh runs it on the photographs Debian's python3-skimage
// ships.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/conversion.h"
#include "app/defaults.h"
#include "engine/code_generation.h"
#include "engine/perceptual.h"
#include "engine/preview.h"
#include "pictures/bmp_writer.h"

namespace {

using i2v::PackedColor;

struct Linear {
  double r = 0, g = 0, b = 0;
};

using Lab = i2v::CieLab;

Lab LabFromLinear(const Linear& c) { return i2v::LabFromLinear(c.r, c.g, c.b); }

double DeltaE76(const Lab& p, const Lab& q) {
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}

using i2v::DeltaE00;

Linear LinearOf(PackedColor color) {
  const auto c = static_cast<std::uint32_t>(color);
  return {i2v::LinearFromSrgb(c & 0xFF), i2v::LinearFromSrgb((c >> 8) & 0xFF),
          i2v::LinearFromSrgb((c >> 16) & 0xFF)};
}

struct Grid {
  int columns = 0, rows = 0;
  std::vector<Linear> cells;
  Linear& at(int x, int y) { return cells[static_cast<std::size_t>(y) * columns + x]; }
  const Linear& at(int x, int y) const { return cells[static_cast<std::size_t>(y) * columns + x]; }
};

// Separable Gaussian, sigma 1 cell, taps to 3 cells; at the edges the taps
// inside the grid are weighed anew.
Grid Blur(const Grid& in) {
  double w[4];
  for (int d = 0; d < 4; ++d) w[d] = std::exp(-d * d / 2.0);
  const auto pass = [&](const Grid& from, bool across) {
    Grid out = from;
    for (int y = 0; y < from.rows; ++y) {
      for (int x = 0; x < from.columns; ++x) {
        Linear sum;
        double weight = 0;
        for (int d = -3; d <= 3; ++d) {
          const int sx = across ? x + d : x, sy = across ? y : y + d;
          if (sx < 0 || sy < 0 || sx >= from.columns || sy >= from.rows) continue;
          const Linear& c = from.at(sx, sy);
          const double k = w[std::abs(d)];
          sum.r += k * c.r, sum.g += k * c.g, sum.b += k * c.b;
          weight += k;
        }
        out.at(x, y) = {sum.r / weight, sum.g / weight, sum.b / weight};
      }
    }
    return out;
  };
  return pass(pass(in, true), false);
}

double MeanDifference(const Grid& chosen, const Grid& truth) {
  double total = 0;
  for (std::size_t i = 0; i < truth.cells.size(); ++i) {
    total += DeltaE00(LabFromLinear(chosen.cells[i]), LabFromLinear(truth.cells[i]));
  }
  return truth.cells.empty() ? 0 : total / truth.cells.size();
}

struct Score {
  double perCell = 0, blurred = 0;
};

Score ScoreOf(const Grid& chosen, const Grid& truth) {
  return {MeanDifference(chosen, truth), MeanDifference(Blur(chosen), Blur(truth))};
}

Grid TrueMeans(const i2v::Raster& source, int cellWidth, int cellHeight) {
  Grid grid;
  grid.columns = source.Width() / cellWidth;
  grid.rows = source.Height() / cellHeight;
  grid.cells.resize(static_cast<std::size_t>(grid.columns) * grid.rows);
  for (int y = 0; y < grid.rows; ++y) {
    for (int x = 0; x < grid.columns; ++x) {
      Linear sum;
      for (int py = y * cellHeight; py < (y + 1) * cellHeight; ++py) {
        for (int px = x * cellWidth; px < (x + 1) * cellWidth; ++px) {
          const Linear c = LinearOf(source.Pixel(px, py));
          sum.r += c.r, sum.g += c.g, sum.b += c.b;
        }
      }
      const double n = double(cellWidth) * cellHeight;
      grid.at(x, y) = {sum.r / n, sum.g / n, sum.b / n};
    }
  }
  return grid;
}

// The palette colour each cell was painted in.
Grid PaintedCells(const i2v::Preview& preview) {
  Grid grid;
  grid.columns = preview.Columns();
  grid.rows = preview.Rows();
  grid.cells.resize(static_cast<std::size_t>(grid.columns) * grid.rows);
  for (int y = 0; y < grid.rows; ++y) {
    for (int x = 0; x < grid.columns; ++x) {
      grid.at(x, y) = LinearOf(preview.Pixel(x * preview.CellWidth(), y * preview.CellHeight()));
    }
  }
  return grid;
}

Grid NearestBy(const Grid& truth, const std::function<double(const Lab&, const Lab&)>& distance) {
  Lab palette[16];
  Linear paletteLinear[16];
  for (int i = 0; i < 16; ++i) {
    paletteLinear[i] = LinearOf(i2v::FullTextPalette[i].color);
    palette[i] = LabFromLinear(paletteLinear[i]);
  }
  Grid out = truth;
  for (Linear& cell : out.cells) {
    const Lab lab = LabFromLinear(cell);
    int best = 0;
    for (int i = 1; i < 16; ++i) {
      if (distance(lab, palette[i]) < distance(lab, palette[best])) best = i;
    }
    cell = paletteLinear[best];
  }
  return out;
}

struct Mode {
  const char* name;
  i2v::SamplingMode mode;
  bool diffusion;
};

constexpr Mode kModes[] = {
    {"summing", i2v::SamplingMode::Summing, false},
    {"selection", i2v::SamplingMode::Selection, false},
    {"perceptual", i2v::SamplingMode::Perceptual, false},
    {"perceptual+diffusion", i2v::SamplingMode::Perceptual, true},
};
constexpr int kColumns = std::size(kModes) + 2;
const char* const kBoundNames[] = {"nearest by CIE76", "nearest by CIEDE2000"};

std::string BaseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  return name.substr(0, name.find_last_of('.'));
}

}  // namespace

int main(int argc, char** argv) {
  std::string previewDir;
  std::vector<std::string> pictures;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--preview-dir" && i + 1 < argc) {
      previewDir = argv[++i];
    } else {
      pictures.push_back(argument);
    }
  }
  if (pictures.empty()) {
    std::fprintf(stderr, "usage: colour_quality [--preview-dir DIR] PICTURE...\n");
    return 2;
  }
  const int kCellSizes[][2] = {{8, 12}, {4, 6}};
  std::vector<Score> totals(kColumns);
  int runs = 0;
  std::printf("mean CIEDE2000 per cell / after a sigma = 1 cell blur\n\n");
  std::printf("%-22s %5s", "picture", "cell");
  for (const Mode& mode : kModes) std::printf(" | %-20s", mode.name);
  for (const char* bound : kBoundNames) std::printf(" | %-20s", bound);
  std::printf("\n");
  try {
    for (const std::string& path : pictures) {
      i2v::Picture picture = i2v::LoadPictureFile(path);
      const i2v::Raster& source = i2v::TakeAsRaster(picture);
      for (const auto& size : kCellSizes) {
        const Grid truth = TrueMeans(source, size[0], size[1]);
        std::vector<Score> scores;
        for (const Mode& mode : kModes) {
          i2v::ConversionSettings settings;
          settings.CellWidth = size[0];
          settings.CellHeight = size[1];
          settings.SamplingMode = mode.mode;
          settings.ErrorDiffusion = mode.diffusion;
          settings.LineTemplate = i2v::defaults::kLineTemplate;
          i2v::Preview preview;
          i2v::BuildCodeLines(source, settings, preview);
          scores.push_back(ScoreOf(PaintedCells(preview), truth));
          if (!previewDir.empty() && size[0] == 4) {
            i2v::SavePreviewFile(previewDir + "/" + BaseName(path) + "." + mode.name + ".bmp",
                                 preview);
          }
        }
        scores.push_back(ScoreOf(NearestBy(truth, DeltaE76), truth));
        scores.push_back(ScoreOf(NearestBy(truth, DeltaE00), truth));
        std::printf("%-22s %2dx%-2d", BaseName(path).c_str(), size[0], size[1]);
        for (std::size_t i = 0; i < scores.size(); ++i) {
          std::printf(" | %8.2f / %8.2f  ", scores[i].perCell, scores[i].blurred);
          totals[i].perCell += scores[i].perCell;
          totals[i].blurred += scores[i].blurred;
        }
        std::printf("\n");
        ++runs;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::printf("%-22s %5s", "mean", "");
  for (const Score& total : totals) {
    std::printf(" | %8.2f / %8.2f  ", total.perCell / runs, total.blurred / runs);
  }
  std::printf("\n");
  return 0;
}
