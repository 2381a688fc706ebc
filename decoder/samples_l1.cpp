#include "decoder/samples_l1.h"

#include "decoder/bit_window.h"
#include "decoder/dequantize.h"

namespace decoder {
namespace {

// Each channel fills three rows of 32 values, so channel 1, subband 5 is at 96 + 5 = 101.
constexpr int VALUES_PER_CHANNEL = 3 * SUBBANDS;

// Header fields are untrusted: a scale-factor index outside 0..63 counts as 63 (silence).
double factor_of(const float (&row)[64], uint8_t sf) { return row[sf < 64 ? sf : 63]; }

template <bool HELD>
[[gnu::always_inline]] inline void read_one(BitWindow& w, const PlannedSampleL1& e, float* out) {
  // Width and shift add up to 16, which puts every code's top bit at bit 15: allocation 3 gives 4
  // bits and shift 12, so code 9 becomes 36864 before the offset.
  const int32_t y = static_cast<int32_t>(w.take<HELD>(e.bits, e.mask) << e.shift) + e.offset;
  for (int t = 0; t < e.targets; ++t) out[e.at[t]] = static_cast<float>(e.factor[t] * y);
}

}  // namespace

void plan_samples_l1(const Allocation& allocation, const ScaleFactorIndex& sf_index,
                     const format::CodingParams& p, int rate_divisor, SamplePlanL1& plan) {
  const FactorRowsL1& factors = factor_rows_l1();
  const int channels = p.channels == 1 ? 1 : 2;
  const int bound = channels == 1 ? SUBBANDS : clamp_subbands(p.bound);
  const int produced = rate_divisor == 2 ? 16 : SUBBANDS;
  plan.count = 0;
  plan.bits = 0;
  // Channel c's code of subband sb, with the factors of channel c or, for intensity, of both.
  auto add = [&](int c, int sb, bool both) {
    // The mask keeps the table index within 0..15 and the width at 16 bits or less.
    const int a = allocation[c][sb] & 15;
    if (a == 0) return;
    PlannedSampleL1& e = plan.codes[plan.count++];
    e.bits = a + 1;
    e.mask = (uint32_t{1} << e.bits) - 1;
    e.shift = 15 - a;
    e.offset = L1_SAMPLE_OFFSET[a];
    // An entry that is not produced stays in the plan, because its bits must still be consumed to
    // reach the next code.
    e.targets = sb >= produced ? 0 : both ? 2 : 1;
    for (int t = 0; t < e.targets; ++t) {
      const int ch = both ? t : c;
      e.at[t] = ch * VALUES_PER_CHANNEL + sb;
      e.factor[t] = factor_of(factors[a], sf_index[ch][0][sb]);
    }
    plan.bits += e.bits;
  };
  for (int sb = 0; sb < bound; ++sb)
    for (int c = 0; c < channels; ++c) add(c, sb, false);
  for (int sb = bound; sb < SUBBANDS; ++sb) add(0, sb, true);
}

void read_samples_l1(BitReader& r, const SamplePlanL1& plan, SubbandValues& values) {
  float* out = &values[0][0][0];
  {
    BitWindow w(r);
    for (const PlannedSampleL1 *e = plan.codes, *end = e + plan.count; e != end; ++e) {
      if (w.hold(e->bits))
        read_one<true>(w, *e, out);
      else
        read_one<false>(w, *e, out);
    }
  }
  // Adds the planned total in one step, whichever branch read the fields.
  r.bits_read += static_cast<uint64_t>(plan.bits);
}

}  // namespace decoder
