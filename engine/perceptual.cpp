// The perceptual colour mode: linear-light cell means, nearest palette
// colour by CIEDE2000, and error diffusion across cells.
#include "engine/perceptual.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "engine/colour_space.h"
#include "engine/ordered_mixing.h"

namespace i2v {

namespace {

// The sRGB transfer function: a straight segment near black, a 2.4 power
// above it.
double DecodeSrgb(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Linear light is summed in units of 1/65535: a cell of 2^28 pixels (the
// picture limit) sums below 2^44, exact in 64 bits.
constexpr double kLinearScale = 65535.0;

struct LinearTables {
  std::uint32_t linear16[256];  // round(65535 * linear)
  double linear[256];
  // threshold[k]: the linear value, in 1/65535 units, halfway in sRGB between
  // the 8-bit levels k and k + 1. A mean encodes to the number of thresholds
  // at or below it: the nearest level as sRGB measures it.
  double threshold[255];
  // level[v >> 4]: the 8-bit level of the linear value v (1/65535 units)
  // rounded down to a multiple of 16, at most one or two levels below the
  // level of v itself (levels lie at least 19 units apart).
  std::uint8_t level[4096];
};

LinearTables MakeLinearTables() {
  LinearTables t{};
  for (unsigned k = 0; k < 256; ++k) {
    t.linear[k] = DecodeSrgb(k / 255.0);
    t.linear16[k] = static_cast<std::uint32_t>(std::lround(kLinearScale * t.linear[k]));
  }
  for (unsigned k = 0; k < 255; ++k) t.threshold[k] = kLinearScale * DecodeSrgb((k + 0.5) / 255.0);
  unsigned level = 0;
  for (unsigned bucket = 0; bucket < 4096; ++bucket) {
    while (level < 255 && t.threshold[level] <= bucket * 16.0) ++level;
    t.level[bucket] = static_cast<std::uint8_t>(level);
  }
  return t;
}

const LinearTables kTables = MakeLinearTables();

// The 8-bit level of a linear value in 1/65535 units, [0, 65535]: the
// number of thresholds at or below it.
unsigned EncodeLevel(double linear16) {
  unsigned level = kTables.level[static_cast<unsigned>(linear16) >> 4];
  while (level < 255 && kTables.threshold[level] <= linear16) ++level;
  return level;
}

unsigned EncodeMean(std::uint64_t sum, std::uint64_t count) {
  return EncodeLevel(static_cast<double>(sum) / static_cast<double>(count));
}

// The cube root of x > 0 to double precision: a first guess from the
// exponent bits (a third of the exponent, and of the mantissa as a rough
// logarithm), then two Halley steps, each of which triples the correct digits.
double CubeRoot(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = bits / 3 + 0x2A9F7893782DA1CEull;
  double y;
  std::memcpy(&y, &bits, sizeof y);
  for (int step = 0; step < 2; ++step) {
    const double y3 = y * y * y;
    y *= (y3 + 2 * x) / (2 * y3 + x);
  }
  return y;
}

}  // namespace

CieLab LabFromLinear(double red, double green, double blue) {
  constexpr const Matrix3& m = kXyzOfLinearSrgb;
  const double x = (m[0][0] * red + m[0][1] * green + m[0][2] * blue) / 0.95047;
  const double y = m[1][0] * red + m[1][1] * green + m[1][2] * blue;
  const double z = (m[2][0] * red + m[2][1] * green + m[2][2] * blue) / 1.08883;
  // The cube root, with a straight segment near black.
  const auto f = [](double t) {
    return t > 216.0 / 24389.0 ? CubeRoot(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  const double fx = f(x);
  const double fy = f(y);
  const double fz = f(z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

namespace {

struct PaletteSpace {
  std::array<double, 3> linear[16];
  CieLab lab[16];
  double chroma[16];
};

PaletteSpace MakePaletteSpace() {
  PaletteSpace p{};
  for (std::size_t i = 0; i < FullTextPalette.size(); ++i) {
    const auto color = static_cast<std::uint32_t>(FullTextPalette[i].color);
    for (unsigned c = 0; c < 3; ++c) p.linear[i][c] = kTables.linear[(color >> (8 * c)) & 0xFF];
    p.lab[i] = LabFromLinear(p.linear[i][0], p.linear[i][1], p.linear[i][2]);
    p.chroma[i] = std::hypot(p.lab[i].a, p.lab[i].b);
  }
  return p;
}

const PaletteSpace kPalette = MakePaletteSpace();

}  // namespace

const std::array<double, 3>& PaletteLinear(unsigned index) { return kPalette.linear[index]; }

const CieLab& PaletteLab(unsigned index) { return kPalette.lab[index]; }

namespace {

// How many colours, nearest by CIE94 (graphic arts weights), CIEDE2000
// decides between. Over the photographs of bench/colour_quality.sh, three
// give a mean CIEDE2000 per cell within 2 % of deciding among all sixteen,
// at a fifth of the cost.
constexpr unsigned kShortlist = 3;

// How far beyond the gamut, in linear light, a cell's colour plus its
// handed error may reach before it is clamped.
constexpr double kErrorSlack = 0.5;

}  // namespace

double LinearFromSrgb(unsigned channel) { return kTables.linear[channel & 0xFF]; }

PackedColor LinearMean(const Raster& source, std::int32_t left, std::int32_t top,
                       std::int32_t right, std::int32_t bottom) {
  if (right - left == 1 && bottom - top == 1) return source.Pixel(left, top) & 0xFFFFFF;
  const std::uint32_t* linear = kTables.linear16;
  std::uint64_t red = 0;
  std::uint64_t green = 0;
  std::uint64_t blue = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    const PackedColor* row = source.Row(y);
    // A row of a cell fits 32-bit sums for up to 65537 pixels; wider ones
    // are added in pieces of that many.
    for (std::int32_t x = left; x < right;) {
      const auto end =
          static_cast<std::int32_t>(std::min<std::int64_t>(right, std::int64_t{x} + 65536));
      std::uint32_t r = 0;
      std::uint32_t g = 0;
      std::uint32_t b = 0;
      for (; x < end; ++x) {
        const auto pixel = static_cast<std::uint32_t>(row[x]);
        r += linear[pixel & 0xFF];
        g += linear[(pixel >> 8) & 0xFF];
        b += linear[(pixel >> 16) & 0xFF];
      }
      red += r;
      green += g;
      blue += b;
    }
  }
  const std::uint64_t count = std::uint64_t(right - left) * std::uint64_t(bottom - top);
  return static_cast<PackedColor>(EncodeMean(red, count) | EncodeMean(green, count) << 8 |
                                  EncodeMean(blue, count) << 16);
}

namespace {

// CIEDE2000 of two colours whose CIELAB chroma is known.
double DeltaE00WithChroma(const CieLab& first, double firstChroma, const CieLab& second,
                          double secondChroma) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kDegree = kPi / 180;
  constexpr double k25To7 = 6103515625.0;  // 25^7
  const auto seventh = [](double v) {
    const double v2 = v * v;
    return v2 * v2 * v2 * v;
  };
  // a* is stretched for colours of little chroma, where the eye tells hues
  // apart less than CIELAB says.
  const double chromaMean = (firstChroma + secondChroma) / 2;
  const double c7 = seventh(chromaMean);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + k25To7)));
  const double a1 = (1 + g) * first.a;
  const double a2 = (1 + g) * second.a;
  const double b1 = first.b;
  const double b2 = second.b;
  const double c1 = std::sqrt(a1 * a1 + b1 * b1);
  const double c2 = std::sqrt(a2 * a2 + b2 * b2);
  const double dL = second.l - first.l;
  const double dC = c2 - c1;

  // The hue terms without hue angles: the hue difference enters as
  // 2 sqrt(C1 C2) sin(dh / 2), whose square is 2 (C1 C2 - a1 a2 - b1 b2) and
  // whose sign is that of the cross product of the two hue directions; the
  // mean hue is the bisector of the shorter arc between them, the sum of
  // the two unit hue vectors. A neutral colour has no hue: the difference is
  // 0 and the mean is the other colour's hue (0 when both are neutral).
  double dH = 0;
  double hueX = 1;  // the mean hue's direction, not normalised
  double hueY = 0;
  if (c1 == 0 || c2 == 0) {
    if (c1 != 0) {
      hueX = a1;
      hueY = b1;
    } else if (c2 != 0) {
      hueX = a2;
      hueY = b2;
    }
  } else {
    const double c12 = c1 * c2;
    dH = std::copysign(std::sqrt(std::max(0.0, 2 * (c12 - a1 * a2 - b1 * b2))), a1 * b2 - a2 * b1);
    hueX = a1 / c1 + a2 / c2;
    hueY = b1 / c1 + b2 / c2;
    // Opposite hues have no shorter arc: the mean is then half the sum of
    // the angles, each in [0, 2 pi).
    if (std::fabs(hueX) + std::fabs(hueY) < 1e-12) {
      const auto angle = [&](double y, double x) {
        const double h = std::atan2(y, x);
        return h < 0 ? h + 2 * kPi : h;
      };
      const double mean = (angle(b1, a1) + angle(b2, a2)) / 2;
      hueX = std::cos(mean);
      hueY = std::sin(mean);
    }
  }
  const double hueLength = std::sqrt(hueX * hueX + hueY * hueY);
  const double x = hueX / hueLength;  // cos of the mean hue
  const double y = hueY / hueLength;  // sin of the mean hue
  // cos and sin of 2, 3 and 4 times the mean hue.
  const double x2 = x * x - y * y, y2 = 2 * x * y;
  const double x3 = x * x2 - y * y2, y3 = y * x2 + x * y2;
  const double x4 = x2 * x2 - y2 * y2, y4 = 2 * x2 * y2;
  const double t = 1 - 0.17 * (x * std::cos(30 * kDegree) + y * std::sin(30 * kDegree)) +
                   0.24 * x2 + 0.32 * (x3 * std::cos(6 * kDegree) - y3 * std::sin(6 * kDegree)) -
                   0.20 * (x4 * std::cos(63 * kDegree) + y4 * std::sin(63 * kDegree));
  // The blue region's rotation, around a mean hue of 275 degrees.
  double hue = std::atan2(y, x);
  if (hue < 0) hue += 2 * kPi;
  const double blue = (hue / kDegree - 275) / 25;
  const double dTheta = 30 * kDegree * std::exp(-blue * blue);
  const double cMean = (c1 + c2) / 2;
  const double cMean7 = seventh(cMean);
  const double rc = 2 * std::sqrt(cMean7 / (cMean7 + k25To7));
  const double lMean = (first.l + second.l) / 2;
  const double l50 = (lMean - 50) * (lMean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cMean;
  const double sh = 1 + 0.015 * cMean * t;
  const double rt = -std::sin(2 * dTheta) * rc;
  const double tl = dL / sl;
  const double tc = dC / sc;
  const double th = dH / sh;
  return std::sqrt(std::max(0.0, tl * tl + tc * tc + th * th + rt * tc * th));
}

}  // namespace

double DeltaE00(const CieLab& first, const CieLab& second) {
  return DeltaE00WithChroma(first, std::hypot(first.a, first.b), second,
                            std::hypot(second.a, second.b));
}

unsigned NearestPaletteIndex(PackedColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  const CieLab target =
      LabFromLinear(kTables.linear[bits & 0xFF], kTables.linear[(bits >> 8) & 0xFF],
                    kTables.linear[(bits >> 16) & 0xFF]);
  const double chroma = std::sqrt(target.a * target.a + target.b * target.b);
  // CIE94 to every palette colour, then the shortlist: the nearest first,
  // ties to the lower index.
  const double sc = 1 + 0.045 * chroma;
  const double sh = 1 + 0.015 * chroma;
  const double scWeight = 1 / (sc * sc);
  const double shWeight = 1 / (sh * sh);
  double distances[16];
  for (unsigned i = 0; i < 16; ++i) {
    const CieLab& entry = kPalette.lab[i];
    const double dl = target.l - entry.l;
    const double dc = chroma - kPalette.chroma[i];
    const double da = target.a - entry.a;
    const double db = target.b - entry.b;
    const double dh2 = std::max(0.0, da * da + db * db - dc * dc);
    distances[i] = dl * dl + dc * dc * scWeight + dh2 * shWeight;
  }
  unsigned shortlist[kShortlist];
  for (unsigned k = 0; k < kShortlist; ++k) {
    unsigned least = 0;
    for (unsigned i = 1; i < 16; ++i) least = distances[i] < distances[least] ? i : least;
    shortlist[k] = least;
    distances[least] = std::numeric_limits<double>::infinity();
  }
  unsigned nearest = shortlist[0];
  double best = DeltaE00WithChroma(target, chroma, kPalette.lab[nearest], kPalette.chroma[nearest]);
  for (unsigned k = 1; k < kShortlist; ++k) {
    const unsigned i = shortlist[k];
    // CIEDE2000 is at least its lightness term, |dL| / SL: the chroma and
    // hue terms add up to no less than 0, since the rotation term's factor
    // stays below 2 in size. A candidate that far in lightness alone cannot
    // be nearer.
    const double dl = kPalette.lab[i].l - target.l;
    const double l50 = (target.l + dl / 2 - 50) * (target.l + dl / 2 - 50);
    const double lightness = dl / (1 + 0.015 * l50 / std::sqrt(20 + l50));
    if (lightness * lightness > best * best) continue;
    const double distance = DeltaE00WithChroma(target, chroma, kPalette.lab[i], kPalette.chroma[i]);
    if (distance < best || (distance == best && i < nearest)) {
      best = distance;
      nearest = i;
    }
  }
  return nearest;
}

PerceptualQuantizer::PerceptualQuantizer(std::int32_t columns, ColourMixing mixing)
    : columns_(std::max(columns, 0)), mixing_(mixing) {
  if (mixing_ == ColourMixing::Diffusion) {
    current_.assign((static_cast<std::size_t>(columns_) + 2) * 3, 0.0);
    next_.assign(current_.size(), 0.0);
  }
}

unsigned PerceptualQuantizer::Nearest(std::uint32_t color) {
  if (known_.empty()) known_.assign(std::size_t{1} << kKnownBits, 0);
  // Entries hold the colour in bits 0-23, its index in bits 24-27 and bit
  // 31 once written.
  const std::size_t slot = (color * 0x9E3779B1u) >> (32 - kKnownBits);
  const std::uint32_t entry = known_[slot];
  if ((entry & 0x80FFFFFFu) == (color | 0x80000000u)) return (entry >> 24) & 15;
  const unsigned index = NearestPaletteIndex(static_cast<PackedColor>(color));
  known_[slot] = color | index << 24 | 0x80000000u;
  return index;
}

unsigned PerceptualQuantizer::NearestOnGrid(std::uint32_t grid) {
  if (onGrid_.empty()) onGrid_.assign(std::size_t{1} << 18, kUnknown);
  std::uint8_t& index = onGrid_[grid];
  if (index == kUnknown) {
    index = static_cast<std::uint8_t>(NearestPaletteIndex(OrderedGridColour(grid)));
  }
  return index;
}

void PerceptualQuantizer::QuantizeRow(std::int64_t row, PackedColor* cells) {
  // clang-format off
  switch (mixing_) {
    case ColourMixing::None:
      for (std::int32_t i = 0; i < columns_; ++i) {
        cells[i] = static_cast<PackedColor>(Nearest(static_cast<std::uint32_t>(cells[i]) & 0xFFFFFF));
      }
      break;
    case ColourMixing::Ordered:
      for (std::int32_t i = 0; i < columns_; ++i) {
        const MixPattern pattern = OrderedPattern(cells[i]);
        cells[i] = OrderedThreshold(row, i) < pattern.share ? pattern.light : pattern.dark;
      }
      break;
    case ColourMixing::Diffusion:
      Diffuse(cells);
      break;
  }
  // clang-format on
  ++row_;
}

void PerceptualQuantizer::Diffuse(PackedColor* cells) {
  // Floyd-Steinberg: 7/16 to the next cell along the row; 3/16, 5/16 and
  // 1/16 to the cells below, behind, under and ahead. Rows alternate in
  // direction, so that the error does not drift to one side.
  const bool forward = row_ % 2 == 0;
  const std::ptrdiff_t step = forward ? 3 : -3;
  double* here = current_.data();
  double* below = next_.data();
  for (std::int32_t n = 0; n < columns_; ++n) {
    const std::int32_t i = forward ? n : columns_ - 1 - n;
    const std::size_t at = (static_cast<std::size_t>(i) + 1) * 3;
    const auto color = static_cast<std::uint32_t>(cells[i]);
    // The error is measured from the cell's own colour plus what it was
    // handed, kept within half the range beyond the gamut: error that a
    // clamp to the gamut would drop (dark areas handed more darkness than
    // black holds) still reaches the next cells, and no run of cells can
    // pile up error without bound. The palette colour is chosen for that
    // sum clamped to the gamut, at the nearest of 64 sRGB levels a channel.
    double wanted[3];
    std::uint32_t grid = 0;
    for (unsigned c = 0; c < 3; ++c) {
      wanted[c] = std::clamp(kTables.linear[(color >> (8 * c)) & 0xFF] + here[at + c], -kErrorSlack,
                             1.0 + kErrorSlack);
      const unsigned level = EncodeLevel(kLinearScale * std::clamp(wanted[c], 0.0, 1.0));
      grid |= GridLevel(level) << (6 * c);
    }
    const unsigned index = NearestOnGrid(grid);
    cells[i] = static_cast<PackedColor>(index);
    for (unsigned c = 0; c < 3; ++c) {
      const double error = wanted[c] - kPalette.linear[index][c];
      here[at + step + c] += error * (7.0 / 16);
      below[at - step + c] += error * (3.0 / 16);
      below[at + c] += error * (5.0 / 16);
      below[at + step + c] += error * (1.0 / 16);
    }
  }
  std::swap(current_, next_);
  std::fill(next_.begin(), next_.end(), 0.0);
}

}  // namespace i2v
