#include "engines/parallel_encoder.h"

#include <algorithm>
#include <new>

#include "encoder/frame_loop.h"
#include "encoder/pcm_frame.h"
#include "encoder/warm_up.h"
#include "engines/encoder_run.h"

namespace engines {

struct ParallelEncoder::Chunk {
  std::vector<int16_t> pcm;  // the warm-up frames, then the chunk's own
  int warm = 0;
  int frames = 0;  // the chunk's own
  // The whole run's pacing and padding bit before each frame of pcm.
  std::vector<std::pair<encoder::Pacing, int>> pacing;
  // DAB: the whole run's PAD producer before each frame of pcm.
  std::vector<format::PadProducer> pad;
  std::size_t expected_bytes = 0;  // of the chunk's own frames
  // Set by the worker.
  std::vector<uint8_t> bytes;
  uint64_t last_frame_bits = 0;
  format::ScfCrc first_scf_crc;  // DAB: of its first own frame, for the chunk before
  bool failed = false;           // memory ran out
  std::shared_ptr<WorkerPool::Job> job;
};

// A fresh run from the chunk's first warm-up frame: the warm-up frames' bytes are dropped. With
// DAB the writer receives each frame one frame late, so the last warm-up frame goes once the
// first own frame is coded, and the chunk's last frame is released with zero ScF-CRC bytes.
void ParallelEncoder::code_chunk(const ostrel_settings& s, std::size_t frame_values, Chunk& c) {
  auto run = std::make_unique<encoder::EncoderRun>();
  std::vector<uint8_t> queue;
  start_encoder_run(*run, s, queue);
  run->pacing = c.pacing.front().first;
  run->header.padding_bit = c.pacing.front().second;
  const int drop_after = s.dab ? c.warm : c.warm - 1;
  for (int f = 0; f < c.warm + c.frames; ++f) {
    // The whole run's PAD producer as it was before the frame, labels given since included.
    if (s.dab) run->dab.pad = c.pad[static_cast<std::size_t>(f)];
    encoder::place_pcm_frame(run->pcm_frame,
                             c.pcm.data() + static_cast<std::size_t>(f) * frame_values, s.channels,
                             s.layer);
    c.last_frame_bits = encoder::encode_frame(*run);
    if (f == drop_after) {
      encoder::drain_bit_writer(run->writer);
      queue.clear();
      c.first_scf_crc = run->dab.scf_crc;
    }
  }
  if (s.dab) encoder::flush_held_frame(run->dab, run->writer);
  encoder::drain_bit_writer(run->writer);
  c.bytes = std::move(queue);
}

ParallelEncoder::ParallelEncoder(const ostrel_settings& settings, int threads,
                                 std::vector<uint8_t>& queue, int chunk_frames)
    : settings_(settings),
      threads_(threads),
      warm_frames_(encoder::warm_up_frames(settings.layer, settings.model)),
      frame_values_(
          static_cast<std::size_t>(encoder::frame_values(settings.layer, settings.channels))),
      queue_(queue),
      header_(encoder_header(settings)),
      pacing_(encoder::start_pacing(header_)),
      pad_(settings.pad_bytes),
      filling_(std::make_unique<Chunk>()),
      pool_(threads) {
  chunk_frames_ = chunk_frames > 0 ? chunk_frames : CHUNK_SAMPLES / pacing_.samples_per_frame;
  filling_->pcm.reserve(static_cast<std::size_t>(chunk_frames_ + warm_frames_) * frame_values_);
}

ParallelEncoder::~ParallelEncoder() = default;

void ParallelEncoder::add_frame(const int16_t* values) {
  Chunk& c = *filling_;
  c.pcm.insert(c.pcm.end(), values, values + frame_values_);
  c.pacing.emplace_back(pacing_, header_.padding_bit);
  if (settings_.dab) {
    // The chunk's run makes the frame's PAD from this copy; this one moves on as it would.
    c.pad.push_back(pad_);
    format::FramePad unused;
    pad_.next_frame(unused);
  }
  c.expected_bytes += frame_bytes(pacing_, header_);
  if (++c.frames == chunk_frames_) submit();
  for (std::size_t n = to_hand_out(in_flight_.size()); n > 0; --n) hand_out_oldest();
}

void ParallelEncoder::finish() {
  if (filling_->frames > 0) submit();
  while (!in_flight_.empty()) hand_out_oldest();
  // The byte a one-thread writer closes with: the empty one after the last frame (none with DAB).
  if (!settings_.dab) queue_.push_back(0);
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
  if (settings_.dab) next->pad.assign(c.pad.end() - next->warm, c.pad.end());
  c.job = std::make_shared<WorkerPool::Job>();
  c.job->run = [&c, this] {
    try {
      code_chunk(settings_, frame_values_, c);
    } catch (...) {
      c.failed = true;
    }
  };
  in_flight_.push_back(std::move(filling_));
  filling_ = std::move(next);
  pool_.submit(in_flight_.back()->job);
}

void ParallelEncoder::hand_out_oldest() {
  Chunk& c = *in_flight_.front();
  pool_.wait(*c.job);
  if (c.failed) throw std::bad_alloc();
  if (settings_.dab && in_flight_.size() > 1) {
    // Its last frame's ScF-CRC covers the next chunk's first frame.
    Chunk& next = *in_flight_[1];
    pool_.wait(*next.job);
    if (next.failed) throw std::bad_alloc();
    format::put_scf_crc(c.bytes.data() + c.bytes.size(), next.first_scf_crc);
  }
  queue_.insert(queue_.end(), c.bytes.begin(), c.bytes.end());
  frames_out_ += static_cast<uint64_t>(c.frames);
  last_frame_bits_ = c.last_frame_bits;
  in_flight_.pop_front();
}

// add_frame's own steps, counted rather than taken: the frames fill chunks by the pacing, and
// to_hand_out says how many of the chunks in flight, the new ones after them, go out.
std::size_t ParallelEncoder::bytes_handed_out(uint64_t frames, bool finish) const noexcept {
  const uint64_t filled = static_cast<uint64_t>(filling_->frames) + frames;
  const std::size_t chunks =
      in_flight_.size() + static_cast<std::size_t>(filled / static_cast<uint64_t>(chunk_frames_));
  std::size_t out = finish ? chunks : to_hand_out(chunks);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < in_flight_.size() && out > 0; ++i, --out)
    bytes += in_flight_[i]->expected_bytes;
  encoder::Pacing pacing = pacing_;
  format::FrameHeader header = header_;
  std::size_t filling = filling_->expected_bytes;
  int in_chunk = filling_->frames;
  for (uint64_t f = 0; f < frames && (out > 0 || finish); ++f) {
    filling += frame_bytes(pacing, header);
    if (++in_chunk < chunk_frames_) continue;
    if (out > 0) {
      bytes += filling;
      --out;
    }
    filling = 0;
    in_chunk = 0;
  }
  return finish ? bytes + filling : bytes;
}

uint64_t ParallelEncoder::frames_held() const noexcept {
  uint64_t held = static_cast<uint64_t>(filling_->frames);
  for (const auto& c : in_flight_) held += static_cast<uint64_t>(c->frames);
  return held;
}

}  // namespace engines
