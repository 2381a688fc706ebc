// The decoder's engine: the stream's bytes in, decoded frames out in order. One runs the
// core's stream step in the calling thread, the other decodes chunks on workers; both give the
// same frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decoder/dab_frame.h"
#include "engines/sample_buffers.h"
#include "format/dab_pad.h"
#include "ostrel/decoder.h"

namespace engines {

// DAB, as of the last frame given: its X-PAD, the current label and the frames so far with
// ScF-CRC errors.
struct DabOutput {
  uint8_t xpad[format::MAX_XPAD_BYTES] = {};
  int xpad_length = 0;
  std::string label;
  int charset = 0;
  uint64_t frames_failed = 0;
};

// The most frames one run hands out.
inline constexpr std::size_t MAX_RUN_FRAMES = 128;

// Frames handed out together: `frames` of them, their samples one frame after the other from
// `pcm`, in `buffer`.
struct FrameRun {
  std::shared_ptr<SampleBuffer> buffer;
  const int16_t* pcm = nullptr;
  std::size_t frames = 0;
};

class DecoderEngine {
 public:
  enum class Step { FRAME, NEED_INPUT, END };

  virtual ~DecoderEngine() = default;

  // Takes more of the stream (std::bad_alloc leaves the engine as it was).
  virtual void feed(const uint8_t* data, std::size_t size) = 0;
  // No more bytes come.
  virtual void finish() = 0;
  virtual bool finished() const noexcept = 0;
  // The next frame's samples (up to OSTREL_MAX_FRAME_SAMPLES values) and its info; NEED_INPUT
  // while more bytes can be taken.
  virtual Step next(int16_t* pcm, ostrel_frame_info& info) = 0;
  // The next frames as next() gives them, 1 to `max` (at most MAX_RUN_FRAMES) of them, lent
  // rather than copied: FRAME with `run` and each frame's info and frame_offset() in `infos` and
  // `offsets`. A run ends with a frame whose label changed, so that dab() is its state. This
  // one decodes frame by frame into a buffer of its own.
  virtual Step next_run(std::size_t max, ostrel_frame_info* infos, uint64_t* offsets,
                        FrameRun& run);
  // The stream's bytes skipped up to the last frame given, and all of them after END.
  virtual uint64_t bytes_skipped() const noexcept = 0;
  // Null without DAB.
  virtual const DabOutput* dab() const noexcept = 0;
  // For a seek: makes a new engine begin at a frame the whole stream's decode confirmed (see
  // decoder::start_at_frame), before anything is fed.
  virtual void start_at(uint64_t offset, uint64_t frame_number) = 0;
  // Where the last frame given begins among the bytes fed (those before a start_at included).
  virtual uint64_t frame_offset() const noexcept = 0;

 protected:
  std::shared_ptr<SampleBuffers> buffers_ = std::make_shared<SampleBuffers>();
};

// The engine for `threads` (1..MAX_THREADS), rate_divisor 1 or 2 and DAB frames or not.
// std::bad_alloc or std::system_error when it cannot be built.
std::unique_ptr<DecoderEngine> make_decoder_engine(int threads, int rate_divisor, bool dab);

// Moves a DAB decoder's last frame into `out` and `info` (its label event; the ScF-CRC result is
// the caller's).
void take_dab_frame(const decoder::DabDecoder& dab, DabOutput& out, ostrel_frame_info& info);

}  // namespace engines
