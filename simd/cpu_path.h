// Which instruction-set path a coder's signal kernels take. Each encoder and each decoder
// chooses its path once, when it is created, and carries it as a plain value to every kernel it
// calls, so coders on different paths can run side by side; every path gives the same bits.
#pragma once

// Where the AVX2_FMA path exists, SIMD_TARGET_AVX2_FMA marks a function compiled for it
// (SIMD_AVX2_FMA_TARGETS names its instruction sets). Such a function runs
// only on that path. The build never contracts a multiply and an add, so the fused
// multiply-adds a kernel uses are the ones it asks for.
#if defined(__x86_64__) && defined(__GNUC__)
#define SIMD_AVX2_FMA_PATH 1
#define SIMD_AVX2_FMA_TARGETS "avx2,fma"
#define SIMD_TARGET_AVX2_FMA __attribute__((target(SIMD_AVX2_FMA_TARGETS)))
// The same for every function between the two, for kernel code that uses the path's
// instructions by name.
#ifdef __clang__
#define SIMD_BEGIN_AVX2_FMA \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define SIMD_END_AVX2_FMA _Pragma("clang attribute pop")
#else
#define SIMD_BEGIN_AVX2_FMA _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define SIMD_END_AVX2_FMA _Pragma("GCC pop_options")
#endif
#endif

// The kernel of `path`: `avx2_fma` on the AVX2_FMA path, else `baseline`. A macro, because
// where that path does not exist neither do the kernels `avx2_fma` names.
#ifdef SIMD_AVX2_FMA_PATH
#define SIMD_PICK(path, avx2_fma, baseline) \
  ((path) == ::simd::CpuPath::AVX2_FMA ? (avx2_fma) : (baseline))
#else
#define SIMD_PICK(path, avx2_fma, baseline) ((void)(path), (baseline))
#endif

namespace simd {

enum class CpuPath {
  BASELINE,  // plain x86-64, what the build targets
  AVX2_FMA,  // AVX2 with fused multiply-add, where the processor has them
};

// The fastest path the processor runs, or BASELINE when the environment variable OSTREL_CPU is
// "baseline". Looks at both on every call: a coder calls it once, when it is created.
CpuPath detect_cpu_path();

// Whether the processor can run `path` (a test that runs every path asks).
bool runs(CpuPath path);

}  // namespace simd
