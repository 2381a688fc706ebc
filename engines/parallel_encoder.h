// The encoder's threads setting: frames are cut into chunks that worker threads code at once,
// each from a fresh run started warm_up_frames before the chunk with the pacing state the whole
// run has there; the frames before the chunk are dropped. The bytes are those of one run, in
// order, whatever the cuts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "encoder/pacing.h"
#include "engines/encoder_engine.h"
#include "engines/worker_pool.h"
#include "format/frame_header.h"
#include "ostrel/encoder.h"

namespace engines {

// Samples per channel of one chunk: 128 Layer II frames, 384 Layer I frames (3.3 s at 44.1 kHz).
inline constexpr int CHUNK_SAMPLES = 128 * 1152;

class ParallelEncoder final : public EncoderEngine {
 public:
  // For settings already checked; `threads` workers (1..MAX_THREADS) writing into `queue`;
  // chunks of `chunk_frames` frames, 0 for CHUNK_SAMPLES' worth (tests cut finer).
  ParallelEncoder(const ostrel_settings& settings, int threads, std::vector<uint8_t>& queue,
                  int chunk_frames = 0);
  ~ParallelEncoder() override;
  ParallelEncoder(const ParallelEncoder&) = delete;
  ParallelEncoder& operator=(const ParallelEncoder&) = delete;

  // Once more chunks are in flight than there are workers the oldest is waited for and its
  // bytes go to the queue.
  void add_frame(const int16_t* values) override;
  // The chunks' bytes go to the queue whole.
  void drain() override {}
  void finish() override;

  std::size_t bytes_handed_out(uint64_t frames, bool finish) const noexcept override;
  uint64_t frames_held() const noexcept override;
  uint64_t frames_out() const noexcept override { return frames_out_; }
  uint64_t last_frame_bits() const noexcept override { return last_frame_bits_; }
  const encoder::Pacing& pacing() const noexcept override { return pacing_; }
  format::PadProducer* pad() noexcept override { return settings_.dab ? &pad_ : nullptr; }

 private:
  struct Chunk;
  static void code_chunk(const ostrel_settings& s, std::size_t frame_values, Chunk& c);
  void submit();
  void hand_out_oldest();
  // Chunks handed out once `chunks` are in flight or coded: all but one per worker.
  std::size_t to_hand_out(std::size_t chunks) const noexcept {
    return chunks > static_cast<std::size_t>(threads_) ? chunks - static_cast<std::size_t>(threads_)
                                                       : 0;
  }

  ostrel_settings settings_;
  int threads_;
  int warm_frames_;
  int chunk_frames_;
  std::size_t frame_values_;
  std::vector<uint8_t>& queue_;
  uint64_t frames_out_ = 0;
  uint64_t last_frame_bits_ = 0;  // of the last frame handed out
  format::FrameHeader header_;
  encoder::Pacing pacing_;   // the whole run's, at the next frame added
  format::PadProducer pad_;  // DAB: the whole run's, at the next frame added
  std::unique_ptr<Chunk> filling_;
  std::deque<std::unique_ptr<Chunk>> in_flight_;
  // Last: its workers stop before the chunks they read go.
  WorkerPool pool_;
};

}  // namespace engines
