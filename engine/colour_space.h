// The colour spaces the perceptual mode and the colour measures share:
// linear sRGB to CIE XYZ (D65), and CIE XYZ to the three opponent channels
// of the eye as S-CIELAB takes them (luminance, red-green, blue-yellow).
#pragma once

#include <array>

namespace i2v {

using Matrix3 = std::array<std::array<double, 3>, 3>;

inline constexpr Matrix3 kXyzOfLinearSrgb = {{{0.4124564, 0.3575761, 0.1804375},
                                              {0.2126729, 0.7151522, 0.0721750},
                                              {0.0193339, 0.1191920, 0.9503041}}};
inline constexpr Matrix3 kOpponentOfXyz = {{{0.2787336, 0.7218031, -0.1065520},
                                            {-0.4487736, 0.2898056, 0.0771569},
                                            {0.0859513, -0.5899859, 0.5011089}}};

// a b, the sums taken in the order of k.
inline Matrix3 Product(const Matrix3& a, const Matrix3& b) {
  Matrix3 p{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) p[i][j] += a[i][k] * b[k][j];
    }
  }
  return p;
}

// The inverse, by cofactors over the determinant.
inline Matrix3 Inverse(const Matrix3& a) {
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  Matrix3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The cofactor of a[j][i].
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      r[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  }
  return r;
}

}  // namespace i2v
