// The C decoder over its engine (one thread, or chunks on workers).
#include "ostrel/decoder.h"

#include <algorithm>
#include <memory>
#include <string>

#include "api/decoder_track.h"
#include "api/guard.h"
#include "api/sized.h"
#include "decoder/frame_decoder.h"
#include "engines/decoder_engine.h"
#include "engines/worker_pool.h"

// The engine writes a frame straight into the caller's array and is given no length, so the public
// size callers allocate by must equal the decoder's own.
static_assert(OSTREL_MAX_FRAME_SAMPLES == decoder::MAX_FRAME_VALUES);

// The settings are fixed at creation; reset and seek replace the engine and build the new one from
// them.
struct ostrel_decoder {
  // Behind a pointer, so that a reset can build the new one before it lets the old one go.
  std::unique_ptr<engines::DecoderEngine> engine;
  int rate_divisor = 1;
  // Already resolved at creation, so it goes to the engine factory as it is.
  int threads = 1;
  bool dab = false;
  // Kept outside the engine, so that the seek index outlives the engine a seek throws away.
  api::DecoderTrack track;
};

namespace {

using api::DECODER_SETTINGS_SIZE_1_1;
using api::FRAME_INFO_SIZE_1_0;
using api::STATS_SIZE_1_3;

ostrel_decoder_settings default_settings() {
  ostrel_decoder_settings s{};
  s.threads = 1;
  return s;
}

// A decoder at the start of a stream, for the settings kept in d.
void start(ostrel_decoder& d) {
  // The factory returns before the assignment, so if it throws, the old engine stays. The track is
  // not touched here; reset clears it separately.
  d.engine = engines::make_decoder_engine(d.threads, d.rate_divisor, d.dab);
}

}  // namespace

