// The perceptual colour mode: linear-light cell means, nearest palette
// colour by CIEDE2000, and error diffusion across cells.
#include "engine/perceptual.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace i2v {

const std::array<PaletteEntry, 16> FullTextPalette = {{
    {0x000000, 0},    // black
    {0x800000, 16},   // dark blue
    {0x008000, 32},   // dark green
    {0x808000, 48},   // dark cyan
    {0x000080, 64},   // dark red
    {0x800080, 80},   // dark magenta
    {0x008080, 96},   // dark yellow
    {0xC0C0C0, 112},  // light gray
    {0x808080, 128},  // dark gray
    {0xFF0000, 144},  // blue
    {0x00FF00, 160},  // green
    {0xFFFF00, 176},  // cyan
    {0x0000FF, 192},  // red
    {0xFF00FF, 208},  // magenta
    {0x00FFFF, 224},  // yellow
    {0xFFFFFF, 240},  // white
}};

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
};

LinearTables MakeLinearTables() {
  LinearTables t{};
  for (unsigned k = 0; k < 256; ++k) {
    t.linear[k] = DecodeSrgb(k / 255.0);
    t.linear16[k] = static_cast<std::uint32_t>(std::lround(kLinearScale * t.linear[k]));
  }
  for (unsigned k = 0; k < 255; ++k) t.threshold[k] = kLinearScale * DecodeSrgb((k + 0.5) / 255.0);
  return t;
}

const LinearTables kTables = MakeLinearTables();

unsigned EncodeMean(std::uint64_t sum, std::uint64_t count) {
  const double mean = static_cast<double>(sum) / static_cast<double>(count);
  return static_cast<unsigned>(std::upper_bound(std::begin(kTables.threshold),
                                                std::end(kTables.threshold), mean) -
                               std::begin(kTables.threshold));
}

}  // namespace

