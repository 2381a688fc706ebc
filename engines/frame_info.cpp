/*
 * Copies the results of a decode into the public frame record and the DAB state. fill_info
 * rewrites the whole record, so it has to run before take_dab_frame, whose label_changed it would
 * otherwise wipe.
 */
#include "engines/frame_info.h"

#include <algorithm>

#include "engines/decoder_engine.h"

namespace engines {

void fill_info(const decoder::FrameDecoder& core, const decoder::DecodedFrame& frame,
               ostrel_frame_info& info) {
  const format::FrameHeader& h = core.header;
  // Resets the fields not assigned below, so a reused record carries nothing over from an earlier
  // frame.
  info = ostrel_frame_info{};
  info.frame_number = frame.number;
  info.layer = h.layer;
  info.mode = h.mode;
  info.mode_extension = h.mode_extension;
  info.bitrate_kbps = format::bitrate_kbps(h);
  info.sample_rate = format::sample_rate_hz(h);
  info.channels = frame.channels;
  info.crc_protected = h.has_crc;
  info.crc_failed = frame.crc_failed ? 1 : 0;
  info.clipped = frame.clipped;
  info.samples_per_channel = frame.samples_per_channel;
  info.emphasis = h.emphasis;
  info.copyright = h.copyright;
  info.original = h.original;
  info.scf_crc_checked = frame.scf_crc_checked ? 1 : 0;
  info.scf_crc_failed_groups = frame.scf_crc_failed_groups;
  info.bytes_missing = frame.bytes_missing;
}

void take_dab_frame(const decoder::DabDecoder& dab, DabOutput& out, ostrel_frame_info& info) {
  const format::FramePad& pad = dab.pad.pad;
  // Bytes past xpad_length keep their older contents, so readers must go by the length.
  std::copy_n(pad.xpad, pad.xpad_length, out.xpad);
  out.xpad_length = pad.xpad_length;
  info.label_changed = dab.pad.event != format::DlsReassembler::Event::NONE ? 1 : 0;
  // Without an event, out keeps the label and charset of an earlier frame.
  if (info.label_changed) {
    out.label = dab.pad.dls.label();
    out.charset = dab.pad.dls.charset();
  }
}

}  // namespace engines
