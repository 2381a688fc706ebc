// The one-thread decoder engine: the core's stream step in the calling thread.
#include <memory>

#include "decoder/stream_decoder.h"
#include "engines/decoder_engine.h"
#include "engines/frame_info.h"
#include "engines/parallel_decoder.h"

namespace engines {
namespace {

// The whole decoding state sits in stream_, and dab_ is non-null only when the engine was made for
// DAB, so the pointer doubles as that flag.
class SerialDecoder final : public DecoderEngine {
 public:
  SerialDecoder(int rate_divisor, bool dab) : stream_(std::make_unique<decoder::StreamDecoder>()) {
    decoder::start_stream_decoder(*stream_, rate_divisor);
    if (dab) {
      // The two are made together because next() dereferences core.dab whenever dab_ is set.
      stream_->core.dab = std::make_unique<decoder::DabDecoder>();
      dab_ = std::make_unique<DabOutput>();
    }
  }

  void feed(const uint8_t* data, std::size_t size) override {
    decoder::feed_stream(*stream_, data, size);
  }
  void finish() override { decoder::finish_stream(*stream_); }
  bool finished() const noexcept override { return stream_->finished; }
  Step next(int16_t* pcm, ostrel_frame_info& info) override {
    decoder::DecodedFrame frame;
    // The core takes a reference to a whole MAX_FRAME_VALUES array, so pcm must have room for that
    // many values even when the frame turns out shorter.
    auto& out = *reinterpret_cast<int16_t(*)[decoder::MAX_FRAME_VALUES]>(pcm);
    switch (decoder::next_stream_frame(*stream_, out, frame)) {
      case decoder::StreamStep::NEED_INPUT:
        return Step::NEED_INPUT;
      case decoder::StreamStep::END:
        return Step::END;
      case decoder::StreamStep::FRAME:
        break;
    }
    fill_info(stream_->core, frame, info);
    if (dab_) {
      // Runs after fill_info, which sets the info it is passed, and before another stream step can
      // replace the core's DAB state.
      take_dab_frame(*stream_->core.dab, *dab_, info);
      dab_->frames_failed = stream_->core.dab->frames_failed;
    }
    return Step::FRAME;
  }
  uint64_t bytes_skipped() const noexcept override {
    return decoder::stream_bytes_skipped(*stream_);
  }
  const DabOutput* dab() const noexcept override { return dab_.get(); }
  void start_at(uint64_t offset, uint64_t frame_number) override {
    decoder::start_at_frame(*stream_, offset, frame_number);
  }
  uint64_t frame_offset() const noexcept override { return stream_->frame_start; }

 private:
  std::unique_ptr<decoder::StreamDecoder> stream_;
  std::unique_ptr<DabOutput> dab_;
};

}  // namespace

std::unique_ptr<DecoderEngine> make_decoder_engine(int threads, int rate_divisor, bool dab) {
  // Expects a resolved count: only values above 1 go parallel, so an unresolved 0 would decode
  // serially. The literal 0 picks the default CHUNK_STEPS.
  if (threads > 1) return std::make_unique<ParallelDecoder>(threads, rate_divisor, 0, dab);
  return std::make_unique<SerialDecoder>(rate_divisor, dab);
}

}  // namespace engines