CieLab LabFromLinear(double red, double green, double blue) {
  const double x = (0.4124564 * red + 0.3575761 * green + 0.1804375 * blue) / 0.95047;
  const double y = 0.2126729 * red + 0.7151522 * green + 0.0721750 * blue;
  const double z = (0.0193339 * red + 0.1191920 * green + 0.9503041 * blue) / 1.08883;
  // The cube root, with a straight segment near black.
  const auto f = [](double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  const double fx = f(x);
  const double fy = f(y);
  const double fz = f(z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

namespace {

// CIE94 (graphic arts weights), the reference colour first: cheap, and close
// enough to CIEDE2000 to shortlist the candidates it then decides between.
double DeltaE94(const CieLab& reference, double referenceChroma, const CieLab& sample,
                double sampleChroma) {
  const double dl = reference.l - sample.l;
  const double dc = referenceChroma - sampleChroma;
  const double da = reference.a - sample.a;
  const double db = reference.b - sample.b;
  const double dh2 = std::max(0.0, da * da + db * db - dc * dc);
  const double sc = 1 + 0.045 * referenceChroma;
  const double sh = 1 + 0.015 * referenceChroma;
  return dl * dl + dc * dc / (sc * sc) + dh2 / (sh * sh);  // squared
}

struct PaletteSpace {
  double linear[16][3];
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

// How many colours, nearest by CIE94, CIEDE2000 decides between. Over the
// photographs of bench/colour_quality.sh, three give a mean CIEDE2000 per
// cell within 2 % of deciding among all sixteen, at a fifth of the cost.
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
      const std::int32_t end = static_cast<std::int32_t>(std::min<std::int64_t>(right, std::int64_t{x} + 65536));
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

double DeltaE00(const CieLab& first, const CieLab& second) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kDegree = kPi / 180;
  constexpr double k25To7 = 6103515625.0;  // 25^7
  const auto seventh = [](double v) {
    const double v2 = v * v;
    return v2 * v2 * v2 * v;
  };
  // a* is stretched for colours of little chroma, where the eye tells hues
  // apart less than CIELAB says.
  const double chromaMean = (std::hypot(first.a, first.b) + std::hypot(second.a, second.b)) / 2;
  const double c7 = seventh(chromaMean);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + k25To7)));
  const double a1 = (1 + g) * first.a;
  const double a2 = (1 + g) * second.a;
  const double c1 = std::hypot(a1, first.b);
  const double c2 = std::hypot(a2, second.b);
  // Hue angles in [0, 2 pi); a neutral colour's hue is 0 by convention.
  const auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a);
    return h < 0 ? h + 2 * kPi : h;
  };
  const double h1 = hue(first.b, a1);
  const double h2 = hue(second.b, a2);
  const bool neutral = c1 * c2 == 0;
  double dh = 0;
  if (!neutral) {
    dh = h2 - h1;
    if (dh > kPi) dh -= 2 * kPi;
    if (dh < -kPi) dh += 2 * kPi;
  }
  const double dL = second.l - first.l;
  const double dC = c2 - c1;
  const double dH = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2);
  const double lMean = (first.l + second.l) / 2;
  const double cMean = (c1 + c2) / 2;
  double hMean = h1 + h2;
  if (!neutral) {
    if (std::fabs(h1 - h2) <= kPi) {
      hMean /= 2;
    } else {
      hMean = h1 + h2 < 2 * kPi ? (hMean + 2 * kPi) / 2 : (hMean - 2 * kPi) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(hMean - 30 * kDegree) + 0.24 * std::cos(2 * hMean) +
                   0.32 * std::cos(3 * hMean + 6 * kDegree) - 0.20 * std::cos(4 * hMean - 63 * kDegree);
  const double blue = (hMean / kDegree - 275) / 25;
  const double dTheta = 30 * kDegree * std::exp(-blue * blue);
  const double cMean7 = seventh(cMean);
  const double rc = 2 * std::sqrt(cMean7 / (cMean7 + k25To7));
  const double l50 = (lMean - 50) * (lMean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cMean;
  const double sh = 1 + 0.015 * cMean * t;
  const double rt = -std::sin(2 * dTheta) * rc;
  const double tl = dL / sl;
  const double tc = dC / sc;
  const double th = dH / sh;
  return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

unsigned NearestPaletteIndex(double red, double green, double blue) {
  const CieLab lab = LabFromLinear(red, green, blue);
  const double chroma = std::hypot(lab.a, lab.b);
  // The shortlist, nearest first by CIE94; ties keep the lower index first.
  unsigned shortlist[kShortlist] = {};
  double distances[kShortlist];
  std::fill(std::begin(distances), std::end(distances), std::numeric_limits<double>::infinity());
  for (unsigned i = 0; i < 16; ++i) {
    const double distance = DeltaE94(lab, chroma, kPalette.lab[i], kPalette.chroma[i]);
    if (!(distance < distances[kShortlist - 1])) continue;
    unsigned at = kShortlist - 1;
    for (; at > 0 && distances[at - 1] > distance; --at) {
      shortlist[at] = shortlist[at - 1];
      distances[at] = distances[at - 1];
    }
    shortlist[at] = i;
    distances[at] = distance;
  }
  unsigned nearest = shortlist[0];
  double best = DeltaE00(lab, kPalette.lab[nearest]);
  for (unsigned k = 1; k < kShortlist; ++k) {
    const double distance = DeltaE00(lab, kPalette.lab[shortlist[k]]);
    if (distance < best || (distance == best && shortlist[k] < nearest)) {
      best = distance;
      nearest = shortlist[k];
    }
  }
  return nearest;
}

PerceptualQuantizer::PerceptualQuantizer(std::int32_t columns, bool diffusion)
    : columns_(std::max(columns, 0)), diffusion_(diffusion) {
  if (diffusion_) {
    current_.assign((static_cast<std::size_t>(columns_) + 2) * 3, 0.0);
    next_.assign(current_.size(), 0.0);
  }
}

void PerceptualQuantizer::QuantizeRow(PackedColor* cells) {
  if (!diffusion_) {
    for (std::int32_t i = 0; i < columns_; ++i) {
      const auto color = static_cast<std::uint32_t>(cells[i]);
      cells[i] = static_cast<PackedColor>(NearestPaletteIndex(
          kTables.linear[color & 0xFF], kTables.linear[(color >> 8) & 0xFF],
          kTables.linear[(color >> 16) & 0xFF]));
    }
    ++row_;
    return;
  }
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
    // The colour chosen for is the cell's own plus what it was handed,
    // within the gamut; the error is measured from that sum kept within
    // half the range beyond it, so that error a clamp would drop (dark
    // areas handed more darkness than black holds) still reaches the next
    // cells, while no run of cells can pile up error without bound.
    double wanted[3];
    for (unsigned c = 0; c < 3; ++c) {
      wanted[c] = std::clamp(kTables.linear[(color >> (8 * c)) & 0xFF] + here[at + c],
                             -kErrorSlack, 1.0 + kErrorSlack);
    }
    const unsigned index = NearestPaletteIndex(std::clamp(wanted[0], 0.0, 1.0),
                                               std::clamp(wanted[1], 0.0, 1.0),
                                               std::clamp(wanted[2], 0.0, 1.0));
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
  ++row_;
}

}  // namespace i2v
