/*
 * Turns checked library settings into an encoder run ready for its first frame: the header is
 * built first, then the pacing and the writer, with DAB set up last if asked for.
 */
#include "engines/encoder_run.h"

#include <memory>

#include "encoder/pacing.h"
#include "encoder/settings.h"

namespace engines {

format::FrameHeader encoder_header(const ostrel_settings& s) {
  format::FrameHeader h;
  h.layer = s.layer;
  h.mode = s.mode;
  // Must precede the bitrate lookup, which reads the h.id set here.
  encoder::set_rate(h, encoder::find_rate_index(s.sample_rate));
  h.bitrate_index = encoder::find_bitrate_index(s.layer, h.id, s.bitrate_kbps);
  h.emphasis = s.emphasis;
  h.copyright = s.copyright;
  h.original = s.original;
  h.has_crc = s.crc;
  return h;
}

void start_encoder_run(encoder::EncoderRun& run, const ostrel_settings& s,
                       std::vector<uint8_t>& queue) {
  encoder::allocate_working_arrays(run);
  format::FrameHeader& h = run.header;
  h = encoder_header(s);
  run.model = s.model;
  format::derive_frame_params(run.params);
  run.pacing = encoder::start_pacing(h);
  // The sink keeps a reference to queue, so queue must outlive the writer.
  encoder::start_bit_writer(run.writer, std::make_unique<QueueSink>(queue),
                            encoder::WRITER_BUFFER_SIZE);
  if (s.dab) encoder::start_dab_frames(run, {true, s.pad_bytes});
}

}  // namespace engines
