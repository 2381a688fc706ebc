#include "engines/parallel_decoder.h"

#include <algorithm>
#include <new>

#include "decoder/frame_decoder.h"
#include "decoder/synthesis.h"
#include "engines/frame_info.h"

namespace engines {
namespace {

// The synthesis history: the last HISTORY_STEPS sample times of each channel.
using decoder::HISTORY_STEPS;
constexpr uint32_t ALL_STEPS = (1u << HISTORY_STEPS) - 1;
constexpr std::size_t NONE = SIZE_MAX;

}  // namespace

// A frame as the locating pass found it.
struct ParallelDecoder::Located {
  std::size_t at = 0, size = 0;  // its own bytes among those of its chunk's frames
  int steps = 0;                 // sample times it synthesizes per channel
  bool stereo = false;
  ostrel_frame_info info{};  // all but `clipped`, which only the synthesis knows
  uint64_t skipped = 0;      // the stream's bytes skipped once it was found
  uint64_t offset = 0;       // where it begins among the bytes fed
};

// DAB, beside each Located frame (kept apart, so that the record of every frame stays small):
// the ScF-CRC state a decoder has before it, its X-PAD and the label it completed.
struct ParallelDecoder::LocatedDab {
  format::ScfCrc previous;
  bool have_previous = false;
  DabOutput dab;
};

struct ParallelDecoder::Chunk {
  std::vector<uint8_t> bytes;  // the frames' own bytes, one frame after the other
  std::vector<Located> frames;
  std::vector<LocatedDab> dab_frames;  // with DAB
  std::size_t warm = 0;                // frames decoded only for their synthesis history
  // Set by the worker, for the frames from `warm` on: their samples one after the other
  // (frame f's from at[f] to at[f + 1]), lent out as they are, and the samples each had clipped.
  std::shared_ptr<SampleBuffer> pcm;
  std::vector<std::size_t> at;
  std::vector<int> clipped;
  std::vector<uint8_t> scf_checked, scf_failed;  // DAB
  bool failed = false;
  std::shared_ptr<WorkerPool::Job> job;
};

namespace {

// A fresh decoder over each frame's own bytes in turn; with DAB its ScF-CRC check starts from
// the state the whole decode had before the first frame.
void decode_chunk(const std::vector<uint8_t>& bytes,
                  const std::vector<ParallelDecoder::Located>& frames, std::size_t warm,
                  int rate_divisor, const ParallelDecoder::LocatedDab* dab, SampleBuffer& pcm,
                  std::vector<std::size_t>& at, std::vector<int>& clipped,
                  std::vector<uint8_t>& scf_checked, std::vector<uint8_t>& scf_failed) {
  auto core = std::make_unique<decoder::FrameDecoder>();
  decoder::allocate_working_arrays(*core);
  core->rate_divisor = rate_divisor;
  if (dab) {
    core->dab = std::make_unique<decoder::DabDecoder>();
    core->dab->previous = dab->previous;
    core->dab->have_previous = dab->have_previous;
  }
  using FrameValues = int16_t[decoder::MAX_FRAME_VALUES];
  int16_t warm_out[decoder::MAX_FRAME_VALUES];
  std::size_t used = 0;
  at.push_back(0);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    decoder::start_bit_reader(core->reader, bytes.data() + frames[f].at, frames[f].size);
    decoder::DecodedFrame frame;
    // The chunk's own frames straight into the buffer lent out.
    auto& out = f < warm ? warm_out : *reinterpret_cast<FrameValues*>(pcm.data() + used);
    decoder::decode_frame(*core, out, frame);
    if (f < warm) continue;
    used += static_cast<std::size_t>(frame.samples_per_channel * frame.channels);
    at.push_back(used);
    clipped.push_back(frame.clipped);
    if (dab) {
      scf_checked.push_back(frame.scf_crc_checked ? 1 : 0);
      scf_failed.push_back(frame.scf_crc_failed_groups);
    }
  }
}

}  // namespace

ParallelDecoder::ParallelDecoder(int threads, int rate_divisor, int chunk_steps, bool dab)
    : threads_(threads),
      rate_divisor_(rate_divisor),
      chunk_steps_(chunk_steps > 0 ? chunk_steps : CHUNK_STEPS),
      pool_(threads) {
  decoder::start_stream_decoder(locator_, rate_divisor);
  locator_.core.skim = true;
  locator_.keep_frame = true;
  if (dab) {
    locator_.core.dab = std::make_unique<decoder::DabDecoder>();
    dab_ = std::make_unique<DabOutput>();
  }
}

ParallelDecoder::~ParallelDecoder() = default;

