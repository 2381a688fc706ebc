#include "encoder/bit_allocation.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "format/alloc_tables.h"

namespace encoder {

namespace {

using format::ALLOC_LEN_L1;
using format::CRC_LEN;
using format::HEADER_LEN;
using format::SCALE_FACTOR_LEN;
using format::SCFSI_LEN;
constexpr int MAX_INDEX_L1 = 14;

enum State { OPEN_EMPTY = 0, OPEN = 1, CLOSED = 2 };

// Layer I index k has 2^(k+1) - 1 levels: the 5- and 9-level rows of SNR_TABLE do not occur.
constexpr auto SNR_L1 = [] {
  struct {
    double v[16];
  } t{};
  t.v[0] = SNR_TABLE[0];
  t.v[1] = SNR_TABLE[1];
  t.v[2] = SNR_TABLE[3];
  for (int k = 3; k < 16; ++k) t.v[k] = SNR_TABLE[k + 2];
  return t;
}();

// The open candidate with the smallest MNR, the earliest in (subband, channel) order on a tie:
// what a scan in that order finds, kept in a tournament tree so that a change costs six
// comparisons instead of a new scan. Closed candidates (and NaN) rank as +infinity.
class Candidates {
 public:
  Candidates(const double (&mnr)[MAX_CHANNELS][SUBBANDS],
             const int (&state)[MAX_CHANNELS][SUBBANDS], int channels, int subbands)
      : mnr_(mnr), state_(state), channels_(channels) {
    for (int i = 0; i < LEAVES; ++i) node_[LEAVES + i] = {INFINITY, i};
    for (int sb = 0; sb < subbands; ++sb)
      for (int ch = 0; ch < channels; ++ch) node_[LEAVES + sb * channels + ch].key = key_of(ch, sb);
    for (int n = LEAVES - 1; n >= 1; --n) node_[n] = match(node_[2 * n], node_[2 * n + 1]);
  }
  // Rereads the MNR and state of one candidate. The path's winner is carried up in registers
  // and only the siblings are read, so a level waits on a comparison, not on the level below.
  void update(int ch, int sb) {
    const int i = sb * channels_ + ch;
    Node up = {key_of(ch, sb), i};
    int n = LEAVES + i;
    node_[n] = up;
    for (; n > 1; n /= 2) {
      up = n % 2 == 0 ? match(up, node_[n + 1]) : match(node_[n - 1], up);
      node_[n / 2] = up;
    }
  }
  // The best candidate if its MNR is below `threshold`: true with its channel and subband.
  bool pick(double threshold, int& ch, int& sb) const {
    if (!(node_[1].key < threshold)) return false;
    const int i = node_[1].leaf;
    sb = i / channels_;
    ch = i % channels_;
    return true;
  }

