// The decoder's threads setting. One pass in the calling thread finds the frames as the decoder
// does and reads each only as far as its CRC reaches, which gives each frame's bytes and its
// info. Worker threads then decode runs of frames, each frame
// from its own bytes, with a fresh decoder started enough frames before the run that the
// synthesis history is the whole decode's by then; the frames before the run are dropped. The
// samples are those of one decoder, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "decoder/stream_decoder.h"
#include "engines/decoder_engine.h"
#include "engines/worker_pool.h"
#include "ostrel/decoder.h"

namespace engines {

// Sample times of one chunk's own frames: 128 Layer II frames, 384 Layer I frames.
inline constexpr int CHUNK_STEPS = 128 * 36;

class ParallelDecoder final : public DecoderEngine {
 public:
  struct Located;
  struct LocatedDab;

  // `threads` workers (1..MAX_THREADS); rate_divisor 1 or 2; chunks of `chunk_steps` sample
  // times, 0 for CHUNK_STEPS (tests cut finer); DAB frames with `dab`.
  ParallelDecoder(int threads, int rate_divisor, int chunk_steps = 0, bool dab = false);
  ~ParallelDecoder() override;
  ParallelDecoder(const ParallelDecoder&) = delete;
  ParallelDecoder& operator=(const ParallelDecoder&) = delete;

  void feed(const uint8_t* data, std::size_t size) override;
  void finish() override;
  bool finished() const noexcept override { return locator_.finished; }

  // The next frame in order, once the chunks in flight fill the workers or the stream is
  // finished; NEED_INPUT while more bytes can be taken. After std::bad_alloc every call throws
  // it again.
  Step next(int16_t* pcm, ostrel_frame_info& info) override;
  // The frames of the chunk being handed out, in the worker's own buffer.
  Step next_run(std::size_t max, ostrel_frame_info* infos, uint64_t* offsets,
                FrameRun& run) override;

  // The stream's bytes skipped up to the last frame handed out, and all of them after END.
  uint64_t bytes_skipped() const noexcept override { return skipped_; }
  const DabOutput* dab() const noexcept override { return dab_.get(); }
  void start_at(uint64_t offset, uint64_t frame_number) override;
  uint64_t frame_offset() const noexcept override { return frame_offset_; }

 private:
  struct Chunk;
  Step next_step(int16_t* pcm, ostrel_frame_info& info);
  Step ready();
  void give(std::size_t f, ostrel_frame_info& info);
  void locate(const decoder::DecodedFrame& frame);
  std::size_t warm_up_for_cut() const;
  void submit(std::size_t warm_from);

  int threads_;
  int rate_divisor_;
  int chunk_steps_;
  decoder::StreamDecoder locator_;
  bool located_all_ = false;
  std::vector<uint8_t> frame_bytes_;          // the own bytes of frames_, one frame after the other
  uint64_t first_stereo_frame_ = UINT64_MAX;  // the first frame synthesized in two channels
  uint64_t first_synthesis_frame_ = UINT64_MAX;  // the first synthesized at all
  std::vector<Located> frames_;                  // the current chunk's warm-up frames, then its own
  std::vector<LocatedDab> dab_frames_;           // with DAB, beside frames_
  std::size_t own_from_ = 0;                     // the first of its own in frames_
  int own_steps_ = 0;
  std::deque<std::unique_ptr<Chunk>> in_flight_;
  std::unique_ptr<Chunk> handing_;             // the chunk whose frames are being handed out
  std::vector<std::unique_ptr<Chunk>> spare_;  // chunks handed out, for their buffers
  std::size_t handed_ = 0;
  uint64_t skipped_ = 0;
  uint64_t frame_offset_ = 0;  // of the last frame handed out
  bool broken_ = false;
  // DAB: what the frames handed out gave, and the locator's ScF-CRC state after the last frame
  // it found, which seeds the check of the frame after it in a chunk.
  std::unique_ptr<DabOutput> dab_;
  format::ScfCrc dab_previous_;
  bool dab_have_previous_ = false;
  int16_t scratch_[decoder::MAX_FRAME_VALUES] = {};  // the locating pass writes silence here
  // Last: its workers stop before the chunks they read go.
  WorkerPool pool_;
};

}  // namespace engines
