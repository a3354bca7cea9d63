/*
 * Measures how far one grid of linear-light cell colours lies from another, either cell by cell or
 * as it appears at a given number of cells per degree. For the second, each grid is turned into
 * opponent channels, every channel is blurred by its own sum of Gaussians, and the samples go back
 * through XYZ and linear sRGB to CIELAB, where the colour differences are averaged. The
 * cell-by-cell road skips the blur and returns a list that the mean and quantile helpers can
 * condense. A simpler one-cell blur gives back a grid, which can be fed to either measure.
 */
#include "bench/measures/colour_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "engine/colour_space.h"
#include "engine/perceptual.h"

namespace i2v::measures {

namespace {

// Samples across one cell; the count down follows from the cell's aspect, which keeps samples
// about square.
constexpr int kSamplesAcross = 8;

// Each opponent channel's filter: a weighted sum of Gaussians, each given
// by its full width at half maximum in degrees.
struct Spread {
  double weight;
  double widthAtHalf;
};
// Indexed like the rows of kOpponentOfXyz. The weights of each channel add up to 1 (1.00327 +
// 0.114416 - 0.117686 in the first), so an even area keeps its value through the filter.
const std::vector<Spread> kChannelFilters[3] = {
    {{1.00327, 0.05}, {0.114416, 0.225}, {-0.117686, 7.0}},
    {{0.616725, 0.0685}, {0.383275, 0.826}},
    {{0.567885, 0.092}, {0.432115, 0.6451}},
};

// A dense row-major matrix of doubles.
struct Dense {
  int rows = 0, columns = 0;
  std::vector<double> v;
  // Starts at zero because the filter code builds its matrices up with +=.
  Dense(int r, int c) : rows(r), columns(c), v(static_cast<std::size_t>(r) * c, 0.0) {}
  double& at(int r, int c) { return v[static_cast<std::size_t>(r) * columns + c]; }
  double at(int r, int c) const { return v[static_cast<std::size_t>(r) * columns + c]; }
};

// The filter along one axis as a matrix from cells to samples: sample i
// gets, from each cell, the Gaussian's taps that fall on that cell's
// samples. The Gaussian has standard deviation `sigma` samples, taps to
// ceil(4 sigma), sums to 1, and mirrors the line of samples at its ends
// (... c b a | a b c ...).
Dense CellsToSamples(int cells, int perCell, double sigma) {
  const int samples = cells * perCell;
  // At least one tap on each side, however narrow the Gaussian; a sigma of 0.5 gives a reach of 2
  // and 5 taps. Sigma must be above 0, or the centre tap becomes 0 / 0.
  const int reach = std::max(1, static_cast<int>(std::ceil(4 * sigma)));
  std::vector<double> taps(static_cast<std::size_t>(2 * reach + 1));
  double sum = 0;
  for (int k = 0; k <= 2 * reach; ++k) {
    const int t = k - reach;
    sum += taps[static_cast<std::size_t>(k)] = std::exp(-double(t) * t / (2 * sigma * sigma));
  }
  // Dividing by the sum makes up for the cut tails, so each row of the matrix adds up to 1.
  for (double& tap : taps) tap /= sum;
  Dense matrix(samples, cells);
  for (int i = 0; i < samples; ++i) {
    for (int k = 0; k <= 2 * reach; ++k) {
      // The mirrored line repeats every 2 * samples, so even a reach longer than the line folds
      // back into it. With 16 samples, -1 becomes 31 and then 0, and 16 becomes 15. The remainder
      // can be negative in C++, hence the correction.
      long j = (static_cast<long>(i) + k - reach) % (2L * samples);
      if (j < 0) j += 2L * samples;
      if (j >= samples) j = 2L * samples - 1 - j;
      // Samples of one cell share its colour, so their taps are added into one entry.
      matrix.at(i, static_cast<int>(j / perCell)) += taps[static_cast<std::size_t>(k)];
    }
  }
  return matrix;
}

Dense Transposed(const Dense& m) {
  Dense t(m.columns, m.rows);
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.columns; ++c) t.at(c, r) = m.at(r, c);
  }
  return t;
}

