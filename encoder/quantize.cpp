#include "encoder/quantize.h"

#include <bit>
#include <cstdint>

#include "format/alloc_tables.h"
#include "format/scale_factor_table.h"
#include "simd/lanes.h"

namespace encoder {

namespace {

// Layer I index b (b + 1 bits, 2^(b+1) - 1 levels) uses the class of that many levels; the 5-
// and 9-level classes do not occur.
constexpr int class_of_l1(int b) { return b == 1 ? 0 : b == 2 ? 2 : b + 1; }

struct Quantizer {
  double a;
  double b;
  int n_bits;
  int levels;
};

Quantizer quantizer_l1(int allocation) {
  const int q = class_of_l1(allocation);
  return {QUANT_A[q], QUANT_B[q], allocation, (2 << allocation) - 1};
}

Quantizer quantizer_l2(const format::AllocEntry& e) {
  const int n = std::bit_width(static_cast<unsigned>(e.levels)) - 1;
  return {QUANT_A[e.quant_class], QUANT_B[e.quant_class], n, e.levels};
}

// The quantizers of one channel's coded subbands in one part, subband by subband, for the lanes
// below: the scale factor, A, B, T = 2^n, the code offset 2^n, the largest code, and masks (all
// bits set or clear) for a coded subband and for one read from the mid signal. Uncoded subbands
// divide by 1.
struct PartQuantizers {
  double sf[SUBBANDS];
  double a[SUBBANDS];
  double b[SUBBANDS];
  double top[SUBBANDS];
  int32_t offset[SUBBANDS];
  int32_t largest[SUBBANDS];
  int32_t coded[SUBBANDS];
  int64_t from_mid[SUBBANDS];
  bool any_coded[SUBBANDS];  // at [sb] for the first sb of each group of lanes
};

// Four subbands at a time on both paths: the baseline runs each group in two registers.
constexpr int LANES = 4;
using Doubles = simd::Lanes<LANES>;
using Masks = simd::MaskLanes<LANES>;
using Ints = simd::IntLanes<LANES>;
using simd::load_lanes;

[[gnu::always_inline]] inline void choose(Doubles& out, const Masks& m, const Doubles& x,
                                          const Doubles& y) {
  simd::choose_lanes<LANES>(out, m, x, y);
}

// v clamped to 0..top, a NaN to 0: the truncation of a value the chosen case converts is left
// as it was, and the other case's value stays within range for the conversion.
[[gnu::always_inline]] inline Ints truncated(const Doubles& v, const Doubles& top) {
  Doubles low, clamped;
  choose(low, v > 0.0, v, Doubles{});
  choose(clamped, low < top, low, top);
  return __builtin_convertvector(clamped, Ints);
}

// The code of one sample, four subbands side by side: y = x A + B; for y >= 0 the truncation of
// y 2^n plus 2^n, at most levels - 1 (and levels - 1 where y 2^n reaches 2^n); below 0 the
// truncation of (y + 1) 2^n, 0 where that is not positive. Both cases are worked out and the
// sign of y masks one away, as the signs of the samples are no pattern to predict; each lane
// makes the scalar operations on its own values.
[[gnu::always_inline]] inline void quantize_rows(const PartQuantizers& qz,
                                                 const double (&times)[PART_TIMES][SUBBANDS],
                                                 const double (&mid)[PART_TIMES][SUBBANDS],
                                                 uint32_t (&out)[PART_TIMES][SUBBANDS]) {
  for (int s = 0; s < PART_TIMES; ++s)
    for (int sb = 0; sb < SUBBANDS; sb += LANES) {
      if (!qz.any_coded[sb]) continue;
      Doubles own, joint, sf, a, b, top;
      Masks from_mid;
      Ints offset, largest, coded, before;
      load_lanes(own, &times[s][sb]);
      load_lanes(joint, &mid[s][sb]);
      load_lanes(from_mid, &qz.from_mid[sb]);
      load_lanes(sf, &qz.sf[sb]);
      load_lanes(a, &qz.a[sb]);
      load_lanes(b, &qz.b[sb]);
      load_lanes(top, &qz.top[sb]);
      load_lanes(offset, &qz.offset[sb]);
      load_lanes(largest, &qz.largest[sb]);
      load_lanes(coded, &qz.coded[sb]);
      load_lanes(before, &out[s][sb]);
      Doubles sample;
      choose(sample, from_mid, joint, own);
      const Doubles x = sample / sf;
      const Doubles y = x * a + b;
      const Doubles scaled_up = y * top;
      const Ints code = truncated(scaled_up, top) + offset;
      const Ints past = __builtin_convertvector(scaled_up >= top, Ints) | (code >= largest);
      const Ints up = (largest & past) | (code & ~past);
      const Ints down = truncated((y + 1.0) * top, top);
      const Ints positive = __builtin_convertvector(y >= 0.0, Ints);
      const Ints result = (up & positive) | (down & ~positive);
      const Ints stored = (result & coded) | (before & ~coded);
      __builtin_memcpy(&out[s][sb], &stored, sizeof stored);
    }
}

void quantize_rows_baseline(const PartQuantizers& qz, const double (&times)[PART_TIMES][SUBBANDS],
                            const double (&mid)[PART_TIMES][SUBBANDS],
                            uint32_t (&out)[PART_TIMES][SUBBANDS]) {
  quantize_rows(qz, times, mid, out);
}

#ifdef SIMD_AVX2_FMA_PATH
SIMD_TARGET_AVX2_FMA void quantize_rows_avx2(const PartQuantizers& qz,
                                             const double (&times)[PART_TIMES][SUBBANDS],
                                             const double (&mid)[PART_TIMES][SUBBANDS],
                                             uint32_t (&out)[PART_TIMES][SUBBANDS]) {
  quantize_rows(qz, times, mid, out);
}
#endif

// Parts 0 .. parts - 1 of every subband below `subbands`: 12 codes per part of each coded
// channel, or of the mid signal in the joint region. The quantizers are found once per channel;
// only the scale factors change from part to part.
template <typename QuantizerOf>
void quantize_parts(const SfIndex& sf_index, const SubbandSamples& subband_samples,
                    const MidSfIndex& mid_sf_index, const MidSamples& mid_samples,
                    const Allocation& allocation, Quantized& quantized,
                    const format::CodingParams& params, int parts, int subbands,
                    QuantizerOf quantizer_of, simd::CpuPath path) {
  for (int ch = 0; ch < params.channels; ++ch) {
    PartQuantizers qz;
    bool any = false;
    for (int sb = 0; sb < SUBBANDS; ++sb) {
      const bool joint = params.channels == 2 && sb >= params.bound;
      const bool coded = sb < subbands && (ch == 0 || !joint) && allocation[ch][sb] != 0;
      qz.sf[sb] = 1.0;
      qz.a[sb] = qz.b[sb] = qz.top[sb] = 0.0;
      qz.offset[sb] = qz.largest[sb] = 0;
      qz.coded[sb] = coded ? -1 : 0;
      qz.from_mid[sb] = joint ? -1 : 0;
      if (!coded) continue;
      any = true;
      const Quantizer q = quantizer_of(ch, sb);
      qz.a[sb] = q.a;
      qz.b[sb] = q.b;
      qz.top[sb] = static_cast<double>(uint32_t{1} << q.n_bits);
      qz.offset[sb] = int32_t{1} << q.n_bits;
      qz.largest[sb] = q.levels - 1;
    }
    if (!any) continue;
    for (int sb = 0; sb < SUBBANDS; sb += LANES) {
      qz.any_coded[sb] = false;
      for (int l = 0; l < LANES; ++l) qz.any_coded[sb] = qz.any_coded[sb] || qz.coded[sb + l];
    }
    for (int part = 0; part < parts; ++part) {
      for (int sb = 0; sb < subbands; ++sb)
        if (qz.coded[sb])
          qz.sf[sb] = format::ScaleFactorTable[qz.from_mid[sb] ? mid_sf_index[part][sb]
                                                               : sf_index[ch][part][sb]];
      SIMD_PICK(path, quantize_rows_avx2, quantize_rows_baseline)
      (qz, subband_samples[ch][part], mid_samples[part], quantized[ch][part]);
    }
  }
}

}  // namespace

void quantize_subbands_l1(const SfIndex& sf_index, const SubbandSamples& subband_samples,
                          const MidSfIndex& mid_sf_index, const MidSamples& mid_samples,
                          const Allocation& allocation, Quantized& quantized,
                          const format::CodingParams& params, simd::CpuPath path) {
  quantize_parts(
      sf_index, subband_samples, mid_sf_index, mid_samples, allocation, quantized, params, 1,
      SUBBANDS, [&](int ch, int sb) { return quantizer_l1(allocation[ch][sb]); }, path);
}

void quantize_subbands_l2(const SfIndex& sf_index, const SubbandSamples& subband_samples,
                          const MidSfIndex& mid_sf_index, const MidSamples& mid_samples,
                          const Allocation& allocation, Quantized& quantized,
                          const format::CodingParams& params, simd::CpuPath path) {
  quantize_parts(
      sf_index, subband_samples, mid_sf_index, mid_samples, allocation, quantized, params, PARTS,
      params.sblimit,
      [&](int ch, int sb) {
        return quantizer_l2(params.alloc_table->entry[sb][allocation[ch][sb]]);
      },
      path);
}

}  // namespace encoder
