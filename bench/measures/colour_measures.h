// How close a grid of palette cells comes to a picture, as the benchmarks
// measure it. Every measure compares two grids of cells in linear light: the
// colours the cells were given and each cell's true mean colour.
//   per cell   the mean CIEDE2000 difference, cell by cell
//   p95        the 95th percentile of those differences: far-off cells
//   blur       the mean difference after a Gaussian blur of one cell, both
//              grids blurred: cells seen from a step back, blended
//   S-CIELAB   the mean difference after both grids are filtered as the
//              eye filters a picture at a viewing distance (Zhang and
//              Wandell's spatial CIELAB), each cell a uniform block as big as
//              a console character shows it: the console as a player sees it
#pragma once

#include <cstddef>
#include <vector>

#include "engine/types.h"

namespace i2v::measures {

struct Linear {
  double r = 0, g = 0, b = 0;
};

struct Grid {
  int columns = 0, rows = 0;
  std::vector<Linear> cells;  // row by row

  Grid() = default;
  Grid(int columns, int rows);
  Linear& at(int x, int y) { return cells[static_cast<std::size_t>(y) * columns + x]; }
  const Linear& at(int x, int y) const { return cells[static_cast<std::size_t>(y) * columns + x]; }
};

// An 8-bit sRGB colour (red in the lowest byte) in linear light.
Linear LinearOf(PackedColor color);

// The CIEDE2000 difference of every cell of `chosen` from its cell of
// `truth` (grids of one size), row by row.
std::vector<double> CellDifferences(const Grid& chosen, const Grid& truth);

double Mean(const std::vector<double>& values);

// The `fraction` quantile (0.95 for p95), between the two nearest ranks by
// linear interpolation.
double Quantile(std::vector<double> values, double fraction);

// A separable Gaussian, sigma one cell, taps to three cells; at the edges the
// taps inside the grid are weighed anew.
Grid BlurByOneCell(const Grid& grid);

// How the console is seen: cells per degree of visual angle across, and
// cells `cellAspect` times taller than wide.
struct Viewing {
  double cellsPerDegree = 2;
  double cellAspect = 1.5;
};

// Mean S-CIELAB difference (CIEDE2000 after the filters) between two grids
// of one size, seen as `viewing` says. Each cell is drawn as a block of
// 8 x 12 samples (so that a sample is as tall as it is wide for the usual
// 1.5); the filters' Gaussians are cut at four standard deviations and
// mirror the picture at its edges. Identical grids give 0, and grids of one
// colour each give that colour pair's CIEDE2000.
double SCielab(const Grid& chosen, const Grid& truth, const Viewing& viewing);

}  // namespace i2v::measures