void ParallelDecoder::feed(const uint8_t* data, std::size_t size) {
  decoder::feed_stream(locator_, data, size);
}

void ParallelDecoder::start_at(uint64_t offset, uint64_t frame_number) {
  decoder::start_at_frame(locator_, offset, frame_number);
}

void ParallelDecoder::finish() { decoder::finish_stream(locator_); }

ParallelDecoder::Step ParallelDecoder::next(int16_t* pcm, ostrel_frame_info& info) {
  if (broken_) throw std::bad_alloc();
  try {
    return next_step(pcm, info);
  } catch (...) {
    broken_ = true;  // a chunk may be half handed over
    throw;
  }
}

// Frame f of the chunk being handed out, as next() gives it, all but its samples.
void ParallelDecoder::give(std::size_t f, ostrel_frame_info& info) {
  const Located& l = handing_->frames[handing_->warm + f];
  info = l.info;
  info.clipped = handing_->clipped[f];
  if (dab_) {
    const DabOutput& d = handing_->dab_frames[handing_->warm + f].dab;
    info.scf_crc_checked = handing_->scf_checked[f];
    info.scf_crc_failed_groups = handing_->scf_failed[f];
    if (info.scf_crc_failed_groups) ++dab_->frames_failed;
    std::copy_n(d.xpad, d.xpad_length, dab_->xpad);
    dab_->xpad_length = d.xpad_length;
    if (info.label_changed) {
      dab_->label = d.label;
      dab_->charset = d.charset;
    }
  }
  skipped_ = l.skipped;
  frame_offset_ = l.offset;
}

ParallelDecoder::Step ParallelDecoder::next_step(int16_t* pcm, ostrel_frame_info& info) {
  const Step step = ready();
  if (step != Step::FRAME) return step;
  const std::size_t f = handed_++;
  const int16_t* values = handing_->pcm->data();
  std::copy(values + handing_->at[f], values + handing_->at[f + 1], pcm);
  give(f, info);
  return Step::FRAME;
}

ParallelDecoder::Step ParallelDecoder::next_run(std::size_t max, ostrel_frame_info* infos,
                                                uint64_t* offsets, FrameRun& run) {
  if (broken_) throw std::bad_alloc();
  Step step;
  try {
    step = ready();
  } catch (...) {
    broken_ = true;
    throw;
  }
  if (step != Step::FRAME) return step;
  // The worker's own buffer, lent as it is.
  const std::size_t first = handed_;
  std::size_t n = 0;
  while (n < max && handed_ < handing_->clipped.size()) {
    give(handed_++, infos[n]);
    offsets[n] = frame_offset_;
    if (infos[n++].label_changed) break;
  }
  run.pcm = handing_->pcm->data() + handing_->at[first];
  run.frames = n;
  run.buffer = handing_->pcm;
  return Step::FRAME;
}

// Makes handing_ a chunk with a frame left to hand out (FRAME), locating and waiting as needed.
ParallelDecoder::Step ParallelDecoder::ready() {
  for (;;) {
    if (handing_ && handed_ < handing_->clipped.size()) return Step::FRAME;
    // Its buffers serve a later chunk: the threads then need no fresh pages for each.
    if (handing_) {
      handing_->pcm.reset();
      spare_.push_back(std::move(handing_));
    }
    if (!in_flight_.empty() &&
        (located_all_ || in_flight_.size() >= static_cast<std::size_t>(threads_))) {
      Chunk& oldest = *in_flight_.front();
      pool_.wait(*oldest.job);
      if (oldest.failed) throw std::bad_alloc();
      handing_ = std::move(in_flight_.front());
      in_flight_.pop_front();
      handed_ = 0;
      continue;
    }
    if (located_all_) {
      skipped_ = decoder::stream_bytes_skipped(locator_);
      return Step::END;
    }
    decoder::DecodedFrame frame;
    switch (decoder::next_stream_frame(locator_, scratch_, frame)) {
      case decoder::StreamStep::NEED_INPUT:
        return Step::NEED_INPUT;
      case decoder::StreamStep::END:
        located_all_ = true;
        if (frames_.size() > own_from_) submit(frames_.size());
        break;
      case decoder::StreamStep::FRAME:
        locate(frame);
        break;
    }
  }
}

