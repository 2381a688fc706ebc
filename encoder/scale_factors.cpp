/*
 * Turns subband samples into scale factor indices, one per channel, part and subband, and derives
 * from them the largest scale factor of each subband. Samples pass through a peak search over the
 * part's times, then a table search that picks the smallest entry still covering the peak. The
 * scale_maxima functions read those indices, so they must be filled first. The combine_stereo
 * functions stand apart and average two channels into the mid signal.
 */
#include "encoder/scale_factors.h"

#include <cmath>

#include "simd/cpu_path.h"

namespace encoder {
namespace {

using format::ScaleFactorTable;

// The index of the largest magnitude m: the table falls strictly, so the entries not below m
// are a prefix, and halving steps find its last entry, as the scan from the smallest entry up
// did (0 when no entry is, a NaN included).
int index_of_largest(double m) {
  // Entry 0 is never tested, so a peak above the whole table also ends at 0. If entries 0..5 are
  // not below m and entry 6 is, steps 32, 16 and 8 fail, 4 is taken, 2 fails at entry 6, and 1
  // gives 5.
  int i = 0;
  for (int step = 32; step > 0; step /= 2)
    if (i + step < format::SCALE_FACTOR_COUNT && ScaleFactorTable[i + step] >= m) i += step;
  return i;
}

// The largest magnitudes of all subbands together, time by time, so that they run in lanes.
[[gnu::always_inline]] inline void largest_magnitudes(const double (&times)[PART_TIMES][SUBBANDS],
                                                      double* largest) {
  for (int sb = 0; sb < SUBBANDS; ++sb) largest[sb] = std::fabs(times[0][sb]);
  for (int s = 1; s < PART_TIMES; ++s)
    for (int sb = 0; sb < SUBBANDS; ++sb) {
      const double a = std::fabs(times[s][sb]);
      // A NaN fails the comparison: a later one is passed over, while one at time 0 stays and
      // leads to index 0.
      largest[sb] = a > largest[sb] ? a : largest[sb];
    }
}

void largest_baseline(const double (&times)[PART_TIMES][SUBBANDS], double* largest) {
  largest_magnitudes(times, largest);
}

#ifdef SIMD_AVX2_FMA_PATH
SIMD_TARGET_AVX2_FMA void largest_avx2(const double (&times)[PART_TIMES][SUBBANDS],
                                       double* largest) {
  largest_magnitudes(times, largest);
}
#endif

void compute_part(const double (&times)[PART_TIMES][SUBBANDS], int (&indices)[SUBBANDS],
                  int sblimit, simd::CpuPath path) {
  double largest[SUBBANDS];
  SIMD_PICK(path, largest_avx2, largest_baseline)(times, largest);
  // Peaks exist for all subbands, but indices from sblimit up are left untouched for the caller to
  // fill.
  for (int sb = 0; sb < sblimit; ++sb) indices[sb] = index_of_largest(largest[sb]);
}

}  // namespace

// For the tests alone (tests/core_probes.h).
int scale_factor_index(const double* x, int stride) {
  double m = std::fabs(x[0]);
  for (int s = 1; s < PART_TIMES; ++s) {
    const double a = std::fabs(x[s * stride]);
    if (a > m) m = a;
  }
  return index_of_largest(m);
}

void compute_scale_factors_l1(const ChannelSamples* samples, ChannelSfIndex* indices, int count,
                              simd::CpuPath path) {
  for (int ch = 0; ch < count; ++ch) compute_part(samples[ch][0], indices[ch][0], SUBBANDS, path);
}

void compute_scale_factors_l2(const ChannelSamples* samples, ChannelSfIndex* indices, int count,
                              int sblimit, simd::CpuPath path) {
  for (int ch = 0; ch < count; ++ch)
    for (int p = 0; p < PARTS; ++p) {
      compute_part(samples[ch][p], indices[ch][p], sblimit, path);
      for (int sb = sblimit; sb < SUBBANDS; ++sb) indices[ch][p][sb] = format::NO_SCALE_FACTOR;
    }
}

// Reads channels 0 and 1 alike, so both must hold samples. Halving the sum keeps the mid signal
// within the larger of the two magnitudes.
void combine_stereo_l1(const SubbandSamples& in, MidSamples& mid) {
  for (int s = 0; s < PART_TIMES; ++s)
    for (int sb = 0; sb < SUBBANDS; ++sb) mid[0][s][sb] = (in[0][0][s][sb] + in[1][0][s][sb]) * 0.5;
}

void combine_stereo_l2(const SubbandSamples& in, MidSamples& mid, int sblimit) {
  for (int p = 0; p < PARTS; ++p)
    for (int s = 0; s < PART_TIMES; ++s)
      for (int sb = 0; sb < sblimit; ++sb)
        mid[p][s][sb] = (in[0][p][s][sb] + in[1][p][s][sb]) * 0.5;
}

void scale_maxima_l1(const SfIndex& sf_index, const format::CodingParams& params,
                     ScaleMax& scale_max) {
  for (int ch = 0; ch < params.channels; ++ch)
    for (int sb = 0; sb < SUBBANDS; ++sb) scale_max[ch][sb] = ScaleFactorTable[sf_index[ch][0][sb]];
}

void scale_maxima_l2(const SfIndex& sf_index, const format::CodingParams& params,
                     ScaleMax& scale_max) {
  for (int ch = 0; ch < params.channels; ++ch)
    for (int sb = 0; sb < params.sblimit; ++sb) {
      // The table falls as the index rises, so the smallest index marks the loudest part: 10, 7
      // and 12 give entry 7.
      int smallest = sf_index[ch][0][sb];
      for (int p = 1; p < PARTS; ++p)
        if (sf_index[ch][p][sb] < smallest) smallest = sf_index[ch][p][sb];
      scale_max[ch][sb] = ScaleFactorTable[smallest];
    }
  // These subbands carry NO_SCALE_FACTOR instead of a table index, so both channels get a tiny
  // positive value without a lookup.
  for (int sb = params.sblimit; sb < SUBBANDS; ++sb) scale_max[0][sb] = scale_max[1][sb] = 1e-20;
}

}  // namespace encoder