// The three filtered opponent channels of a grid, as CIELAB per sample.
std::vector<CieLab> FilteredLab(const Grid& grid, const Viewing& viewing) {
  // An aspect of 1.5, height over width, gives 12 samples down.
  const int samplesDown = static_cast<int>(std::lround(kSamplesAcross * viewing.cellAspect));
  const int height = grid.rows * samplesDown;
  const int width = grid.columns * kSamplesAcross;
  // Samples per degree across and down; a full width at half maximum is
  // 2 sqrt(2 ln 2) standard deviations.
  const double acrossPerDegree = viewing.cellsPerDegree * kSamplesAcross;
  // Uses the rounded count, so the scale fits the samples really taken: an aspect of 2.1 gives 17
  // samples, and 17 / 2.1 is about 8.1 per cell width, not 8.
  const double downPerDegree = viewing.cellsPerDegree * samplesDown / viewing.cellAspect;
  const double toSigma = 1 / (2 * std::sqrt(2 * std::log(2.0)));

  std::vector<Dense> channels;
  for (int c = 0; c < 3; ++c) {
    Dense opponent(grid.rows, grid.columns);
    for (int y = 0; y < grid.rows; ++y) {
      for (int x = 0; x < grid.columns; ++x) {
        const Linear& cell = grid.at(x, y);
        double value = 0;
        for (int k = 0; k < 3; ++k) {
          value += kOpponentOfXyz[c][k] *
                   (kXyzOfLinearSrgb[k][0] * cell.r + kXyzOfLinearSrgb[k][1] * cell.g +
                    kXyzOfLinearSrgb[k][2] * cell.b);
        }
        opponent.at(y, x) = value;
      }
    }
    Dense filtered(height, width);
    for (const Spread& spread : kChannelFilters[c]) {
      const Dense down =
          CellsToSamples(grid.rows, samplesDown, spread.widthAtHalf * downPerDegree * toSigma);
      // Transposed so that the innermost loop below runs along a row in memory.
      const Dense across = Transposed(CellsToSamples(
          grid.columns, kSamplesAcross, spread.widthAtHalf * acrossPerDegree * toSigma));
      // filtered += weight * down * opponent * across (cells to samples on
      // both axes).
      Dense half(height, grid.columns);
      // The two-dimensional Gaussian splits into a pass down and a pass across, which costs far
      // less than one joint sum per sample.
      for (int i = 0; i < height; ++i) {
        for (int y = 0; y < grid.rows; ++y) {
          const double d = down.at(i, y);
          // Cells beyond the reach of the taps have weight 0 and are passed over.
          if (d == 0) continue;
          for (int x = 0; x < grid.columns; ++x) half.at(i, x) += d * opponent.at(y, x);
        }
      }
      for (int i = 0; i < height; ++i) {
        for (int x = 0; x < grid.columns; ++x) {
          // The weight enters in this pass only, so each Gaussian's share is counted once in the
          // sum.
          const double h = spread.weight * half.at(i, x);
          if (h == 0) continue;
          for (int j = 0; j < width; ++j) filtered.at(i, j) += h * across.at(x, j);
        }
      }
    }
    channels.push_back(std::move(filtered));
  }

  const Matrix3 fromOpponent = Inverse(kOpponentOfXyz);
  const Matrix3 fromXyz = Inverse(kXyzOfLinearSrgb);
  std::vector<CieLab> lab(static_cast<std::size_t>(height) * width);
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      double xyz[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) xyz[k] += fromOpponent[k][c] * channels[c].at(i, j);
      }
      // Through linear sRGB to the engine's CIELAB, which holds the white.
      double rgb[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) rgb[k] += fromXyz[k][c] * xyz[c];
      }
      lab[static_cast<std::size_t>(i) * width + j] = LabFromLinear(rgb[0], rgb[1], rgb[2]);
    }
  }
  return lab;
}

}  // namespace

Grid::Grid(int columns_, int rows_)
    : columns(columns_), rows(rows_), cells(static_cast<std::size_t>(columns_) * rows_) {}

// Red sits in the lowest byte: 0x0080FF is red 255, green 128, blue 0.
Linear LinearOf(PackedColor color) {
  const auto c = static_cast<std::uint32_t>(color);
  return {LinearFromSrgb(c & 0xFF), LinearFromSrgb((c >> 8) & 0xFF),
          LinearFromSrgb((c >> 16) & 0xFF)};
}

std::vector<double> CellDifferences(const Grid& chosen, const Grid& truth) {
  if (chosen.cells.size() != truth.cells.size()) throw std::invalid_argument("grids of two sizes");
  std::vector<double> differences(truth.cells.size());
  for (std::size_t i = 0; i < truth.cells.size(); ++i) {
    const Linear& a = chosen.cells[i];
    const Linear& b = truth.cells[i];
    differences[i] = DeltaE00(LabFromLinear(a.r, a.g, a.b), LabFromLinear(b.r, b.g, b.b));
  }
  return differences;
}

double Mean(const std::vector<double>& values) {
  double total = 0;
  for (double v : values) total += v;
  return values.empty() ? 0 : total / static_cast<double>(values.size());
}

// Takes its list by value, so sorting leaves the caller's order alone. The fraction runs from 0 to
// 1 and falls between neighbours in proportion: 0.75 of {1, 2, 3, 10} is position 2.25, so 3 + 7 *
// 0.25 = 4.75.
double Quantile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = fraction * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(at));
  // At fraction 1 the lower index is already the last, so the upper one is held there.
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

Grid BlurByOneCell(const Grid& grid) {
  double w[4];
  // Standard deviation of one cell: the weights are 1, 0.607, 0.135 and 0.011.
  for (int d = 0; d < 4; ++d) w[d] = std::exp(-d * d / 2.0);
  const auto pass = [&](const Grid& from, bool across) {
    Grid out = from;
    for (int y = 0; y < from.rows; ++y) {
      for (int x = 0; x < from.columns; ++x) {
        Linear sum;
        double weight = 0;
        for (int d = -3; d <= 3; ++d) {
          const int sx = across ? x + d : x, sy = across ? y : y + d;
          // Cells past the edge are left out, and dividing by the weight actually used keeps an
          // even grid even up to its border.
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
  // Each pass reads one grid and writes another, so no sum picks up values already blurred in that
  // pass.
  return pass(pass(grid, true), false);
}

double SCielab(const Grid& chosen, const Grid& truth, const Viewing& viewing) {
  if (chosen.columns != truth.columns || chosen.rows != truth.rows) {
    throw std::invalid_argument("grids of two sizes");
  }
  // Returning here avoids a remainder by zero samples in the filter and a division by zero in the
  // mean.
  if (truth.cells.empty()) return 0;
  const std::vector<CieLab> a = FilteredLab(chosen, viewing);
  const std::vector<CieLab> b = FilteredLab(truth, viewing);
  double total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) total += DeltaE00(a[i], b[i]);
  return total / static_cast<double>(a.size());
}

}  // namespace i2v::measures
