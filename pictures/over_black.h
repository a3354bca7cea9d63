// Straight alpha composited over black.
#pragma once

namespace i2v {

// A colour sample `c` of alpha `a` (both 0 to 255) over black: c * a / 255,
// rounded to nearest. No product c * a lies half way between two multiples
// of 255, so adding 127 rounds exactly.
constexpr unsigned OverBlack(unsigned c, unsigned a) { return (c * a + 127) / 255; }

}  // namespace i2v
