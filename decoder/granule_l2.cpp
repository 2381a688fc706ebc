#include "decoder/granule_l2.h"

#include <cstring>

#include "format/alloc_tables.h"

namespace decoder {
namespace {

int clamp_subbands(int n) { return n < 0 ? 0 : n > SUBBANDS ? SUBBANDS : n; }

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

// Built on first use and kept for the rest of the process.
const GroupedTables& grouped_tables() {
  static const GroupedTables tables = build_grouped_tables();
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
  const GroupedTables& grouped = grouped_tables();
  plan.count = 0;
  plan.bits = 0;
  // Channel c's codes of subband sb, with the factors of channel c or, for two targets, of
  // both channels.
  auto add = [&](int c, int sb, int targets) {
    const int a = allocation[c][sb] & 15;
    const int k = a ? table[sb][a] : 0;
    if (k < 1 || k > 17) return;  // no class: no bits, values 0
    PlannedCodes& e = plan.codes[plan.count++];
    const int g = format::CLASS_GROUP[k];
    e.grouped = k == 1   ? grouped.class1
                : k == 2 ? grouped.class2
                : k == 4 ? grouped.class4
                         : nullptr;
    e.bits = format::CLASS_CODE_BITS[k];
    e.mask = (uint32_t{1} << e.bits) - 1;
    e.shift = CLASS_SHIFT[k];
    e.offset = CLASS_OFFSET[k];
    const float* factors = factor_rows[k - 1];
    for (int t = 0; t < targets; ++t) {
      const int ch = targets == 2 ? t : c;
      e.at[t] = ch * VALUES_PER_CHANNEL + sb;
      for (int part = 0; part < 3; ++part) {
        const uint8_t sf = sf_index[ch][part][sb];
        e.factor[t][part] = factors[sf < 64 ? sf : 63];
      }
    }
    e.entry_bits = e.bits * (g ? 1 : 3);
    plan.bits += e.entry_bits;
  };
  for (int sb = 0; sb < split; ++sb)
    for (int c = 0; c < channels; ++c) add(c, sb, 1);
  plan.single = plan.count;
  // Intensity-coded subbands: channel 0's class and codes, each channel's scale factor.
  for (int sb = split; sb < sblimit; ++sb) add(0, sb, 2);
}

namespace {

// The reader's window held in registers for a granule: put back for a refill and at the end.
struct Window {
  BitReader& reader;
  uint64_t bits;
  int count;

  explicit Window(BitReader& r) : reader(r), bits(r.bit_window), count(r.window_bits) {}
  ~Window() {
    reader.bit_window = bits;
    reader.window_bits = count;
  }

  // Makes the window hold `n` (1..48) bits where the buffer has eight bytes to spare, with the
  // fast refill of refill_bit_window inline; false where it has not (the end of the data may
  // come among the next fields, which are then read one by one).
  bool hold(int n) {
    if (count >= n) return true;
    BitReader& r = reader;
    if (r.next_byte > r.fill || r.fill - r.next_byte < 8) return false;
    uint64_t word;
    std::memcpy(&word, r.buffer + r.next_byte, 8);
    word = __builtin_bswap64(word);
    const int take = (64 - count) >> 3;  // 2..8: count is below 48
    bits = take == 8 ? word : (bits << (8 * take)) | (word >> (64 - 8 * take));
    count += 8 * take;
    r.next_byte += static_cast<std::size_t>(take);
    return true;
  }

  template <bool HELD>
  uint32_t take(const PlannedCodes& e) {
    if (!HELD && count < e.bits) {
      reader.bit_window = bits;
      reader.window_bits = count;
      refill_bit_window(reader, e.bits);
      bits = reader.bit_window;
      count = reader.window_bits;
    }
    count -= e.bits;
    return static_cast<uint32_t>(bits >> count) & e.mask;
  }

  // The integers 2^15 x (s''' + D) of one subband's three samples, in double.
  template <bool HELD>
  void integers(const PlannedCodes& e, double (&y)[3]) {
    if (e.grouped) {
      const GroupedIntegers& g = e.grouped[take<HELD>(e)];
      for (int i = 0; i < 3; ++i) y[i] = g.y[i];
    } else {
      // All three codes before any conversion: a refill (a call) then keeps no double live.
      uint32_t x[3];
      for (int i = 0; i < 3; ++i) x[i] = take<HELD>(e);
      for (int i = 0; i < 3; ++i) y[i] = static_cast<int32_t>(x[i] << e.shift) + e.offset;
    }
  }

  void integers(const PlannedCodes& e, double (&y)[3]) {
    if (hold(e.entry_bits))
      integers<true>(e, y);
    else
      integers<false>(e, y);
  }
};

inline void store(float* v, double factor, const double (&y)[3]) {
  for (int i = 0; i < 3; ++i) v[SUBBANDS * i] = static_cast<float>(factor * y[i]);
}

}  // namespace

void read_granule_l2(BitReader& r, const GranulePlanL2& plan, int part, SubbandValues& values) {
  float* out = &values[0][0][0];
  const int p = part >= 0 && part < 3 ? part : 0;
  {
    Window w(r);
    const PlannedCodes* e = plan.codes;
    for (const PlannedCodes* end = e + plan.single; e != end; ++e) {
      double y[3];
      w.integers(*e, y);
      store(out + e->at[0], e->factor[0][p], y);
    }
    for (const PlannedCodes* end = plan.codes + plan.count; e != end; ++e) {
      double y[3];
      w.integers(*e, y);
      store(out + e->at[0], e->factor[0][p], y);
      store(out + e->at[1], e->factor[1][p], y);
    }
  }
  r.bits_read += static_cast<uint64_t>(plan.bits);
}

}  // namespace decoder
