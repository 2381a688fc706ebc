#include "simd/cpu_path.h"

#include <cstdlib>
#include <cstring>

namespace simd {

bool runs(CpuPath path) {
  if (path == CpuPath::BASELINE) return true;
#ifdef SIMD_AVX2_FMA_PATH
  // The processor's answer once, in a thread-safe static: coders are created in any thread.
  static const bool avx2_fma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return avx2_fma;
#else
  return false;
#endif
}

CpuPath detect_cpu_path() {
  const char* forced = std::getenv("OSTREL_CPU");
  if (forced && std::strcmp(forced, "baseline") == 0) return CpuPath::BASELINE;
  return runs(CpuPath::AVX2_FMA) ? CpuPath::AVX2_FMA : CpuPath::BASELINE;
}

}  // namespace simd
