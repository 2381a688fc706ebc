/*
 * Checks a frame's scale factors against the ScF-CRC bytes kept from the frame before, mutes the
 * groups that differ and keeps this frame's own bytes for the next. The order of calls matters:
 * begin, then conceal once the scale factors are read and before they are used, then the tail,
 * which replaces `previous`.
 */
#include "decoder/dab_frame.h"

namespace decoder {

void begin_dab_frame(DabDecoder& dab) {
  dab.checked = false;
  dab.failed_groups = 0;
}

void conceal_scf_crc_errors(DabDecoder& dab, const Allocation& allocation, const Scfsi& scfsi,
                            ScaleFactorIndex& sf_index, const format::CodingParams& params) {
  if (!dab.have_previous) return;
  const format::ScfCrc crc =
      format::scf_crc(allocation, scfsi, sf_index, params.channels, params.sblimit);
  // The two frames can differ in their number of groups, so only groups present in both are
  // compared.
  const int groups = crc.groups < dab.previous.groups ? crc.groups : dab.previous.groups;
  dab.checked = true;
  // Bits accumulate on the zero set by begin_dab_frame: mismatches in groups 0 and 2 give 1 | 4 =
  // 5.
  for (int g = 0; g < groups; ++g)
    if (crc.group[g] != dab.previous.group[g]) dab.failed_groups |= static_cast<uint8_t>(1 << g);
  if (dab.failed_groups == 0) return;
  ++dab.frames_failed;
  const int sblimit = params.sblimit < SUBBANDS ? params.sblimit : SUBBANDS;
  for (int sb = 0; sb < sblimit; ++sb) {
    if ((dab.failed_groups >> format::scf_crc_group(sb) & 1) == 0) continue;
    for (int ch = 0; ch < MAX_CHANNELS; ++ch)
      for (int part = 0; part < 3; ++part) sf_index[ch][part][sb] = DAB_CONCEALED_SCALE_FACTOR;
  }
}

void read_dab_tail(DabDecoder& dab, const uint8_t* frame, std::size_t available, int frame_bytes,
                   const format::CodingParams& params) {
  const int groups = format::scf_crc_groups(params.sblimit);
  const bool whole = params.frame_header->layer == 2 && frame_bytes > 0 &&
                     available >= static_cast<std::size_t>(frame_bytes) &&
                     frame_bytes >= groups + format::FPAD_BYTES;
  dab.have_previous = whole;
  if (!whole) return dab.pad.lose_frame();
  dab.previous = format::get_scf_crc(frame + frame_bytes, groups);
  dab.pad.read_frame(frame, frame_bytes, groups);
}

}  // namespace decoder
