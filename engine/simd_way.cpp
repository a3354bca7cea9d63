#include "engine/simd_way.h"

#include <cstdlib>
#include <cstring>

namespace i2v {

bool ProcessorHas(SimdWay way) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("popcnt");
  switch (way) {
    case SimdWay::kScalar: return true;
    case SimdWay::kAvx2: return avx2;
  }
  return false;
#else
  return way == SimdWay::kScalar;
#endif
}

SimdWay ChooseSimdWay(const char* setting) {
  SimdWay wanted = SimdWay::kAvx2;
  if (setting != nullptr && std::strcmp(setting, "scalar") == 0) wanted = SimdWay::kScalar;
  // Each way's instructions include the ones below it.
  while (wanted != SimdWay::kScalar && !ProcessorHas(wanted)) {
    wanted = static_cast<SimdWay>(static_cast<int>(wanted) - 1);
  }
  return wanted;
}

SimdWay ActiveSimdWay() {
  static const SimdWay way = ChooseSimdWay(std::getenv("I2V_SIMD"));
  return way;
}

const char* SimdWayName(SimdWay way) {
  switch (way) {
    case SimdWay::kAvx2: return "avx2";
    case SimdWay::kScalar: return "scalar";
  }
  return "scalar";
}

}  // namespace i2v
