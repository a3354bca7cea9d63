// How close each colour mode's cells come to the picture, measured against
// each cell's true mean colour (taken in linear light), two ways:
//
// 1. Fixed cells (8 x 12 and 4 x 6): the mean CIEDE2000 per cell and after a
//    Gaussian blur of one cell (the cells seen from a step back).
// 2. The console view: each picture on a grid 80 cells wide (cell width =
//    picture width div 80, cell height that times 1.5, rounded), as a game's
//    console shows it, one large character a cell. Per cell, p95 (the 95th
//    percentile of the per-cell differences: far-off cells), S-CIELAB at 2
//    and 4 cells per degree (a console filling a screen, and one in a
//    window), and the blur of one cell.
//
// Beside the modes: the nearest palette colour to each cell's true mean by
// CIE76 (distance in CIELAB) and by CIEDE2000 itself; per cell, no choice
// passes the latter.
//
//   colour_quality [--preview-dir DIR] [--sheet-dir DIR] PICTURE...
//
// --preview-dir writes each mode's 4 x 6 preview as a BMP file; --sheet-dir
// writes, per picture, the picture beside its 80-column cells without
// mixing, with error diffusion and with the ordered mixing, each cell drawn
// 8 x 12 pixels as on a console (PNG). bench/colour_quality.sh runs it on
// the photographs Debian's python3-skimage ships.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/conversion.h"
#include "app/defaults.h"
#include "bench/measures/colour_measures.h"
#include "engine/code_generation.h"
#include "engine/perceptual.h"
#include "engine/preview.h"
#include "pictures/bmp_writer.h"
#include "pictures/png_writer.h"

