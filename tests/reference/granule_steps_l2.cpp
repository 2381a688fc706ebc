/*
 * Turns one granule of Layer II bits into subband values in two passes that share a SampleCodes
 * array. read_sample_codes_l2 must run first, with the same allocation and params: it stores codes
 * for allocated subbands only, and dequantize_l2 consults the allocation again to know which
 * entries count. Subbands below the bound are handled per channel; from there up to sblimit one
 * set of codes serves both channels.
 */
#include "reference/granule_steps_l2.h"

#include <algorithm>
#include <cstdint>

#include "decoder/dequantize.h"
#include "format/alloc_tables.h"

namespace reference {
namespace {

using decoder::CLASS_OFFSET;
using decoder::CLASS_SHIFT;
using decoder::DegroupTables;
using decoder::SubbandValues;

int clamp_subbands(int n) { return std::clamp(n, 0, format::SUBBANDS); }

void read_codes_l2(decoder::BitReader& r, SampleCodes& codes, int ch, int sb, int cls) {
  const int bits = format::CLASS_CODE_BITS[cls];
  if (format::CLASS_GROUP[cls] != 0) {
    codes[ch][0][sb] = static_cast<uint16_t>(decoder::read_bits(r, bits));
    return;
  }
  for (int i = 0; i < 3; ++i) codes[ch][i][sb] = static_cast<uint16_t>(decoder::read_bits(r, bits));
}

// Class of allocation index `a` in row sb; indices and classes stay inside their tables.
int class_of(const format::AllocBytes& table, int sb, int a) {
  const int cls = table[sb][a & 15];
  return cls < 18 ? cls : 0;
}

// Splits a grouped code into three base-g digits, lowest first: by the arithmetic at the end, g =
// 3 and code 14 give 2, 1, 1. The tables serve only 3, 5 or 9 levels and codes below 1024.
void degroup(const DegroupTables& tables, uint32_t g, uint32_t code, uint32_t (&x)[3]) {
  const int which = g == 3 ? 0 : g == 5 ? 1 : g == 9 ? 2 : -1;
  if (which >= 0 && code < 1024) {
    const decoder::Degrouped& d = tables[which][code];
    for (int i = 0; i < 3; ++i) x[i] = d.x[i];
    return;
  }
  x[0] = code % g;
  x[1] = (code / g) % g;
  x[2] = code / g / g;
}

// The three integers 2^15 x (s''' + D) of one granule of subband sb in channel c; false when
// the subband carries no samples.
bool class_integers(const Allocation& allocation, const SampleCodes& codes,
                    const format::AllocBytes& table, const DegroupTables& degroup_by, int c, int sb,
                    int* k, int32_t (&y)[3]) {
  const int a = allocation[c][sb] & 15;
  *k = a ? table[sb][a] : 0;
  // Callers index the factor rows with k - 1, so only classes 1 to 17 may pass.
  if (*k < 1 || *k > 17) return false;
  uint32_t x[3];
  const int g = format::CLASS_GROUP[*k];
  if (g) {
    degroup(degroup_by, static_cast<uint32_t>(g), codes[c][0][sb], x);
  } else {
    for (int i = 0; i < 3; ++i) x[i] = codes[c][i][sb];
  }
  for (int i = 0; i < 3; ++i)
    y[i] = static_cast<int32_t>(x[i] << CLASS_SHIFT[*k]) + CLASS_OFFSET[*k];
  return true;
}

// A scale-factor index outside 0..63 counts as 63 (silence).
float factor_of(const float (&row)[64], uint8_t sf) { return row[sf < 64 ? sf : 63]; }

// The product is formed in double and narrowed to float only when stored.
void store_l2(SubbandValues& values, int c, int sb, float scale, const int32_t (&y)[3]) {
  for (int i = 0; i < 3; ++i)
    values[c][i][sb] = static_cast<float>(static_cast<double>(scale) * y[i]);
}

}  // namespace

void read_sample_codes_l2(decoder::BitReader& r, SampleCodes& codes, const Allocation& allocation,
                          const format::CodingParams& p) {
  const format::AllocBytes& table = p.alloc_bytes ? *p.alloc_bytes : format::alloc_bytes(0);
  const int channels = p.channels == 1 ? 1 : 2;
  const int sblimit = clamp_subbands(p.sblimit);
  const int bound = channels == 1 ? sblimit : clamp_subbands(p.bound);
  // With sblimit 27 and bound 8 in stereo, subbands 0 to 7 are read per channel and 8 to 26 once.
  // In mono the bound equals sblimit, so the second loop is empty.
  const int split = bound < sblimit ? bound : sblimit;
  // Codes are taken from the reader in this nesting order, subband outside and channel inside, so
  // swapping the loops would assign them wrongly.
  for (int sb = 0; sb < split; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[ch][sb] != 0)
        read_codes_l2(r, codes, ch, sb, class_of(table, sb, allocation[ch][sb]));
  for (int sb = split; sb < sblimit; ++sb)
    if (allocation[0][sb] != 0)
      read_codes_l2(r, codes, 0, sb, class_of(table, sb, allocation[0][sb]));
}

void dequantize_l2(const Allocation& allocation, const decoder::ScaleFactorIndex& sf_index,
                   const SampleCodes& sample_codes, SubbandValues& subband_values,
                   const format::CodingParams& params, int part, int rate_divisor) {
  // Without a table every class is 0, so every subband comes out as 0.
  static const format::AllocBytes NO_TABLE = {};
  const format::AllocBytes& table = params.alloc_bytes ? *params.alloc_bytes : NO_TABLE;
  const decoder::FactorRowsL2& factors = decoder::factor_rows_l2();
  const DegroupTables& degroup_by = decoder::grouped_code_tables();
  const int limit = rate_divisor == 2 ? 16 : 32;
  const int m = std::clamp(params.sblimit, 0, limit);
  const int channels = params.channels == 1 ? 1 : 2;
  const int b = channels == 1 ? m : std::clamp(params.bound, 0, m);
  // A part outside 0..2 counts as 0, which keeps the scale-factor index in range.
  const int p = part >= 0 && part < 3 ? part : 0;
  int k;
  int32_t y[3];
  for (int sb = 0; sb < b; ++sb)
    for (int c = 0; c < channels; ++c) {
      if (class_integers(allocation, sample_codes, table, degroup_by, c, sb, &k, y))
        store_l2(subband_values, c, sb, factor_of(factors[k - 1], sf_index[c][p][sb]), y);
      else
        for (auto& row : subband_values[c]) row[sb] = 0.0f;
    }
  // Intensity-coded subbands: channel 0's class and codes, each channel's scale factor.
  for (int sb = b; sb < m; ++sb) {
    // The integers are worked out once and scaled twice. Mono never gets here, since b then equals
    // m.
    const bool coded = class_integers(allocation, sample_codes, table, degroup_by, 0, sb, &k, y);
    for (int c = 0; c < 2; ++c) {
      if (coded)
        store_l2(subband_values, c, sb, factor_of(factors[k - 1], sf_index[c][p][sb]), y);
      else
        for (auto& row : subband_values[c]) row[sb] = 0.0f;
    }
  }
  // Runs for both channels even in mono, where channel 1 below m is left as it was.
  for (int c = 0; c < 2; ++c)
    for (auto& row : subband_values[c])
      for (int sb = m; sb < limit; ++sb) row[sb] = 0.0f;
}

}  // namespace reference
