// Runs of frames from an engine that decodes one frame at a time.
#include "engines/decoder_engine.h"

namespace engines {

DecoderEngine::Step DecoderEngine::next_run(std::size_t max, ostrel_frame_info* infos,
                                            uint64_t* offsets, FrameRun& run) {
  std::shared_ptr<SampleBuffer> buffer =
      SampleBuffers::get(buffers_, max * OSTREL_MAX_FRAME_SAMPLES);
  std::size_t n = 0, used = 0;
  while (n < max) {
    const Step step = next(buffer->data() + used, infos[n]);
    if (step != Step::FRAME) {
      if (n == 0) return step;
      break;  // the frames so far; the next call tells the same
    }
    offsets[n] = frame_offset();
    used += static_cast<std::size_t>(infos[n].samples_per_channel * infos[n].channels);
    if (infos[n++].label_changed) break;
  }
  run.pcm = buffer->data();
  run.frames = n;
  run.buffer = std::move(buffer);
  return Step::FRAME;
}

}  // namespace engines