 private:
  static constexpr int LEAVES = MAX_CHANNELS * SUBBANDS;
  // The winner below a node: its key and which leaf it is.
  struct Node {
    double key;
    int leaf;
  };
  double key_of(int ch, int sb) const {
    const double m = mnr_[ch][sb];
    return state_[ch][sb] == CLOSED || std::isnan(m) ? INFINITY : m;
  }
  // The left side on a tie. Without a branch: which side wins is what the MNRs make it, no
  // pattern to predict.
  static Node match(const Node& l, const Node& r) {
    const uint64_t left = 0 - static_cast<uint64_t>(l.key <= r.key);
    const uint64_t key =
        (std::bit_cast<uint64_t>(l.key) & left) | (std::bit_cast<uint64_t>(r.key) & ~left);
    const int leaf = r.leaf ^ ((l.leaf ^ r.leaf) & static_cast<int>(left));
    return {std::bit_cast<double>(key), leaf};
  }
  const double (&mnr_)[MAX_CHANNELS][SUBBANDS];
  const int (&state_)[MAX_CHANNELS][SUBBANDS];
  const int channels_;
  Node node_[2 * LEAVES];  // node n's winner; leaf i is node LEAVES + i
};

// Channels that carry their own allocation field in subband sb.
int coded_channels(const format::CodingParams& params, int sb) {
  return sb < params.bound ? params.channels : 1;
}

bool joint_region(const format::CodingParams& params, int sb) {
  return params.channels == 2 && sb >= params.bound;
}

int crc_bits(const format::CodingParams& params) {
  return params.frame_header->has_crc ? CRC_LEN : 0;
}

int alloc_field_bits_l1(const format::CodingParams& params) {
  return ALLOC_LEN_L1 * (params.channels * params.bound + SUBBANDS - params.bound);
}

int alloc_field_bits_l2(const format::CodingParams& params) {
  int bits = 0;
  for (int sb = 0; sb < params.sblimit; ++sb)
    bits += coded_channels(params, sb) * params.alloc_table->entry[sb][0].code_bits;
  return bits;
}

const format::AllocEntry* row_of(const format::CodingParams& params, int sb) {
  return params.alloc_table->entry[sb];
}

int top_index_l2(const format::AllocEntry* row) { return (1 << row[0].code_bits) - 1; }

double snr_l2(const format::AllocEntry* row, int k) {
  return k == 0 ? SNR_TABLE[0] : SNR_TABLE[row[k].quant_class + 1];
}

int sample_bits_l2(const format::AllocEntry& e) {
  return PART_TIMES * e.codes_per_triplet * e.code_bits;
}

int sent_sfs(int scfsi) { return format::SCFSI_LAYOUT[scfsi & 3].count; }

// Scale factor bits of the first step in subband sb, both channels in the joint region.
int sf_bits_l2(const Scfsi& scfsi, const format::CodingParams& params, int ch, int sb) {
  if (joint_region(params, sb))
    return SCALE_FACTOR_LEN * (sent_sfs(scfsi[0][sb]) + sent_sfs(scfsi[1][sb]));
  return SCALE_FACTOR_LEN * sent_sfs(scfsi[ch][sb]);
}

int scfsi_bits_l2(const format::CodingParams& params, int sb) {
  return joint_region(params, sb) ? 2 * SCFSI_LEN : SCFSI_LEN;
}

// Smallest index k in first..last whose SNR reaches smr, else last + 1.
template <typename Snr>
int smallest_index(Snr snr, int first, int last, double smr) {
  int k = first;
  while (k <= last && snr(k) < smr) ++k;
  return k;
}

// Joint-stereo decision: plain stereo when it fits, else the widest intensity-free region
// (highest bound) that fits, else bound 4.
template <typename Required>
void decide_stereo(int avail_bits, format::CodingParams& params, int layer_row, int plain_bound,
                   Required required) {
  format::FrameHeader& header = *params.frame_header;
  header.mode = format::MODE_STEREO;
  header.mode_extension = 0;
  params.bound = plain_bound;
  if (avail_bits >= required()) return;
  header.mode = format::MODE_JOINT;
  int m = 3;
  for (; m >= 0; --m) {
    params.bound = format::JOINT_BOUND[layer_row][m];
    if (avail_bits >= required()) break;
  }
  header.mode_extension = m < 0 ? 0 : m;
}

}  // namespace

// For the tests alone (tests/core_probes.h).
double snr_l1(int k) { return SNR_L1.v[k]; }

int required_bits_l1(const Smr& smr, const format::CodingParams& params) {
  int bits = HEADER_LEN + alloc_field_bits_l1(params);
  const auto snr = [](int k) { return SNR_L1.v[k]; };
  for (int sb = 0; sb < SUBBANDS; ++sb)
    for (int ch = 0; ch < coded_channels(params, sb); ++ch) {
      int k = smallest_index(snr, 0, MAX_INDEX_L1 - 1, smr[ch][sb]);
      if (joint_region(params, sb) && k < MAX_INDEX_L1)
        k = smallest_index(snr, k, MAX_INDEX_L1 - 1, smr[1][sb]);
      if (k > 0)
        bits += PART_TIMES * (k + 1) +
                SCALE_FACTOR_LEN * (joint_region(params, sb) ? params.channels : 1);
    }
  return bits;
}

int required_bits_l2(const Smr& smr, const Scfsi& scfsi, const format::CodingParams& params) {
  int bits = HEADER_LEN + crc_bits(params) + alloc_field_bits_l2(params);
  for (int sb = 0; sb < params.sblimit; ++sb) {
    const format::AllocEntry* row = row_of(params, sb);
    const int last = top_index_l2(row) - 2;  // the estimate never picks the top index
    const auto snr = [row](int k) { return snr_l2(row, k); };
    for (int ch = 0; ch < coded_channels(params, sb); ++ch) {
      int k = smallest_index(snr, 0, last, smr[ch][sb]);
      if (joint_region(params, sb) && k <= last) k = smallest_index(snr, k, last, smr[1][sb]);
      if (k > 0)
        bits +=
            sample_bits_l2(row[k]) + scfsi_bits_l2(params, sb) + sf_bits_l2(scfsi, params, ch, sb);
    }
  }
  return bits;
}

void iterate_allocation_l1(const Smr& smr, Allocation& allocation, int& avail_bits,
                           const format::CodingParams& params) {
  avail_bits -= HEADER_LEN + crc_bits(params) + alloc_field_bits_l1(params);
  const int budget = avail_bits;
  const int channels = params.channels;

  double mnr[MAX_CHANNELS][SUBBANDS] = {};
  int state[MAX_CHANNELS][SUBBANDS] = {};
  for (int ch = 0; ch < MAX_CHANNELS; ++ch)
    for (int sb = 0; sb < SUBBANDS; ++sb) allocation[ch][sb] = 0;
  for (int sb = 0; sb < SUBBANDS; ++sb)
    for (int ch = 0; ch < channels; ++ch) mnr[ch][sb] = SNR_L1.v[0] - smr[ch][sb];

  int spent_samples = 0;
  int spent_sf = 0;
  Candidates candidates(mnr, state, channels, SUBBANDS);
  for (;;) {
    // Only candidates within 1 dB above subband 0 channel 0 are served, even once it is closed.
    int sb, ch;
    if (!candidates.pick(mnr[0][0] + 1.0, ch, sb)) break;
    int step_samples = PART_TIMES;
    int step_sf = 0;
    if (state[ch][sb] == OPEN_EMPTY) {
      step_samples = 2 * PART_TIMES;
      step_sf = SCALE_FACTOR_LEN * (sb >= params.bound ? channels : 1);
    }
    if (spent_samples + spent_sf + step_sf + step_samples <= budget) {
      spent_samples += step_samples;
      spent_sf += step_sf;
      ++allocation[ch][sb];
      state[ch][sb] = allocation[ch][sb] >= MAX_INDEX_L1 ? CLOSED : OPEN;
      mnr[ch][sb] = SNR_L1.v[allocation[ch][sb]] - smr[ch][sb];
    } else {
      state[ch][sb] = CLOSED;
    }
    if (joint_region(params, sb)) {
      const int other = 1 - ch;
      allocation[other][sb] = allocation[ch][sb];
      state[other][sb] = state[ch][sb];
      mnr[other][sb] = SNR_L1.v[allocation[other][sb]] - smr[other][sb];
      candidates.update(other, sb);
    }
    candidates.update(ch, sb);
  }
  avail_bits = budget - spent_samples - spent_sf;
}

void iterate_allocation_l2(const Smr& smr, const Scfsi& scfsi, Allocation& allocation,
                           int& avail_bits, const format::CodingParams& params) {
  avail_bits -= HEADER_LEN + crc_bits(params) + alloc_field_bits_l2(params);
  const int budget = avail_bits;
  const int channels = params.channels;
  const int sblimit = params.sblimit;

  double mnr[MAX_CHANNELS][SUBBANDS] = {};
  int state[MAX_CHANNELS][SUBBANDS] = {};
  for (int ch = 0; ch < MAX_CHANNELS; ++ch)
    for (int sb = 0; sb < SUBBANDS; ++sb) allocation[ch][sb] = 0;
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) mnr[ch][sb] = SNR_TABLE[0] - smr[ch][sb];

