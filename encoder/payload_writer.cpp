#include "encoder/payload_writer.h"

#include "format/alloc_tables.h"

namespace encoder {

namespace {

using format::ALLOC_LEN_L1;
using format::SCALE_FACTOR_LEN;
using format::SCFSI_LEN;

// Channels that carry their own allocation and samples in subband sb.
int coded_channels(const format::CodingParams& params, int sb) {
  return sb < params.bound ? params.channels : 1;
}

int nbal(const format::CodingParams& params, int sb) {
  return params.alloc_table->entry[sb][0].code_bits;
}

// Fields gathered in a 64-bit word and handed to the writer 32 bits at a time: the same bits
// in the same order with a writer call for every four bytes instead of every field. Fields of
// up to 32 bits; finish() hands over what is left.
class FieldRun {
 public:
  explicit FieldRun(BitWriter& writer) : writer_(writer) {}
  void put(uint32_t value, int n_bits) {
    pending_ = pending_ << n_bits | (value & ((uint64_t{1} << n_bits) - 1));
    count_ += n_bits;
    if (count_ >= 32) {
      count_ -= 32;
      write_bits(writer_, static_cast<uint32_t>(pending_ >> count_), 32);
    }
  }
  void finish() {
    if (count_ > 0) write_bits(writer_, static_cast<uint32_t>(pending_), count_);
    count_ = 0;
  }

 private:
  BitWriter& writer_;
  uint64_t pending_ = 0;  // the last count_ bits not yet handed over, below older ones
  int count_ = 0;
};

}  // namespace

void write_allocation_l1(const Allocation& allocation, const format::CodingParams& params,
                         BitWriter& writer) {
  for (int sb = 0; sb < SUBBANDS; ++sb)
    for (int ch = 0; ch < coded_channels(params, sb); ++ch)
      write_bits(writer, static_cast<uint32_t>(allocation[ch][sb]), ALLOC_LEN_L1);
}

void write_allocation_l2(const Allocation& allocation, const format::CodingParams& params,
                         BitWriter& writer) {
  for (int sb = 0; sb < params.sblimit; ++sb)
    for (int ch = 0; ch < coded_channels(params, sb); ++ch)
      write_bits(writer, static_cast<uint32_t>(allocation[ch][sb]), nbal(params, sb));
}

void write_scale_factors_l1(const SfIndex& sf_index, const Allocation& allocation,
                            const format::CodingParams& params, BitWriter& writer) {
  for (int sb = 0; sb < SUBBANDS; ++sb)
    for (int ch = 0; ch < params.channels; ++ch)
      if (allocation[ch][sb] != 0)
        write_bits(writer, static_cast<uint32_t>(sf_index[ch][0][sb]), SCALE_FACTOR_LEN);
}

void write_scale_factors_l2(const Allocation& allocation, const Scfsi& scfsi,
                            const SfIndex& sf_index, const format::CodingParams& params,
                            BitWriter& writer) {
  for (int sb = 0; sb < params.sblimit; ++sb)
    for (int ch = 0; ch < params.channels; ++ch)
      if (allocation[ch][sb] != 0)
        write_bits(writer, static_cast<uint32_t>(scfsi[ch][sb]), SCFSI_LEN);

  for (int sb = 0; sb < params.sblimit; ++sb)
    for (int ch = 0; ch < params.channels; ++ch) {
      if (allocation[ch][sb] == 0) continue;
      // After scale factor selection the parts left out equal the ones sent.
      const format::ScfsiLayout& layout = format::SCFSI_LAYOUT[scfsi[ch][sb] & 3];
      for (int k = 0; k < layout.count; ++k)
        write_bits(writer, static_cast<uint32_t>(sf_index[ch][layout.sent_parts[k]][sb]),
                   SCALE_FACTOR_LEN);
    }
}

void write_samples_l1(const Quantized& quantized, const Allocation& allocation,
                      const format::CodingParams& params, BitWriter& writer) {
  // The coded (subband, channel) pairs in stream order, found once for the twelve times.
  struct Coded {
    const uint32_t (*times)[SUBBANDS];  // the channel's codes
    int sb;
    int n_bits;
  };
  Coded coded[MAX_CHANNELS * SUBBANDS];
  int count = 0;
  for (int sb = 0; sb < SUBBANDS; ++sb)
    for (int ch = 0; ch < coded_channels(params, sb); ++ch)
      if (allocation[ch][sb] != 0) coded[count++] = {quantized[ch][0], sb, allocation[ch][sb] + 1};
  FieldRun run(writer);
  for (int s = 0; s < PART_TIMES; ++s)
    for (int c = 0; c < count; ++c) run.put(coded[c].times[s][coded[c].sb], coded[c].n_bits);
  run.finish();
}

void write_samples_l2(const Quantized& quantized, const Allocation& allocation,
                      const format::CodingParams& params, BitWriter& writer) {
  // The coded (subband, channel) pairs in stream order with their classes, found once for the
  // twelve granules instead of in each.
  struct Coded {
    const uint32_t (*parts)[PART_TIMES][SUBBANDS];  // the channel's codes
    int sb;
    const format::AllocEntry* e;
  };
  Coded coded[MAX_CHANNELS * SUBBANDS];
  int count = 0;
  for (int sb = 0; sb < params.sblimit; ++sb)
    for (int ch = 0; ch < coded_channels(params, sb); ++ch)
      if (allocation[ch][sb] != 0)
        coded[count++] = {quantized[ch], sb, &params.alloc_table->entry[sb][allocation[ch][sb]]};
  FieldRun run(writer);
  for (int part = 0; part < PARTS; ++part)
    for (int s = 0; s < PART_TIMES; s += 3)
      for (int c = 0; c < count; ++c) {
        const Coded& k = coded[c];
        const format::AllocEntry& e = *k.e;
        const auto& q = k.parts[part];
        const int sb = k.sb;
        if (e.codes_per_triplet == 3 && e.code_bits <= 10) {
          // Three codes that fit one field go as one.
          const int n = e.code_bits;
          const uint32_t mask = (uint32_t{1} << n) - 1;
          run.put((q[s][sb] & mask) << 2 * n | (q[s + 1][sb] & mask) << n | (q[s + 2][sb] & mask),
                  3 * n);
        } else if (e.codes_per_triplet == 3) {
          for (int t = s; t < s + 3; ++t) run.put(q[t][sb], e.code_bits);
        } else {
          const uint32_t levels = static_cast<uint32_t>(e.levels);
          run.put(q[s][sb] + levels * (q[s + 1][sb] + levels * q[s + 2][sb]), e.code_bits);
        }
      }
  run.finish();
}

}  // namespace encoder
