#include "encoder/quantize.h"

#include <bit>

#include "format/alloc_tables.h"
#include "format/scale_factor_table.h"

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

// One part of one subband: 12 codes of channel ch, or of the mid signal in the joint region.
template <typename QuantizerOf>
void quantize_part(const SfIndex& sf_index, const SubbandSamples& subband_samples,
                   const MidSfIndex& mid_sf_index, const MidSamples& mid_samples,
                   const Allocation& allocation, Quantized& quantized,
                   const format::CodingParams& params, int part, int sb, QuantizerOf quantizer_of) {
  const bool joint = params.channels == 2 && sb >= params.bound;
  const int channels = joint ? 1 : params.channels;
  for (int ch = 0; ch < channels; ++ch) {
    if (allocation[ch][sb] == 0) continue;
    const Quantizer qz = quantizer_of(ch);
    const double sf =
        format::ScaleFactorTable[joint ? mid_sf_index[part][sb] : sf_index[ch][part][sb]];
    for (int s = 0; s < PART_TIMES; ++s) {
      const double sample = joint ? mid_samples[part][s][sb] : subband_samples[ch][part][s][sb];
      quantized[ch][part][s][sb] = quantize_sample(sample / sf, qz.a, qz.b, qz.n_bits, qz.levels);
    }
  }
}

}  // namespace

uint32_t quantize_sample(double x, double a, double b, int n_bits, int levels) {
  const double y = x * a + b;
  const double top = static_cast<double>(uint32_t{1} << n_bits);
  const uint32_t largest = static_cast<uint32_t>(levels - 1);
  if (y >= 0.0) {
    const double scaled = y * top;
    // +1.0 (or beyond) would land past the quantizer's range: its largest code instead.
    if (scaled >= top) return largest;
    const uint32_t code = static_cast<uint32_t>(scaled) + (uint32_t{1} << n_bits);
    return code < largest ? code : largest;
  }
  // Unmasked: a y just below 0 whose y + 1 rounds to 1.0 gives T, as y = 0 does.
  const double scaled = (y + 1.0) * top;
  if (!(scaled > 0.0)) return 0;  // below -1 truncation would leave the range
  return static_cast<uint32_t>(scaled);
}

void quantize_subbands_l1(const SfIndex& sf_index, const SubbandSamples& subband_samples,
                          const MidSfIndex& mid_sf_index, const MidSamples& mid_samples,
                          const Allocation& allocation, Quantized& quantized,
                          const format::CodingParams& params) {
  for (int sb = 0; sb < SUBBANDS; ++sb)
    quantize_part(sf_index, subband_samples, mid_sf_index, mid_samples, allocation, quantized,
                  params, 0, sb, [&](int ch) { return quantizer_l1(allocation[ch][sb]); });
}

void quantize_subbands_l2(const SfIndex& sf_index, const SubbandSamples& subband_samples,
                          const MidSfIndex& mid_sf_index, const MidSamples& mid_samples,
                          const Allocation& allocation, Quantized& quantized,
                          const format::CodingParams& params) {
  for (int part = 0; part < PARTS; ++part)
    for (int sb = 0; sb < params.sblimit; ++sb)
      quantize_part(sf_index, subband_samples, mid_sf_index, mid_samples, allocation, quantized,
                    params, part, sb, [&](int ch) {
                      return quantizer_l2(params.alloc_table->entry[sb][allocation[ch][sb]]);
                    });
}

}  // namespace encoder