  int spent_samples = 0;
  int spent_sf = 0;
  int spent_scfsi = 0;
  Candidates candidates(mnr, state, channels, sblimit);
  for (;;) {
    int sb, ch;
    if (!candidates.pick(999999.0, ch, sb)) break;
    const format::AllocEntry* row = row_of(params, sb);
    const int b = allocation[ch][sb];
    int step_samples = sample_bits_l2(row[b + 1]);
    int step_sf = 0;
    int step_scfsi = 0;
    if (state[ch][sb] == OPEN_EMPTY) {
      step_scfsi = scfsi_bits_l2(params, sb);
      step_sf = sf_bits_l2(scfsi, params, ch, sb);
    } else {
      step_samples -= sample_bits_l2(row[b]);
    }
    if (spent_samples + spent_sf + spent_scfsi + step_samples + step_sf + step_scfsi <= budget) {
      spent_samples += step_samples;
      spent_sf += step_sf;
      spent_scfsi += step_scfsi;
      ++allocation[ch][sb];
      state[ch][sb] = allocation[ch][sb] >= top_index_l2(row) ? CLOSED : OPEN;
      mnr[ch][sb] = snr_l2(row, allocation[ch][sb]) - smr[ch][sb];
    } else {
      state[ch][sb] = CLOSED;
    }
    if (joint_region(params, sb)) {
      const int other = 1 - ch;
      allocation[other][sb] = allocation[ch][sb];
      state[other][sb] = state[ch][sb];
      if (allocation[other][sb] > 0)
        mnr[other][sb] = snr_l2(row, allocation[other][sb]) - smr[other][sb];
      candidates.update(other, sb);
    }
    candidates.update(ch, sb);
  }
  avail_bits = budget - spent_samples - spent_sf - spent_scfsi;
}

void allocate_bits_l1(const Smr& smr, Allocation& allocation, int& avail_bits,
                      format::CodingParams& params) {
  if (params.requested_mode == format::MODE_JOINT)
    decide_stereo(avail_bits, params, 0, SUBBANDS, [&] { return required_bits_l1(smr, params); });
  iterate_allocation_l1(smr, allocation, avail_bits, params);
}

void allocate_bits_l2(const Smr& smr, const Scfsi& scfsi, Allocation& allocation, int& avail_bits,
                      format::CodingParams& params) {
  if (params.requested_mode == format::MODE_JOINT)
    decide_stereo(avail_bits, params, 1, params.sblimit,
                  [&] { return required_bits_l2(smr, scfsi, params); });
  iterate_allocation_l2(smr, scfsi, allocation, avail_bits, params);
}

}  // namespace encoder