void ParallelDecoder::locate(const decoder::DecodedFrame& frame) {
  Located l;
  l.at = frame_bytes_.size();
  l.size = static_cast<std::size_t>(locator_.frame_end - locator_.frame_start);
  // The locator keeps the frame's bytes in its queue until its next step.
  const auto first = locator_.queue.begin() +
                     static_cast<std::ptrdiff_t>(locator_.frame_start - locator_.queue_offset);
  frame_bytes_.insert(frame_bytes_.end(), first, first + static_cast<std::ptrdiff_t>(l.size));
  l.steps = frame.synthesis_steps;
  l.stereo = frame.channels == 2;
  fill_info(locator_.core, frame, l.info);
  l.skipped = decoder::stream_bytes_skipped(locator_);
  if (const decoder::DabDecoder* dab = locator_.core.dab.get()) {
    LocatedDab& d = dab_frames_.emplace_back();
    d.previous = dab_previous_;
    d.have_previous = dab_have_previous_;
    take_dab_frame(*dab, d.dab, l.info);
    dab_previous_ = dab->previous;
    dab_have_previous_ = dab->have_previous;
  }
  l.offset = locator_.frame_start;
  if (l.steps > 0) {
    first_synthesis_frame_ = std::min(first_synthesis_frame_, frame.number);
    if (l.stereo) first_stereo_frame_ = std::min(first_stereo_frame_, frame.number);
  }
  frames_.push_back(l);
  own_steps_ += l.steps;
  if (own_steps_ < chunk_steps_) return;
  const std::size_t warm_from = warm_up_for_cut();
  if (warm_from != NONE) submit(warm_from);
}

// The latest frame from which a fresh decoder has the whole decode's synthesis history once it
// reaches the end of frames_: every step of the history of each channel written since, or the
// channel never written before it. NONE when no frame of frames_ will do.
std::size_t ParallelDecoder::warm_up_for_cut() const {
  int steps = 0;      // counted back from the end
  uint32_t both = 0;  // the history steps (by their distance from the end, mod 16) with channel 1
  for (std::size_t j = frames_.size(); j-- > 0;) {
    const Located& l = frames_[j];
    if (l.stereo)
      for (int s = 0; s < std::min(l.steps, HISTORY_STEPS); ++s)
        both |= 1u << ((steps + s) % HISTORY_STEPS);
    steps += l.steps;
    const uint64_t number = l.info.frame_number;
    const bool first_ok = steps >= HISTORY_STEPS || first_synthesis_frame_ >= number;
    const bool second_ok = both == ALL_STEPS || first_stereo_frame_ >= number;
    if (first_ok && second_ok) return j;
  }
  return NONE;
}

// Sends frames_ to a worker (with frames_[0 .. own_from_) as its warm-up) and keeps
// frames_[warm_from ..) as the warm-up of the next chunk.
void ParallelDecoder::submit(std::size_t warm_from) {
  std::unique_ptr<Chunk> c;
  if (spare_.empty()) {
    c = std::make_unique<Chunk>();
  } else {
    c = std::move(spare_.back());
    spare_.pop_back();
    c->at.clear();
    c->clipped.clear();
    c->scf_checked.clear();
    c->scf_failed.clear();
    c->failed = false;
  }
  // The chunk takes the frames whole, and frames_ its old records' room for the warm-up kept.
  std::swap(c->frames, frames_);
  std::swap(c->dab_frames, dab_frames_);
  c->warm = own_from_;
  c->pcm = SampleBuffers::get(buffers_, (c->frames.size() - own_from_) * decoder::MAX_FRAME_VALUES);
  // Likewise the bytes.
  std::swap(c->bytes, frame_bytes_);
  Chunk& chunk = *c;
  chunk.job = std::make_shared<WorkerPool::Job>();
  chunk.job->run = [&chunk, this] {
    try {
      decode_chunk(chunk.bytes, chunk.frames, chunk.warm, rate_divisor_,
                   dab_ ? chunk.dab_frames.data() : nullptr, *chunk.pcm, chunk.at, chunk.clipped,
                   chunk.scf_checked, chunk.scf_failed);
    } catch (...) {
      chunk.failed = true;
    }
  };
  in_flight_.push_back(std::move(c));
  pool_.submit(chunk.job);
  frames_.assign(chunk.frames.begin() + static_cast<std::ptrdiff_t>(warm_from), chunk.frames.end());
  if (dab_)
    dab_frames_.assign(chunk.dab_frames.begin() + static_cast<std::ptrdiff_t>(warm_from),
                       chunk.dab_frames.end());
  const std::size_t kept_from = frames_.empty() ? chunk.bytes.size() : frames_.front().at;
  frame_bytes_.assign(chunk.bytes.begin() + static_cast<std::ptrdiff_t>(kept_from),
                      chunk.bytes.end());
  for (Located& l : frames_) l.at -= kept_from;
  own_from_ = frames_.size();
  own_steps_ = 0;
}

}  // namespace engines
