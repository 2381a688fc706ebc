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
  // DAB: the ScF-CRC state a decoder has before it, its X-PAD and the label it completed.
  format::ScfCrc dab_previous;
  bool dab_have_previous = false;
  DabOutput dab;
  uint64_t offset = 0;  // where it begins among the bytes fed
};

struct ParallelDecoder::Chunk {
  std::vector<uint8_t> bytes;  // the frames' own bytes, one frame after the other
  std::vector<Located> frames;
  std::size_t warm = 0;  // frames decoded only for their synthesis history
  // Set by the worker, for the frames from `warm` on: their samples one after the other
  // (frame f's from at[f] to at[f + 1]) and the samples each had clipped.
  std::vector<int16_t> pcm;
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
                  int rate_divisor, bool dab, std::vector<int16_t>& pcm,
                  std::vector<std::size_t>& at, std::vector<int>& clipped,
                  std::vector<uint8_t>& scf_checked, std::vector<uint8_t>& scf_failed) {
  auto core = std::make_unique<decoder::FrameDecoder>();
  decoder::allocate_working_arrays(*core);
  core->rate_divisor = rate_divisor;
  if (dab) {
    core->dab = std::make_unique<decoder::DabDecoder>();
    core->dab->previous = frames.front().dab_previous;
    core->dab->have_previous = frames.front().dab_have_previous;
  }
  int16_t out[decoder::MAX_FRAME_VALUES];
  pcm.reserve((frames.size() - warm) * decoder::MAX_FRAME_VALUES);
  at.push_back(0);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    decoder::start_bit_reader(core->reader, bytes.data() + frames[f].at, frames[f].size);
    decoder::DecodedFrame frame;
    decoder::decode_frame(*core, out, frame);
    if (f < warm) continue;
    pcm.insert(pcm.end(), out, out + frame.samples_per_channel * frame.channels);
    at.push_back(pcm.size());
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
  if (dab) {
    locator_.core.dab = std::make_unique<decoder::DabDecoder>();
    dab_ = std::make_unique<DabOutput>();
  }
}

ParallelDecoder::~ParallelDecoder() = default;

void ParallelDecoder::feed(const uint8_t* data, std::size_t size) {
  // The locating pass no longer looks before its queue, and every frame found has its bytes
  // copied: what lies before goes once it is much.
  const uint64_t needed = locator_.queue_offset;
  const std::size_t dead = static_cast<std::size_t>(needed - bytes_offset_);
  if (dead >= 65536 && 2 * dead >= bytes_.size()) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(dead));
    bytes_offset_ = needed;
  }
  const std::size_t before = bytes_.size();
  bytes_.insert(bytes_.end(), data, data + size);
  try {
    decoder::feed_stream(locator_, data, size);
  } catch (...) {
    bytes_.resize(before);
    throw;
  }
}

void ParallelDecoder::start_at(uint64_t offset, uint64_t frame_number) {
  decoder::start_at_frame(locator_, offset, frame_number);
  bytes_offset_ = offset;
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

ParallelDecoder::Step ParallelDecoder::next_step(int16_t* pcm, ostrel_frame_info& info) {
  for (;;) {
    if (handing_ && handed_ < handing_->clipped.size()) {
      const std::size_t f = handed_++;
      std::copy(handing_->pcm.begin() + static_cast<std::ptrdiff_t>(handing_->at[f]),
                handing_->pcm.begin() + static_cast<std::ptrdiff_t>(handing_->at[f + 1]), pcm);
      const Located& l = handing_->frames[handing_->warm + f];
      info = l.info;
      info.clipped = handing_->clipped[f];
      if (dab_) {
        info.scf_crc_checked = handing_->scf_checked[f];
        info.scf_crc_failed_groups = handing_->scf_failed[f];
        if (info.scf_crc_failed_groups) ++dab_->frames_failed;
        std::copy_n(l.dab.xpad, l.dab.xpad_length, dab_->xpad);
        dab_->xpad_length = l.dab.xpad_length;
        if (info.label_changed) {
          dab_->label = l.dab.label;
          dab_->charset = l.dab.charset;
        }
      }
      skipped_ = l.skipped;
      frame_offset_ = l.offset;
      return Step::FRAME;
    }
    // Its buffers serve a later chunk: the threads then need no fresh pages for each.
    if (handing_) spare_.push_back(std::move(handing_));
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
        if (frames_.size() > own_from_) submit(frames_.size(), frames_.size());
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
  const auto first =
      bytes_.begin() + static_cast<std::ptrdiff_t>(locator_.frame_start - bytes_offset_);
  frame_bytes_.insert(frame_bytes_.end(), first, first + static_cast<std::ptrdiff_t>(l.size));
  l.steps = frame.synthesis_steps;
  l.stereo = frame.channels == 2;
  fill_info(locator_.core, frame, l.info);
  l.skipped = decoder::stream_bytes_skipped(locator_);
  if (const decoder::DabDecoder* dab = locator_.core.dab.get()) {
    l.dab_previous = dab_previous_;
    l.dab_have_previous = dab_have_previous_;
    take_dab_frame(*dab, l.dab, l.info);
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
  if (warm_from != NONE) submit(frames_.size(), warm_from);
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

// Sends frames_[0 .. end) to a worker (with frames_[0 .. own_from_) as its warm-up) and keeps
// frames_[warm_from .. end) as the warm-up of the next chunk.
void ParallelDecoder::submit(std::size_t end, std::size_t warm_from) {
  std::unique_ptr<Chunk> c;
  if (spare_.empty()) {
    c = std::make_unique<Chunk>();
  } else {
    c = std::move(spare_.back());
    spare_.pop_back();
    c->pcm.clear();
    c->at.clear();
    c->clipped.clear();
    c->scf_checked.clear();
    c->scf_failed.clear();
    c->failed = false;
  }
  c->frames.assign(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(end));
  c->warm = own_from_;
  // The chunk takes the bytes whole (end is always all of frames_) and gives its old buffer
  // for the warm-up kept.
  std::swap(c->bytes, frame_bytes_);
  Chunk& chunk = *c;
  chunk.job = std::make_shared<WorkerPool::Job>();
  chunk.job->run = [&chunk, this] {
    try {
      decode_chunk(chunk.bytes, chunk.frames, chunk.warm, rate_divisor_, dab_ != nullptr, chunk.pcm,
                   chunk.at, chunk.clipped, chunk.scf_checked, chunk.scf_failed);
    } catch (...) {
      chunk.failed = true;
    }
  };
  in_flight_.push_back(std::move(c));
  pool_.submit(chunk.job);
  frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(warm_from));
  const std::size_t kept_from = frames_.empty() ? chunk.bytes.size() : frames_.front().at;
  frame_bytes_.assign(chunk.bytes.begin() + static_cast<std::ptrdiff_t>(kept_from),
                      chunk.bytes.end());
  for (Located& l : frames_) l.at -= kept_from;
  own_from_ = frames_.size();
  own_steps_ = 0;
}

}  // namespace engines
