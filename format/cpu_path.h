// Which instruction-set path the signal kernels of both programs take. Decided once per process,
// on first use (thread-safe), and never changed after: every path gives the same output bits.
#pragma once

// Where the AVX2_FMA path exists, FORMAT_TARGET_AVX2 marks a function compiled for it (AVX2
// without fused multiply-adds, for sums that one would round differently); such a function may
// run only when cpu_path() says so.
#if defined(__x86_64__) && defined(__GNUC__)
#define FORMAT_AVX2_FMA_PATH 1
#define FORMAT_TARGET_AVX2 __attribute__((target("avx2")))
#endif

// The kernels of the path cpu_path() chose: `avx2` where that path runs, else `baseline`. A
// macro, because where the path does not exist neither do the kernels `avx2` names. Callers keep
// the result in a static, so the choice is made once.
#ifdef FORMAT_AVX2_FMA_PATH
#define FORMAT_CHOOSE_KERNELS(avx2, baseline) \
  (::format::cpu_path() == ::format::CpuPath::AVX2_FMA ? (avx2) : (baseline))
#else
#define FORMAT_CHOOSE_KERNELS(avx2, baseline) (baseline)
#endif

namespace format {

enum class CpuPath {
  BASELINE,  // plain x86-64, what the build targets
  AVX2_FMA,  // AVX2 with fused multiply-add, where the processor has them
};

// The fastest path the processor runs, or BASELINE when the environment variable OSTREL_CPU is
// "baseline".
CpuPath cpu_path();

}  // namespace format
