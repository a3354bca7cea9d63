// Which vector instructions the engine's fast paths may use. By default the
// best way the processor has; the environment variable I2V_SIMD (avx2 or
// scalar) asks for another, so that every way can be tested and measured on
// one machine. A way the processor lacks gives the best it has below it.
// "avx512" is taken and gives the best way: an AVX-512 way of counting cells
// gained under 1 % of a whole run over the AVX2 one and was let go.
#pragma once

namespace i2v {

enum class SimdWay {
  kScalar,  // plain C++
  kAvx2,    // AVX2 with BMI1 and POPCNT
};

// Whether this processor has the instructions of `way`.
bool ProcessorHas(SimdWay way);

// The way asked for by `setting` (I2V_SIMD's value; null or unknown: no
// wish), limited to what the processor has.
SimdWay ChooseSimdWay(const char* setting);

// The way this process uses: ChooseSimdWay of I2V_SIMD, read once.
SimdWay ActiveSimdWay();

// "avx2" or "scalar".
const char* SimdWayName(SimdWay way);

}  // namespace i2v
