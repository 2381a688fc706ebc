#include "decoder/dequantize.h"

#include <algorithm>
#include <array>

#include "format/alloc_tables.h"

namespace decoder {

namespace {

// 2^nb / (2^nb - 1) for nb = r + 1 bits; row 0 is never used by a valid stream.
constexpr double DEQUANT_C_L1[16] = {2.0,
                                     1.333333333333333,
                                     1.142857142857143,
                                     1.066666666666667,
                                     1.032258064516129,
                                     1.015873015873016,
                                     1.007874015748031,
                                     1.003921568627451,
                                     1.001956947162427,
                                     1.000977517106549,
                                     1.000488519785051,
                                     1.0002442002442,
                                     1.00012208521548,
                                     1.000061038881768,
                                     1.000030518509476,
                                     1.000015259021897};

// C of each Layer II class 0..17.
constexpr double DEQUANT_C_L2[18] = {0.0,
                                     1.333333333333333,
                                     1.6,
                                     1.142857142857143,
                                     1.777777777777778,
                                     1.066666666666667,
                                     1.032258064516129,
                                     1.015873015873016,
                                     1.007874015748031,
                                     1.003921568627451,
                                     1.001956947162427,
                                     1.000977517106549,
                                     1.000488519785051,
                                     1.0002442002442,
                                     1.00012208521548,
                                     1.000061038881768,
                                     1.000030518509476,
                                     1.000015259021897};

using FactorRow = float[64];

// Entry s of a row = F x 2^(-14 - s/3): the factor, the scale factor 2^(1 - s/3) and the 2^-15
// of the left alignment in one. Three running values, halved every third index; entry 63 = 0.
void build_factor_row(double factor, FactorRow& row) {
  // The three starts are F x 2^-14, F x 2^(-14 - 1/3) and F x 2^(-14 - 2/3). Halving is exact in
  // binary floating point, so no error builds up along the row and the rounding to float happens
  // once, at the store.
  long double v[3] = {static_cast<long double>(factor) / 16384.0L,
                      static_cast<long double>(factor) * 4.844363561914673e-05,
                      static_cast<long double>(factor) * 3.844973907149872e-05};
  for (int s = 0; s < 63; s += 3)
    for (int i = 0; i < 3; ++i) {
      row[s + i] = static_cast<float>(v[i]);
      v[i] /= 2;
    }
  // The loop ends at index 62, so the silent entry has to be set separately; factor_of relies on
  // it for out-of-range indices.
  row[63] = 0.0f;
}

using FactorTableL1 = FactorRow[16];
using FactorTableL2 = FactorRow[17];  // row k - 1 for class k

// A function cannot return an array, so the table travels inside a struct.
struct BuiltL1 {
  FactorTableL1 rows;
};
struct BuiltL2 {
  FactorTableL2 rows;
};

BuiltL1 build_factor_table_l1() {
  BuiltL1 t;
  for (int r = 0; r < 16; ++r) build_factor_row(DEQUANT_C_L1[r], t.rows[r]);
  return t;
}

BuiltL2 build_factor_table_l2() {
  BuiltL2 t;
  for (int k = 1; k <= 17; ++k) build_factor_row(DEQUANT_C_L2[k], t.rows[k - 1]);
  return t;
}

// Built on the first call of each dequantizer and kept for the rest of the process.
const FactorTableL1& factor_table_l1() {
  // A static local is initialized once even when several threads arrive together, and the returned
  // reference stays valid because the table is never rebuilt.
  static const BuiltL1 table = build_factor_table_l1();
  return table.rows;
}

const FactorTableL2& factor_table_l2() {
  static const BuiltL2 table = build_factor_table_l2();
  return table.rows;
}

// Header fields are untrusted: a scale-factor index outside 0..63 counts as 63 (silence).
inline float factor_of(const FactorRow& row, uint8_t sf) { return row[sf < 64 ? sf : 63]; }

// Leaves the integer in *y so that the caller can scale it again for a second channel. With a = 1,
// codes 0, 1 and 2 give -16384, 0 and 16384; at scale-factor index 0 the factor is 4/3 x 2^-14, so
// the last one becomes about 1.333.
float dequantize_one_l1(const FactorTableL1& factors, int a, uint16_t code, uint8_t sf,
                        int32_t* y) {
  *y = (static_cast<int32_t>(code) << (15 - a)) + L1_SAMPLE_OFFSET[a];
  // A 24-bit float significand times an integer of at most 17 bits fits a double exactly, so the
  // result is rounded only once, on the way back to float.
  return static_cast<float>(static_cast<double>(factor_of(factors[a], sf)) * *y);
}

struct BuiltDegroup {
  DegroupTables tables;
};

// The first value is the lowest digit of the code in base g. Code 17 with 3 levels gives 2, 2, 1,
// since 2 + 2 x 3 + 1 x 9 = 17. The unreduced third value is at most 1023 / 9 = 113, so it fits a
// byte.
BuiltDegroup build_degroup_tables() {
  BuiltDegroup t;
  const uint32_t levels[3] = {3, 5, 9};
  for (int which = 0; which < 3; ++which) {
    const uint32_t g = levels[which];
    for (uint32_t code = 0; code < 1024; ++code)
      t.tables[which][code] = {{static_cast<uint8_t>(code % g), static_cast<uint8_t>(code / g % g),
                                static_cast<uint8_t>(code / g / g)}};
  }
  return t;
}

}  // namespace

const FactorRowsL1& factor_rows_l1() { return factor_table_l1(); }

const FactorRowsL2& factor_rows_l2() { return factor_table_l2(); }

// Built on first use and kept for the rest of the process.
const DegroupTables& grouped_code_tables() {
  static const BuiltDegroup built = build_degroup_tables();
  return built.tables;
}

void dequantize_l1(const Allocation& allocation, const ScaleFactorIndex& sf_index,
                   const SampleCodes& sample_codes, SubbandValues& subband_values,
                   const format::CodingParams& params, int rate_divisor) {
  const FactorTableL1& factors = factor_table_l1();
  const int n = rate_divisor == 2 ? 16 : 32;
  const int channels = params.channels == 1 ? 1 : 2;
  // Mono takes b = n, which leaves the shared loop empty. At half rate a bound of 20 becomes 16,
  // with the same effect.
  const int b = channels == 1 ? n : std::clamp(params.bound, 0, n);
  int32_t y;
  for (int sb = 0; sb < b; ++sb)
    for (int c = 0; c < channels; ++c) {
      const int a = allocation[c][sb] & 15;
      subband_values[c][0][sb] =
          a ? dequantize_one_l1(factors, a, sample_codes[c][0][sb], sf_index[c][0][sb], &y) : 0.0f;
    }
  // Intensity-coded subbands: channel 0's allocation and code, each channel's scale factor.
  for (int sb = b; sb < n; ++sb) {
    const int a = allocation[0][sb] & 15;
    if (!a) {
      subband_values[0][0][sb] = subband_values[1][0][sb] = 0.0f;
      continue;
    }
    subband_values[0][0][sb] =
        dequantize_one_l1(factors, a, sample_codes[0][0][sb], sf_index[0][0][sb], &y);
    // Uses the y that the call for channel 0 has just stored, so the two statements cannot change
    // places.
    subband_values[1][0][sb] =
        static_cast<float>(static_cast<double>(factor_of(factors[a], sf_index[1][0][sb])) * y);
  }
}

}  // namespace decoder
