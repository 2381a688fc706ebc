// What the first bytes of an input that is not WAVE say it is, when it is not raw PCM either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace encoder {

// Enough of an input's start to see every signature: the longest MPEG audio frame (Layer II,
// 384 kbps at 32 kHz, padded: 1729 bytes) and the header after it.
inline constexpr std::size_t SIGNATURE_BYTES = 1733;

// "an MPEG audio stream", "an ID3-tagged file", "a FLAC file", "an Ogg file", "an AIFF file",
// "a CAF file" or "an MP4 file" for an input that begins like one, else nullptr. `bytes` are the
// first `count` bytes of the input, all of it when `whole` (else count is SIGNATURE_BYTES). A
// valid MPEG audio header (any layer) counts only when confirmed: a valid header of the same
// id, layer and sampling frequency follows at its frame length, or the input ends fewer than 4
// bytes after the frame.
const char* non_pcm_kind(const uint8_t* bytes, std::size_t count, bool whole);

}  // namespace encoder
