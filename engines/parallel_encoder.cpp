#include "engines/parallel_encoder.h"

#include <algorithm>
#include <new>

#include "engines/encoder_run.h"
#include "encoder/frame_loop.h"
#include "encoder/pcm_frame.h"
#include "encoder/warm_up.h"

namespace engines {

struct ParallelEncoder::Chunk {
  std::vector<int16_t> pcm;  // the warm-up frames, then the chunk's own
  int warm = 0;
  int frames = 0;  // the chunk's own
  // The whole run's pacing and padding bit before each frame of pcm.
  std::vector<std::pair<encoder::Pacing, int>> pacing;
  std::size_t expected_bytes = 0;  // of the chunk's own frames
  // Set by the worker.
  std::vector<uint8_t> bytes;
  uint64_t last_frame_bits = 0;
  bool failed = false;  // memory ran out
  std::shared_ptr<WorkerPool::Job> job;
};

namespace {

// A fresh run from the chunk's first warm-up frame: the warm-up frames' bytes are dropped.
void code_chunk(const ostrel_settings& s, std::size_t frame_values, int warm, int frames,
                const encoder::Pacing& pacing, int padding_bit, const int16_t* pcm,
                std::vector<uint8_t>& bytes, uint64_t& last_frame_bits) {
  auto run = std::make_unique<encoder::EncoderRun>();
  std::vector<uint8_t> queue;
  start_encoder_run(*run, s, queue);
  run->pacing = pacing;
  run->header.padding_bit = padding_bit;
  for (int f = 0; f < warm + frames; ++f) {
    encoder::place_pcm_frame(run->pcm_frame, pcm + static_cast<std::size_t>(f) * frame_values,
                             s.channels, s.layer);
    last_frame_bits = encoder::encode_frame(*run);
    if (f + 1 == warm) {
      encoder::drain_bit_writer(run->writer);
      queue.clear();
    }
  }
  encoder::drain_bit_writer(run->writer);
  bytes = std::move(queue);
}

}  // namespace

ParallelEncoder::ParallelEncoder(const ostrel_settings& settings, int threads, int chunk_frames)
    : settings_(settings),
      threads_(threads),
      warm_frames_(encoder::warm_up_frames(settings.layer, settings.model)),
      frame_values_(
          static_cast<std::size_t>(encoder::frame_values(settings.layer, settings.channels))),
      filling_(std::make_unique<Chunk>()),
      pool_(threads) {
  const int per_frame =
      settings.layer == 1 ? format::SAMPLES_PER_FRAME_L1 : format::SAMPLES_PER_FRAME_L2;
  chunk_frames_ = chunk_frames > 0 ? chunk_frames : CHUNK_SAMPLES / per_frame;
  header_.layer = settings.layer;
  encoder::set_rate(header_, encoder::find_rate_index(settings.sample_rate));
  header_.bitrate_index =
      encoder::find_bitrate_index(settings.layer, header_.id, settings.bitrate_kbps);
  pacing_ = encoder::start_pacing(header_);
  filling_->pcm.reserve(static_cast<std::size_t>(chunk_frames_ + warm_frames_) * frame_values_);
}

ParallelEncoder::~ParallelEncoder() = default;

void ParallelEncoder::add_frame(const int16_t* values, std::vector<uint8_t>& out) {
  Chunk& c = *filling_;
  c.pcm.insert(c.pcm.end(), values, values + frame_values_);
  c.pacing.emplace_back(pacing_, header_.padding_bit);
  c.expected_bytes += static_cast<std::size_t>(encoder::next_frame_bits(pacing_, header_) / 8);
  if (++c.frames == chunk_frames_) submit();
  while (in_flight_.size() > static_cast<std::size_t>(threads_)) hand_out_oldest(out);
}

void ParallelEncoder::finish(std::vector<uint8_t>& out) {
  if (filling_->frames > 0) submit();
  while (!in_flight_.empty()) hand_out_oldest(out);
}

void ParallelEncoder::submit() {
  auto next = std::make_unique<Chunk>();
  Chunk& c = *filling_;
  // The next chunk's warm-up: this chunk's last frames (its own warm-up's too, when it is short).
  next->warm = std::min(warm_frames_, c.warm + c.frames);
  next->pcm.reserve(static_cast<std::size_t>(chunk_frames_ + warm_frames_) * frame_values_);
  next->pcm.assign(c.pcm.end() - static_cast<std::ptrdiff_t>(next->warm * frame_values_),
                   c.pcm.end());
  next->pacing.assign(c.pacing.end() - next->warm, c.pacing.end());
  c.job = std::make_shared<WorkerPool::Job>();
  c.job->run = [&c, this] {
    try {
      code_chunk(settings_, frame_values_, c.warm, c.frames, c.pacing.front().first,
                 c.pacing.front().second, c.pcm.data(), c.bytes, c.last_frame_bits);
    } catch (...) {
      c.failed = true;
    }
  };
  in_flight_.push_back(std::move(filling_));
  filling_ = std::move(next);
  pool_.submit(in_flight_.back()->job);
}

void ParallelEncoder::hand_out_oldest(std::vector<uint8_t>& out) {
  Chunk& c = *in_flight_.front();
  pool_.wait(*c.job);
  if (c.failed) throw std::bad_alloc();
  out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  frames_out += static_cast<uint64_t>(c.frames);
  last_frame_bits = c.last_frame_bits;
  in_flight_.pop_front();
}

std::size_t ParallelEncoder::bytes_handed_out(uint64_t frames, bool finish) const {
  std::deque<std::size_t> queued;
  for (const auto& c : in_flight_) queued.push_back(c->expected_bytes);
  encoder::Pacing pacing = pacing_;
  format::FrameHeader header = header_;
  std::size_t filling = filling_->expected_bytes;
  int filled = filling_->frames;
  std::size_t bytes = 0;
  for (uint64_t f = 0; f < frames; ++f) {
    filling += static_cast<std::size_t>(encoder::next_frame_bits(pacing, header) / 8);
    if (++filled == chunk_frames_) {
      queued.push_back(filling);
      filling = 0;
      filled = 0;
    }
    for (; queued.size() > static_cast<std::size_t>(threads_); queued.pop_front())
      bytes += queued.front();
  }
  if (finish) {
    for (std::size_t q : queued) bytes += q;
    bytes += filling;
  }
  return bytes;
}

uint64_t ParallelEncoder::frames_held() const {
  uint64_t held = static_cast<uint64_t>(filling_->frames);
  for (const auto& c : in_flight_) held += static_cast<uint64_t>(c->frames);
  return held;
}

}  // namespace engines
