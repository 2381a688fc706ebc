#pragma once

// pow, log10 and atan2 as the psychoacoustic models call them, thousands of times a frame. glibc
// puts each behind a wrapper that only sets errno from the result; its entry points without the
// wrapper (kept for binaries built with finite math) return the same doubles, and the wrapper is
// about a sixth of a call. Elsewhere, or where the build cannot link them, the standard calls.
#include <cmath>

#if OSTREL_LIBM_DIRECT
extern "C" {
double libm_pow_entry(double x, double y);
double libm_log10_entry(double x);
double libm_atan2_entry(double y, double x);
}
__asm__(".symver libm_pow_entry, __pow_finite@GLIBC_2.15");
__asm__(".symver libm_log10_entry, __log10_finite@GLIBC_2.15");
__asm__(".symver libm_atan2_entry, __atan2_finite@GLIBC_2.15");
#endif

namespace encoder {

#if OSTREL_LIBM_DIRECT
inline double libm_pow(double x, double y) { return libm_pow_entry(x, y); }
inline double libm_log10(double x) { return libm_log10_entry(x); }
inline double libm_atan2(double y, double x) { return libm_atan2_entry(y, x); }
#else
inline double libm_pow(double x, double y) { return std::pow(x, y); }
inline double libm_log10(double x) { return std::log10(x); }
inline double libm_atan2(double y, double x) { return std::atan2(y, x); }
#endif

}  // namespace encoder
