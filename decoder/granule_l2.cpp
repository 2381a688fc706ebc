#include "decoder/granule_l2.h"

#include <cstring>

#include "decoder/bit_window.h"
#include "format/alloc_tables.h"

namespace decoder {
namespace {

constexpr int VALUES_PER_CHANNEL = 3 * SUBBANDS;

// By grouped class (1, 2 and 4: 5, 7 and 10 bits) and code, its three integers: one load each
// in place of a split, a shift and an offset.
struct GroupedTables {
  GroupedIntegers class1[32], class2[128], class4[1024];
};

GroupedTables build_grouped_tables() {
  GroupedTables t;
  const DegroupTables& split = grouped_code_tables();
  auto fill = [&split](GroupedIntegers* out, int k, int which) {
    for (int code = 0; code < 1 << format::CLASS_CODE_BITS[k]; ++code)
      for (int i = 0; i < 3; ++i)
        out[code].y[i] = static_cast<float>((int32_t{split[which][code].x[i]} << CLASS_SHIFT[k]) +
                                            CLASS_OFFSET[k]);
  };
  fill(t.class1, 1, 0);
  fill(t.class2, 2, 1);
  fill(t.class4, 4, 2);
  return t;
}

// By class 0..17, the fields of its plan entries that do not depend on the subband; class 0
// (no codes) takes no bits.
struct ClassEntries {
  PlannedCodes of[18];
};

// Built in place: the entries point into its grouped tables.
struct PlanTables {
  GroupedTables grouped;
  ClassEntries classes;

