// The encoder's engine: frames of PCM in, the stream's bytes out into the coder's output queue.
// One runs the core's frame step in the calling thread, the other codes chunks on workers; both
// write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "encoder/pacing.h"
#include "format/dab_pad.h"
#include "ostrel/encoder.h"

namespace engines {

class EncoderEngine {
 public:
  virtual ~EncoderEngine() = default;

  // Codes one frame of interleaved values; the bytes it hands out go to the queue.
  virtual void add_frame(const int16_t* values) = 0;
  // Puts every byte coded so far, and not held back by the engine, into the queue.
  virtual void drain() = 0;
  // Codes what is left and puts every remaining byte, the stream's closing byte last (none with
  // DAB), into the queue.
  virtual void finish() = 0;

  // The bytes that `frames` more add_frame calls put into the queue (with `finish`, and the
  // finish after them, closing byte excluded; with DAB a frame's bytes go out once the next frame
  // is coded, or at finish). Allocates nothing.
  virtual std::size_t bytes_handed_out(uint64_t frames, bool finish) const noexcept = 0;
  // Frames added whose bytes are not in the queue yet.
  virtual uint64_t frames_held() const noexcept = 0;
  // Frames whose bytes are in the queue, and the bits of the last of them.
  virtual uint64_t frames_out() const noexcept = 0;
  virtual uint64_t last_frame_bits() const noexcept = 0;
  // The pacing of the next frame added (its frame lengths are those of every frame).
  virtual const encoder::Pacing& pacing() const noexcept = 0;
  // DAB: the PAD of the frames added from now on (labels, raw X-PAD); null without DAB.
  virtual format::PadProducer* pad() noexcept = 0;
};

// The engine for checked settings and `threads` (1..MAX_THREADS), writing into `queue`.
// std::bad_alloc or std::system_error when it cannot be built.
std::unique_ptr<EncoderEngine> make_encoder_engine(const ostrel_settings& settings, int threads,
                                                   std::vector<uint8_t>& queue);

}  // namespace engines
