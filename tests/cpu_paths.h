// The instruction-set paths this processor runs, for tests that run the kernels on each.
#pragma once

#include <vector>

#include "simd/cpu_path.h"

namespace testing_support {

inline std::vector<simd::CpuPath> cpu_paths() {
  std::vector<simd::CpuPath> paths = {simd::CpuPath::BASELINE};
  if (simd::runs(simd::CpuPath::AVX2_FMA)) paths.push_back(simd::CpuPath::AVX2_FMA);
  return paths;
}

}  // namespace testing_support