extern "C" {

// Has no return code: a size below the 1.1 struct leaves *s unwritten.
void ostrel_decoder_settings_init_sized(ostrel_decoder_settings* s, size_t size) {
  if (s && size >= DECODER_SETTINGS_SIZE_1_1) api::write_sized(default_settings(), s, size);
}

int ostrel_decoder_create_sized(const ostrel_decoder_settings* settings, size_t size,
                                ostrel_decoder** decoder) {
  // Past this check *decoder is null until everything has succeeded, so a failed create never
  // leaves a stale handle.
  if (!decoder) return OSTREL_ERROR_INVALID_ARGUMENT;
  *decoder = nullptr;
  ostrel_decoder_settings s = default_settings();
  if (!api::read_sized(settings, size, DECODER_SETTINGS_SIZE_1_1, s))
    return OSTREL_ERROR_INVALID_ARGUMENT;
  // The flags must be exactly 0 or 1. Zero threads is accepted and left to resolve_threads.
  if ((s.half_rate != 0 && s.half_rate != 1) || (s.dab != 0 && s.dab != 1) || s.threads < 0 ||
      s.threads > engines::MAX_THREADS)
    return OSTREL_ERROR_INVALID_ARGUMENT;
  return api::guarded([&] {
    // Owned here until the engine exists: if start throws, the half-built decoder is freed and
    // *decoder stays null.
    auto d = std::make_unique<ostrel_decoder>();
    d->rate_divisor = s.half_rate ? 2 : 1;
    d->threads = engines::resolve_threads(s.threads);
    d->dab = s.dab != 0;
    start(*d);
    *decoder = d.release();
    return OSTREL_OK;
  });
}

int ostrel_decoder_create(int half_rate, ostrel_decoder** decoder) {
  ostrel_decoder_settings s = default_settings();
  s.half_rate = half_rate;
  return ostrel_decoder_create_sized(&s, sizeof s, decoder);
}

int ostrel_decoder_feed(ostrel_decoder* d, const void* data, size_t size) {
  // A null pointer is fine with size 0, which feeds nothing.
  if (!d || (!data && size)) return OSTREL_ERROR_INVALID_ARGUMENT;
  if (d->engine->finished()) return OSTREL_ERROR_FINISHED;
  return api::guarded([&] {
    // Comes before the feed because SeekIndex::note may not allocate and skips a point it has no
    // room for. Running out of memory here also leaves the engine without any of these bytes.
    d->track.index.reserve_for(d->track.fed_end + size);
    d->engine->feed(static_cast<const uint8_t*>(data), size);
    // Moves only once the engine has taken the bytes, so a feed that throws is not counted.
    d->track.fed_end += size;
    return OSTREL_OK;
  });
}

int ostrel_decoder_finish(ostrel_decoder* d) {
  if (!d) return OSTREL_ERROR_INVALID_ARGUMENT;
  if (d->engine->finished()) return OSTREL_ERROR_FINISHED;
  return api::guarded([&] {
    d->engine->finish();
    return OSTREL_OK;
  });
}

// pcm must hold OSTREL_MAX_FRAME_SAMPLES values. info is written only with OSTREL_OK, but pcm may
// already hold a dropped frame's samples when more input is asked for.
int ostrel_decode_frame_sized(ostrel_decoder* d, int16_t* pcm, ostrel_frame_info* info,
                              size_t size) {
  if (!d || !pcm || !info || size < FRAME_INFO_SIZE_1_0) return OSTREL_ERROR_INVALID_ARGUMENT;
  return api::guarded([&] {
    ostrel_frame_info filled;
    // Input can run out while frames before the target are being dropped; the track keeps its
    // position, so the next call carries on from there.
    for (;;) {
      switch (d->engine->next(pcm, filled)) {
        case engines::DecoderEngine::Step::NEED_INPUT:
          return OSTREL_NEED_INPUT;
        case engines::DecoderEngine::Step::END:
          return OSTREL_END;
        case engines::DecoderEngine::Step::FRAME:
          break;
      }
      // Frames before a seek's target only warm the synthesis up.
      if (api::take_frame(d->track, pcm, filled, d->engine->frame_offset())) break;
    }
    api::write_sized(filled, info, size);
    return OSTREL_OK;
  });
}

// Returns a run of frames in a buffer lent to the caller, who gives it back through
// ostrel_lent_release. The three outputs stay zero or null unless a frame is returned.
int ostrel_decode_frames_sized(ostrel_decoder* d, size_t max_frames, ostrel_frame_info* infos,
                               size_t info_size, size_t* count, const int16_t** pcm,
                               ostrel_lent_samples** lent) {
  if (!d || !infos || info_size < FRAME_INFO_SIZE_1_0 || !count || !pcm || !lent || max_frames == 0)
    return OSTREL_ERROR_INVALID_ARGUMENT;
  *count = 0;
  *pcm = nullptr;
  *lent = nullptr;
  return api::guarded([&] {
    ostrel_frame_info run_infos[engines::MAX_RUN_FRAMES];
    uint64_t offsets[engines::MAX_RUN_FRAMES];
    // Both local arrays hold MAX_RUN_FRAMES entries, so a larger max_frames simply gets fewer
    // frames per call.
    const std::size_t most = std::min(max_frames, engines::MAX_RUN_FRAMES);
    for (;;) {
      engines::FrameRun run;
      switch (d->engine->next_run(most, run_infos, offsets, run)) {
        case engines::DecoderEngine::Step::NEED_INPUT:
          return OSTREL_NEED_INPUT;
        case engines::DecoderEngine::Step::END:
          return OSTREL_END;
        case engines::DecoderEngine::Step::FRAME:
          break;
      }
      // Frames before a seek's target are left out: only the run's first ones can be, and only
      // the first frame kept can begin before it.
      const int16_t* from = run.pcm;
      // With a target of 1200 and stereo frames of 1152 samples from position 0, the first frame
      // is dropped (from moves 2304 values) and the second is cut by 48 (96 more), so the PCM
      // returned starts 2400 values in.
      std::size_t kept = 0;
      for (std::size_t i = 0; i < run.frames; ++i) {
        ostrel_frame_info& info = run_infos[i];
        const int samples = info.samples_per_channel;
        const int64_t cut = api::take_frame_info(d->track, info, offsets[i]);
        if (cut < 0) {
          from += samples * info.channels;
          continue;
        }
        // Frames after the first one kept have a cut of 0, so the pointer stays put and the kept
        // samples lie in one piece.
        from += cut * info.channels;
        // Steps by the caller's info_size, not by today's struct, so that an array of an older,
        // shorter struct is filled at its own spacing.
        api::write_sized(info, reinterpret_cast<char*>(infos) + kept * info_size, info_size);
        ++kept;
      }
      // The whole run lay before the target: ask for another rather than return success with no
      // frames.
      if (kept == 0) continue;
      // The handle is the buffer itself, so lending it allocates nothing.
      engines::lend(run.buffer);
      *count = kept;
      *pcm = from;
      *lent = reinterpret_cast<ostrel_lent_samples*>(run.buffer.get());
      return OSTREL_OK;
    }
  });
}

void ostrel_lent_release(ostrel_lent_samples* lent) {
  // Undoes the cast made when the buffer was lent, so only a handle from
  // ostrel_decode_frames_sized may come here, once for each loan.
  if (lent) engines::give_back(reinterpret_cast<engines::SampleBuffer*>(lent));
}

int(ostrel_decode_frame)(ostrel_decoder* d, int16_t* pcm, ostrel_frame_info* info) {
  return ostrel_decode_frame_sized(d, pcm, info, FRAME_INFO_SIZE_1_0);
}

uint64_t ostrel_decoder_bytes_skipped(const ostrel_decoder* d) {
  if (!d) return 0;
  return d->engine->bytes_skipped();
}

int ostrel_decoder_reset(ostrel_decoder* d) {
  if (!d) return OSTREL_ERROR_INVALID_ARGUMENT;
  return api::guarded([&] {
    start(*d);
    // Clears the index too, since its offsets belong to the old stream; it follows start, so a
    // failed reset keeps the old track with the old engine.
    d->track = api::DecoderTrack{};
    return OSTREL_OK;
  });
}

int ostrel_decoder_get_stats_sized(const ostrel_decoder* d, ostrel_decoder_stats* stats,
                                   size_t size) {
  // The counts cover frames returned since creation or the last reset or seek; frames dropped
  // before a target are not in them.
  if (!d || !stats || size < STATS_SIZE_1_3) return OSTREL_ERROR_INVALID_ARGUMENT;
  api::write_sized(d->track.stats, stats, size);
  return OSTREL_OK;
}

// On success the caller must feed again from *feed_from. It also works after finish, because the
// finished engine is replaced.
int ostrel_decoder_seek(ostrel_decoder* d, uint64_t sample, uint64_t* feed_from) {
  if (!d || !feed_from) return OSTREL_ERROR_INVALID_ARGUMENT;
  return api::guarded([&] {
    const api::SeekIndex::Start at = d->track.index.start_for(sample);
    // Built and positioned before the swap, so a failure leaves the decoder where it was.
    auto engine = engines::make_decoder_engine(d->threads, d->rate_divisor, d->dab);
    if (at.offset != 0 || at.frame != 0) engine->start_at(at.offset, at.frame);
    d->engine = std::move(engine);
    api::restart_track(d->track, at, sample);
    *feed_from = at.offset;
    return OSTREL_OK;
  });
}

// Returns the full length without the terminator, so a result of cap or more means the text was
// cut: a 10-byte label with cap 8 gives 7 bytes, a terminator and the result 10.
size_t ostrel_decoder_label(const ostrel_decoder* d, char* out, size_t cap, int* charset) {
  const engines::DabOutput* dab = d ? d->engine->dab() : nullptr;
  const std::string none;
  const std::string& label = dab ? dab->label : none;
  if (charset) *charset = dab ? dab->charset : 0;
  // Testing cap first keeps cap - 1 from wrapping round to a huge count.
  if (out && cap > 0) {
    const size_t n = std::min(cap - 1, label.size());
    std::copy_n(label.data(), n, out);
    out[n] = '\0';
  }
  return label.size();
}

// Returns the full length even when cap is smaller. The bytes are raw, with no terminator added; a
// null out just asks for the length.
size_t ostrel_decoder_xpad(const ostrel_decoder* d, unsigned char* out, size_t cap) {
  const engines::DabOutput* dab = d ? d->engine->dab() : nullptr;
  if (!dab) return 0;
  const size_t length = static_cast<size_t>(dab->xpad_length);
  if (out) std::copy_n(dab->xpad, std::min(cap, length), out);
  return length;
}

uint64_t ostrel_decoder_scf_crc_errors(const ostrel_decoder* d) {
  const engines::DabOutput* dab = d ? d->engine->dab() : nullptr;
  // Zero also stands for a null decoder or one without DAB output.
  return dab ? dab->frames_failed : 0;
}

void ostrel_decoder_destroy(ostrel_decoder* d) { delete d; }

}  // extern "C"
