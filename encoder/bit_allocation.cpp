#include "encoder/bit_allocation.h"

#include "format/alloc_tables.h"

namespace encoder {

double snr_l1(int k) { return k == 0 ? SNR_TABLE[0] : SNR_TABLE[k + 3 > 17 ? 17 : k + 3]; }

int required_bits_l1(const Smr&, const format::CodingParams&) { return 0; }
int required_bits_l2(const Smr&, const Scfsi&, const format::CodingParams&) { return 0; }

void iterate_allocation_l1(const Smr&, Allocation& allocation, int& avail_bits,
                           const format::CodingParams& params) {
  avail_bits -= 32 + (params.frame_header->has_crc ? 16 : 0) +
                4 * (params.channels * params.bound + 32 - params.bound);
  for (auto& row : allocation)
    for (int& a : row) a = 0;
}

void iterate_allocation_l2(const Smr&, const Scfsi&, Allocation& allocation, int& avail_bits,
                           const format::CodingParams& params) {
  int fields = 0;
  for (int sb = 0; sb < params.sblimit; ++sb)
    fields += (sb < params.bound ? params.channels : 1) * params.alloc_table->entry[sb][0].code_bits;
  avail_bits -= 32 + (params.frame_header->has_crc ? 16 : 0) + fields;
  for (auto& row : allocation)
    for (int& a : row) a = 0;
}

void allocate_bits_l1(const Smr& smr, Allocation& allocation, int& avail_bits,
                      format::CodingParams& params) {
  iterate_allocation_l1(smr, allocation, avail_bits, params);
}

void allocate_bits_l2(const Smr& smr, const Scfsi& scfsi, Allocation& allocation,
                      int& avail_bits, format::CodingParams& params) {
  iterate_allocation_l2(smr, scfsi, allocation, avail_bits, params);
}

}  // namespace encoder
