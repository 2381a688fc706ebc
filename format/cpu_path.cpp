/*
 * Looks at OSTREL_CPU first, so that the baseline can be forced on any processor; other values
 * fall through to detection, which needs both AVX2 and FMA.
 */
#include "format/cpu_path.h"

#include <cstdlib>
#include <cstring>

namespace format {
namespace {

CpuPath detect() {
  const char* forced = std::getenv("OSTREL_CPU");
  if (forced && std::strcmp(forced, "baseline") == 0) return CpuPath::BASELINE;
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return CpuPath::AVX2_FMA;
#endif
  return CpuPath::BASELINE;
}

}  // namespace

CpuPath cpu_path() {
  static const CpuPath path = detect();
  return path;
}

}  // namespace format