namespace {

using i2v::CieLab;
using i2v::PackedColor;
using i2v::measures::Grid;
using i2v::measures::Linear;

CieLab LabOf(const Linear& c) { return i2v::LabFromLinear(c.r, c.g, c.b); }

double DeltaE76(const CieLab& p, const CieLab& q) {
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}

Grid TrueMeans(const i2v::Raster& source, int cellWidth, int cellHeight) {
  Grid grid(source.Width() / cellWidth, source.Height() / cellHeight);
  for (int y = 0; y < grid.rows; ++y) {
    for (int x = 0; x < grid.columns; ++x) {
      Linear sum;
      for (int py = y * cellHeight; py < (y + 1) * cellHeight; ++py) {
        for (int px = x * cellWidth; px < (x + 1) * cellWidth; ++px) {
          const Linear c = i2v::measures::LinearOf(source.Pixel(px, py));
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
  Grid grid(preview.Columns(), preview.Rows());
  for (int y = 0; y < grid.rows; ++y) {
    for (int x = 0; x < grid.columns; ++x) {
      grid.at(x, y) =
          i2v::measures::LinearOf(preview.Pixel(x * preview.CellWidth(), y * preview.CellHeight()));
    }
  }
  return grid;
}

Grid NearestBy(const Grid& truth,
               const std::function<double(const CieLab&, const CieLab&)>& distance) {
  CieLab palette[16];
  Linear paletteLinear[16];
  for (int i = 0; i < 16; ++i) {
    paletteLinear[i] = i2v::measures::LinearOf(i2v::FullTextPalette[i].color);
    palette[i] = LabOf(paletteLinear[i]);
  }
  Grid out = truth;
  for (Linear& cell : out.cells) {
    const CieLab lab = LabOf(cell);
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
  i2v::ColourMixing mixing;
};

constexpr Mode kModes[] = {
    {"summing", i2v::SamplingMode::Summing, i2v::ColourMixing::None},
    {"selection", i2v::SamplingMode::Selection, i2v::ColourMixing::None},
    {"perceptual", i2v::SamplingMode::Perceptual, i2v::ColourMixing::None},
    {"perceptual+ordered", i2v::SamplingMode::Perceptual, i2v::ColourMixing::Ordered},
    {"perceptual+diffusion", i2v::SamplingMode::Perceptual, i2v::ColourMixing::Diffusion},
};
const char* const kBoundNames[] = {"nearest by CIE76", "nearest by CIEDE2000"};
constexpr std::size_t kColumns = std::size(kModes) + std::size(kBoundNames);

i2v::Preview Converted(const i2v::Raster& source, const Mode& mode, int cellWidth, int cellHeight) {
  i2v::ConversionSettings settings;
  settings.CellWidth = cellWidth;
  settings.CellHeight = cellHeight;
  settings.SamplingMode = mode.mode;
  settings.Mixing = mode.mixing;
  settings.LineTemplate = i2v::defaults::kLineTemplate;
  i2v::Preview preview;
  i2v::BuildCodeLines(source, settings, preview);
  return preview;
}

// The grids every mode and bound gives for one cell size, then the truth.
std::vector<Grid> AllGrids(const i2v::Raster& source, int cellWidth, int cellHeight,
                           const Grid& truth,
                           const std::function<void(const Mode&, const i2v::Preview&)>& seen = {}) {
  std::vector<Grid> grids;
  for (const Mode& mode : kModes) {
    const i2v::Preview preview = Converted(source, mode, cellWidth, cellHeight);
    if (seen) seen(mode, preview);
    grids.push_back(PaintedCells(preview));
  }
  grids.push_back(NearestBy(truth, DeltaE76));
  grids.push_back(NearestBy(truth, i2v::DeltaE00));
  return grids;
}

struct FixedScore {
  double perCell = 0, blurred = 0;
};

struct ConsoleScore {
  double perCell = 0, p95 = 0, near = 0, far = 0, blurred = 0;
};

ConsoleScore ConsoleScoreOf(const Grid& chosen, const Grid& truth) {
  const std::vector<double> differences = i2v::measures::CellDifferences(chosen, truth);
  ConsoleScore score;
  score.perCell = i2v::measures::Mean(differences);
  score.p95 = i2v::measures::Quantile(differences, 0.95);
  score.near = i2v::measures::SCielab(chosen, truth, {2, 1.5});
  score.far = i2v::measures::SCielab(chosen, truth, {4, 1.5});
  score.blurred = i2v::measures::Mean(i2v::measures::CellDifferences(
      i2v::measures::BlurByOneCell(chosen), i2v::measures::BlurByOneCell(truth)));
  return score;
}

std::string BaseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  return name.substr(0, name.find_last_of('.'));
}

// The sheet of one picture: the picture scaled to the panels' size, then
// each panel's cells drawn 8 x 12 pixels, with a white gap between panels.
// A preview of 1 x 1 cells holds its pixels.
void SaveSheet(const std::string& path, const i2v::Raster& source,
               const std::vector<Grid>& panels) {
  constexpr int kCellWidth = 8, kCellHeight = 12, kGap = 8;
  const int panelWidth = panels[0].columns * kCellWidth;
  const int panelHeight = panels[0].rows * kCellHeight;
  const int count = static_cast<int>(panels.size()) + 1;
  const int width = count * panelWidth + (count - 1) * kGap;
  i2v::Preview sheet;
  sheet.Resize(width, panelHeight);
  sheet.SetCellGrid(1, 1, width, panelHeight);
  for (int y = 0; y < panelHeight; ++y) {
    for (int x = 0; x < width; ++x) sheet.PaintCell(x, y, 0xFFFFFF);
  }
  // The picture's part the cells cover, by area in linear light.
  const int sourceWidth = panels[0].columns * (source.Width() / panels[0].columns);
  const int sourceHeight = panels[0].rows * (source.Height() / panels[0].rows);
  const auto encode = [](double linear) {
    const double v = std::clamp(linear, 0.0, 1.0);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(255 * e));
  };
  for (int y = 0; y < panelHeight; ++y) {
    for (int x = 0; x < panelWidth; ++x) {
      const int left = x * sourceWidth / panelWidth,
                right = std::max(left + 1, (x + 1) * sourceWidth / panelWidth);
      const int top = y * sourceHeight / panelHeight,
                bottom = std::max(top + 1, (y + 1) * sourceHeight / panelHeight);
      Linear sum;
      for (int sy = top; sy < bottom; ++sy) {
        for (int sx = left; sx < right; ++sx) {
          const Linear c = i2v::measures::LinearOf(source.Pixel(sx, sy));
          sum.r += c.r, sum.g += c.g, sum.b += c.b;
        }
      }
      const double n = double(right - left) * (bottom - top);
      sheet.PaintCell(x, y, encode(sum.r / n) | encode(sum.g / n) << 8 | encode(sum.b / n) << 16);
    }
  }
  for (std::size_t p = 0; p < panels.size(); ++p) {
    const int left = static_cast<int>(p + 1) * (panelWidth + kGap);
    for (int y = 0; y < panelHeight; ++y) {
      for (int x = 0; x < panelWidth; ++x) {
        const Linear& c = panels[p].at(x / kCellWidth, y / kCellHeight);
        sheet.PaintCell(left + x, y, encode(c.r) | encode(c.g) << 8 | encode(c.b) << 16);
      }
    }
  }
  i2v::SavePreviewPngFile(path, sheet);
}

void PrintHeader(const char* measures) {
  std::printf("%-22s %7s", "picture", "cells");
  for (const Mode& mode : kModes)
    std::printf(" | %-*s", static_cast<int>(std::strlen(measures)), mode.name);
  for (const char* bound : kBoundNames)
    std::printf(" | %-*s", static_cast<int>(std::strlen(measures)), bound);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string previewDir, sheetDir;
  std::vector<std::string> pictures;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--preview-dir" && i + 1 < argc) {
      previewDir = argv[++i];
    } else if (argument == "--sheet-dir" && i + 1 < argc) {
      sheetDir = argv[++i];
    } else {
      pictures.push_back(argument);
    }
  }
  if (pictures.empty()) {
    (void)std::fprintf(stderr,
                       "usage: colour_quality [--preview-dir DIR] [--sheet-dir DIR] PICTURE...\n");
    return 2;
  }
  try {
    std::vector<i2v::Picture> loaded;
    loaded.reserve(pictures.size());
    for (const std::string& path : pictures) loaded.push_back(i2v::LoadPictureFile(path));

    std::printf("Fixed cells: mean CIEDE2000 per cell / after a sigma = 1 cell blur\n\n");
    const char* fixedColumns = "per cell / blurred ";
    PrintHeader(fixedColumns);
    const int kCellSizes[][2] = {{8, 12}, {4, 6}};
    std::vector<FixedScore> fixedTotals(kColumns);
    int fixedRuns = 0;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
      const i2v::Raster& source = i2v::TakeAsRaster(loaded[p]);
      for (const auto& size : kCellSizes) {
        const Grid truth = TrueMeans(source, size[0], size[1]);
        const std::vector<Grid> grids = AllGrids(
            source, size[0], size[1], truth, [&](const Mode& mode, const i2v::Preview& preview) {
              if (!previewDir.empty() && size[0] == 4) {
                i2v::SavePreviewFile(
                    previewDir + "/" + BaseName(pictures[p]) + "." + mode.name + ".bmp", preview);
              }
            });
        std::printf("%-22s %3dx%-3d", BaseName(pictures[p]).c_str(), size[0], size[1]);
        for (std::size_t i = 0; i < grids.size(); ++i) {
          const double perCell =
              i2v::measures::Mean(i2v::measures::CellDifferences(grids[i], truth));
          const double blurred = i2v::measures::Mean(i2v::measures::CellDifferences(
              i2v::measures::BlurByOneCell(grids[i]), i2v::measures::BlurByOneCell(truth)));
          std::printf(" | %8.2f / %8.2f", perCell, blurred);
          fixedTotals[i].perCell += perCell;
          fixedTotals[i].blurred += blurred;
        }
        std::printf("\n");
        ++fixedRuns;
      }
    }
    std::printf("%-22s %7s", "mean", "");
    for (const FixedScore& total : fixedTotals) {
      std::printf(" | %8.2f / %8.2f", total.perCell / fixedRuns, total.blurred / fixedRuns);
    }
    std::printf("\n\n");

    std::printf(
        "The console view, 80 cells across (cells 1.5 times taller than wide): per cell, p95, "
        "S-CIELAB at 2 and 4 cells a degree, blurred\n\n");
    const char* consoleColumns = "cell  p95   S2    S4    blur ";
    PrintHeader(consoleColumns);
    std::vector<ConsoleScore> consoleTotals(kColumns);
    for (std::size_t p = 0; p < pictures.size(); ++p) {
      const i2v::Raster& source = i2v::TakeAsRaster(loaded[p]);
      const int cellWidth = std::max(1, source.Width() / 80);
      const int cellHeight = std::max(1, static_cast<int>(std::lround(1.5 * cellWidth)));
      const Grid truth = TrueMeans(source, cellWidth, cellHeight);
      const std::vector<Grid> grids = AllGrids(source, cellWidth, cellHeight, truth);
      std::printf("%-22s %3dx%-3d", BaseName(pictures[p]).c_str(), cellWidth, cellHeight);
      for (std::size_t i = 0; i < grids.size(); ++i) {
        const ConsoleScore s = ConsoleScoreOf(grids[i], truth);
        std::printf(" | %5.2f %5.2f %5.2f %5.2f %5.2f", s.perCell, s.p95, s.near, s.far, s.blurred);
        ConsoleScore& t = consoleTotals[i];
        t.perCell += s.perCell, t.p95 += s.p95, t.near += s.near, t.far += s.far,
            t.blurred += s.blurred;
      }
      std::printf("\n");
      if (!sheetDir.empty()) {
        // kModes: perceptual (2), +ordered (3), +diffusion (4).
        SaveSheet(sheetDir + "/" + BaseName(pictures[p]) + ".png", source,
                  {grids[2], grids[4], grids[3]});
      }
    }
    const double n = static_cast<double>(pictures.size());
    std::printf("%-22s %7s", "mean", "");
    for (const ConsoleScore& t : consoleTotals) {
      std::printf(" | %5.2f %5.2f %5.2f %5.2f %5.2f", t.perCell / n, t.p95 / n, t.near / n,
                  t.far / n, t.blurred / n);
    }
    std::printf("\n");
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
