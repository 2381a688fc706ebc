// What the first bytes of an input that is not WAVE say it is, when it is not raw PCM either.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ostrel/decoder.h"

namespace programs::ostrel {

// Enough of an input's start to see every signature (an MPEG frame and the header after it).
inline constexpr std::size_t SIGNATURE_BYTES = OSTREL_PROBE_BYTES;

// "an MPEG audio stream", "an ID3-tagged file", "a FLAC file", "an Ogg file", "an AIFF file",
// "a CAF file" or "an MP4 file" for an input that begins like one, else nullptr. `bytes` are the
// first `count` bytes of the input, all of it when `whole` (else count is SIGNATURE_BYTES). An
// MPEG audio frame counts when ostrel_probe_frames confirms it.
const char* non_pcm_kind(const uint8_t* bytes, std::size_t count, bool whole);

}  // namespace programs::ostrel
