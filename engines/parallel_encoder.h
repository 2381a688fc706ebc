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

#include "engines/worker_pool.h"
#include "encoder/pacing.h"
#include "format/frame_header.h"
#include "ostrel/encoder.h"

namespace engines {

// Samples per channel of one chunk: 128 Layer II frames, 384 Layer I frames (3.3 s at 44.1 kHz).
inline constexpr int CHUNK_SAMPLES = 128 * 1152;

class ParallelEncoder {
 public:
  // For settings already checked; `threads` workers (1..MAX_THREADS); chunks of `chunk_frames`
  // frames, 0 for CHUNK_SAMPLES' worth (tests cut finer).
  ParallelEncoder(const ostrel_settings& settings, int threads, int chunk_frames = 0);
  ~ParallelEncoder();
  ParallelEncoder(const ParallelEncoder&) = delete;
  ParallelEncoder& operator=(const ParallelEncoder&) = delete;

  // Adds one frame of interleaved values. Once more chunks are in flight than there are workers
  // the oldest is waited for and its bytes appended to `out`.
  void add_frame(const int16_t* values, std::vector<uint8_t>& out);
  // Codes what is left and appends every remaining byte to `out`, in order.
  void finish(std::vector<uint8_t>& out);

  // The bytes that `frames` more add_frame calls append (finish: all frames not yet handed out).
  std::size_t bytes_handed_out(uint64_t frames, bool finish) const;
  // Frames added but not yet handed out.
  uint64_t frames_held() const;

  uint64_t frames_out = 0;       // frames whose bytes were handed out
  uint64_t last_frame_bits = 0;  // of the last of them

 private:
  struct Chunk;
  void submit();
  void hand_out_oldest(std::vector<uint8_t>& out);

  ostrel_settings settings_;
  int threads_;
  int warm_frames_;
  int chunk_frames_;
  std::size_t frame_values_;
  encoder::Pacing pacing_;  // the whole run's, at the next frame added
  format::FrameHeader header_;
  std::unique_ptr<Chunk> filling_;
  std::deque<std::unique_ptr<Chunk>> in_flight_;
  // Last: its workers stop before the chunks they read go.
  WorkerPool pool_;
};

}  // namespace engines
