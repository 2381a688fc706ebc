// The one-thread encoder engine: the core's frame step in the calling thread, its writer
// straight into the queue.
#include <memory>

#include "encoder/frame_loop.h"
#include "encoder/pcm_frame.h"
#include "engines/encoder_engine.h"
#include "engines/encoder_run.h"
#include "engines/parallel_encoder.h"

namespace engines {
namespace {

class SerialEncoder final : public EncoderEngine {
 public:
  SerialEncoder(const ostrel_settings& s, std::vector<uint8_t>& queue)
      : channels_(s.channels), run_(std::make_unique<encoder::EncoderRun>()) {
    // The run's writer keeps writing into queue, so the caller's vector must outlive this engine.
    start_encoder_run(*run_, s, queue);
  }

  void add_frame(const int16_t* values) override {
    encoder::place_pcm_frame(run_->pcm_frame, values, channels_, run_->header.layer);
    last_frame_bits_ = encoder::encode_frame(*run_);
  }
  void drain() override { encoder::drain_bit_writer(run_->writer); }
  void finish() override { encoder::close_run_output(*run_); }

  // Predicts output without coding anything: frame_bytes moves the pacing and padding bit on as it
  // counts, so it works on copies and the run stays where it was.
  std::size_t bytes_handed_out(uint64_t frames, bool finish) const noexcept override {
    encoder::Pacing pacing = run_->pacing;
    format::FrameHeader header = run_->header;
    const encoder::DabEncoder& dab = run_->dab;
    // DAB: the held frame goes out first, the last frame coded stays held unless finishing.
    std::size_t bytes = dab.holding ? dab.held.size() : 0;
    std::size_t last = 0;
    // last keeps the size of the final frame for the DAB case below. With 384 bytes held and two
    // more frames of 384, bytes reaches 1152; finishing returns all of it, otherwise the last
    // frame stays held and 768 is returned.
    for (uint64_t i = 0; i < frames; ++i) bytes += last = frame_bytes(pacing, header);
    if (!dab.enabled || finish) return bytes;
    // With no new frame nothing pushes the held one out, so its size must not be counted.
    return frames == 0 ? 0 : bytes - last;
  }
  uint64_t frames_held() const noexcept override { return run_->dab.holding ? 1 : 0; }
  uint64_t frames_out() const noexcept override { return encoder::frames_released(*run_); }
  uint64_t last_frame_bits() const noexcept override { return last_frame_bits_; }
  const encoder::Pacing& pacing() const noexcept override { return run_->pacing; }
  format::PadProducer* pad() noexcept override {
    // Points into run_, so it is valid only while the engine lives; null tells the caller there is
    // no DAB.
    return run_->dab.enabled ? &run_->dab.pad : nullptr;
  }

 private:
  int channels_;
  std::unique_ptr<encoder::EncoderRun> run_;
  uint64_t last_frame_bits_ = 0;
};

}  // namespace

std::unique_ptr<EncoderEngine> make_encoder_engine(const ostrel_settings& settings, int threads,
                                                   std::vector<uint8_t>& queue) {
  if (threads > 1) return std::make_unique<ParallelEncoder>(settings, threads, queue);
  return std::make_unique<SerialEncoder>(settings, queue);
}

}  // namespace engines