  PlanTables() : grouped(build_grouped_tables()), classes{} {
    for (int k = 1; k < 18; ++k) {
      PlannedCodes& e = classes.of[k];
      e.grouped = k == 1   ? grouped.class1
                  : k == 2 ? grouped.class2
                  : k == 4 ? grouped.class4
                           : nullptr;
      e.bits = format::CLASS_CODE_BITS[k];
      e.mask = (uint32_t{1} << e.bits) - 1;
      e.shift = CLASS_SHIFT[k];
      e.offset = CLASS_OFFSET[k];
      e.entry_bits = e.bits * (format::CLASS_GROUP[k] ? 1 : 3);
    }
  }
  PlanTables(const PlanTables&) = delete;
  PlanTables& operator=(const PlanTables&) = delete;
};

// Built on first use and kept for the rest of the process.
const PlanTables& plan_tables() {
  static const PlanTables tables;
  return tables;
}

}  // namespace

void plan_granules_l2(const Allocation& allocation, const ScaleFactorIndex& sf_index,
                      const format::CodingParams& p, GranulePlanL2& plan) {
  const format::AllocBytes& table = p.alloc_bytes ? *p.alloc_bytes : format::alloc_bytes(0);
  const int channels = p.channels == 1 ? 1 : 2;
  const int sblimit = clamp_subbands(p.sblimit);
  const int bound = channels == 1 ? sblimit : clamp_subbands(p.bound);
  const int split = bound < sblimit ? bound : sblimit;
  const FactorRowsL2& factor_rows = factor_rows_l2();
  const ClassEntries& classes = plan_tables().classes;
  int count = 0, bits = 0;
  // Channel c's codes of subband sb, with the factors of channel c or, for two targets, of
  // both channels. Every subband writes the next entry; only one with codes keeps it, so that
  // no branch follows the allocation (at most 64 subbands: the entry is always in the array).
  auto add = [&](int c, int sb, int targets) {
    const int a = allocation[c][sb] & 15;
    int k = a ? table[sb][a] : 0;
    const bool coded = k >= 1 && k <= 17;
    k = coded ? k : 0;
    PlannedCodes& e = plan.codes[count];
    e = classes.of[k];
    const float* factors = factor_rows[coded ? k - 1 : 0];
    for (int t = 0; t < targets; ++t) {
      const int ch = targets == 2 ? t : c;
      e.at[t] = ch * VALUES_PER_CHANNEL + sb;
      for (int part = 0; part < 3; ++part) {
        const uint8_t sf = sf_index[ch][part][sb];
        e.factor[t][part] = factors[sf < 64 ? sf : 63];
      }
    }
    e.at_bit = bits;
    bits += e.entry_bits;
    count += coded ? 1 : 0;
  };
  for (int sb = 0; sb < split; ++sb)
    for (int c = 0; c < channels; ++c) add(c, sb, 1);
  plan.single = count;
  // Intensity-coded subbands: channel 0's class and codes, each channel's scale factor.
  for (int sb = split; sb < sblimit; ++sb) add(0, sb, 2);
  plan.count = count;
  plan.bits = bits;
}

namespace {

// The integers 2^15 x (s''' + D) of one subband's three samples, in double.
template <bool HELD>
[[gnu::always_inline]] inline void integers(BitWindow& w, const PlannedCodes& e, double (&y)[3]) {
  if (e.grouped) {
    const GroupedIntegers& g = e.grouped[w.take<HELD>(e.bits, e.mask)];
    for (int i = 0; i < 3; ++i) y[i] = g.y[i];
  } else {
    // All three codes before any conversion: a refill (a call) then keeps no double live.
    uint32_t x[3];
    for (int i = 0; i < 3; ++i) x[i] = w.take<HELD>(e.bits, e.mask);
    for (int i = 0; i < 3; ++i) y[i] = static_cast<int32_t>(x[i] << e.shift) + e.offset;
  }
}

[[gnu::always_inline]] inline void integers(BitWindow& w, const PlannedCodes& e, double (&y)[3]) {
  if (w.hold(e.entry_bits))
    integers<true>(w, e, y);
  else
    integers<false>(w, e, y);
}

inline void store(float* v, double factor, const double (&y)[3]) {
  for (int i = 0; i < 3; ++i) v[SUBBANDS * i] = static_cast<float>(factor * y[i]);
}

}  // namespace

namespace {

// The entry's codes from their place in the buffer: one load each, none waiting for another.
inline void integers_at(const uint8_t* data, std::size_t bit, const PlannedCodes& e,
                        double (&y)[3]) {
  bit += static_cast<std::size_t>(e.at_bit);
  uint64_t word;
  std::memcpy(&word, data + (bit >> 3), 8);
  const uint64_t field = (__builtin_bswap64(word) << (bit & 7)) >> (64 - e.entry_bits);
  if (e.grouped) {
    const GroupedIntegers& g = e.grouped[field];
    for (int i = 0; i < 3; ++i) y[i] = g.y[i];
  } else {
    const auto x0 = static_cast<uint32_t>(field >> (2 * e.bits));
    const auto x1 = static_cast<uint32_t>(field >> e.bits) & e.mask;
    const auto x2 = static_cast<uint32_t>(field) & e.mask;
    y[0] = static_cast<int32_t>(x0 << e.shift) + e.offset;
    y[1] = static_cast<int32_t>(x1 << e.shift) + e.offset;
    y[2] = static_cast<int32_t>(x2 << e.shift) + e.offset;
  }
}

// Where the buffer holds the granule and eight bytes beyond it, every entry is read from its
// place; the reader then continues after the granule.
bool read_granule_in_place(BitReader& r, const GranulePlanL2& plan, int p, float* out) {
  if (r.next_byte > r.fill || r.fill - r.next_byte < static_cast<std::size_t>(plan.bits >> 3) + 9)
    return false;
  const std::size_t start = 8 * r.next_byte - static_cast<std::size_t>(r.window_bits);
  const PlannedCodes* e = plan.codes;
  for (const PlannedCodes* end = e + plan.single; e != end; ++e) {
    double y[3];
    integers_at(r.buffer, start, *e, y);
    store(out + e->at[0], e->factor[0][p], y);
  }
  for (const PlannedCodes* end = plan.codes + plan.count; e != end; ++e) {
    double y[3];
    integers_at(r.buffer, start, *e, y);
    store(out + e->at[0], e->factor[0][p], y);
    store(out + e->at[1], e->factor[1][p], y);
  }
  const std::size_t next = start + static_cast<std::size_t>(plan.bits);
  r.next_byte = next >> 3;
  r.window_bits = 0;
  r.bit_window = 0;
  if (next & 7) {
    r.bit_window = r.buffer[r.next_byte++];
    r.window_bits = static_cast<int32_t>(8 - (next & 7));
  }
  return true;
}

}  // namespace

void read_granule_l2(BitReader& r, const GranulePlanL2& plan, int part, SubbandValues& values) {
  float* out = &values[0][0][0];
  const int p = part >= 0 && part < 3 ? part : 0;
  if (!read_granule_in_place(r, plan, p, out)) {
    BitWindow w(r);
    const PlannedCodes* e = plan.codes;
    for (const PlannedCodes* end = e + plan.single; e != end; ++e) {
      double y[3];
      integers(w, *e, y);
      store(out + e->at[0], e->factor[0][p], y);
    }
    for (const PlannedCodes* end = plan.codes + plan.count; e != end; ++e) {
      double y[3];
      integers(w, *e, y);
      store(out + e->at[0], e->factor[0][p], y);
      store(out + e->at[1], e->factor[1][p], y);
    }
  }
  r.bits_read += static_cast<uint64_t>(plan.bits);
}

}  // namespace decoder
