// An encoder run as the library starts it from its settings, for the encoder itself and for
// each chunk its worker threads code.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/bit_writer.h"
#include "encoder/frame_loop.h"
#include "encoder/pacing.h"
#include "ostrel/encoder.h"

namespace engines {

// The writer's bytes, queued until someone takes them.
class QueueSink : public encoder::ByteSink {
 public:
  explicit QueueSink(std::vector<uint8_t>& queue) : queue_(queue) {}
  void put(const uint8_t* bytes, size_t n) override {
    queue_.insert(queue_.end(), bytes, bytes + n);
  }

 private:
  std::vector<uint8_t>& queue_;
};

// The frame header the settings (already checked) give, before any padding decision.
format::FrameHeader encoder_header(const ostrel_settings& s);

// Bytes of the next frame, moving the pacing and the header's padding bit on to the one after.
inline std::size_t frame_bytes(encoder::Pacing& pacing, format::FrameHeader& header) {
  return static_cast<std::size_t>(encoder::next_frame_bits(pacing, header) / 8);
}

// The run's state as the program has it after its command line, for settings already checked,
// with the writer into `queue` (std::bad_alloc when memory runs out).
void start_encoder_run(encoder::EncoderRun& run, const ostrel_settings& s,
                       std::vector<uint8_t>& queue);

}  // namespace engines
