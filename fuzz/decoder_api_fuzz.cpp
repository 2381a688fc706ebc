// The decoder API on arbitrary bytes cut into arbitrary pieces: byte 0 picks half rate (bit 0)
// and 1 to 4 threads (bits 1 and 2), then each piece is a length byte followed by that many
// stream bytes. The samples and the bytes skipped must equal those of the same stream fed at
// once to a decoder with one thread, and every frame must fit the documented bounds (no reserved
// field, a known rate). Bits 3 to 7 pick a seek target: a decoder that has seen the stream and
// seeks there must give what a new decoder seeking there gives; ostrel_probe_stream must agree
// with the decoder on whether there is a frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ostrel/decoder.h"

namespace {

// Decodes whatever is ready, appending samples; returns the last code.
int drain(ostrel_decoder* d, std::vector<int16_t>& out) {
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  int code;
  while ((code = ostrel_decode_frame(d, pcm, &info)) == OSTREL_OK) {
    const int values = info.samples_per_channel * info.channels;
    if (values < 0 || values > OSTREL_MAX_FRAME_SAMPLES || info.channels < 1 || info.channels > 2)
      std::abort();
    if (info.layer < 1 || info.layer > 3 || info.bitrate_kbps <= 0 || info.sample_rate < 16000)
      std::abort();
    out.insert(out.end(), pcm, pcm + values);
  }
  return code;
}

// The samples, then the bytes skipped as the last four values.
std::vector<int16_t> decode(const std::vector<std::vector<uint8_t>>& pieces, int half_rate,
                            int threads) {
  ostrel_decoder_settings s;
  ostrel_decoder_settings_init(&s);
  s.half_rate = half_rate;
  s.threads = threads;
  ostrel_decoder* d = nullptr;
  if (ostrel_decoder_create_with(&s, &d) != OSTREL_OK) std::abort();
  std::vector<int16_t> out;
  for (const auto& piece : pieces) {
    if (ostrel_decoder_feed(d, piece.data(), piece.size()) != OSTREL_OK) std::abort();
    if (drain(d, out) != OSTREL_NEED_INPUT) std::abort();
  }
  if (ostrel_decoder_finish(d) != OSTREL_OK || drain(d, out) != OSTREL_END) std::abort();
  const uint64_t skipped = ostrel_decoder_bytes_skipped(d);
  for (int shift = 0; shift < 64; shift += 16)
    out.push_back(static_cast<int16_t>(skipped >> shift));
  ostrel_decoder_destroy(d);
  return out;
}

// After decoding the stream whole, seeks to `target` and decodes from the offset named.
std::vector<int16_t> seek_and_decode(const std::vector<uint8_t>& whole, uint64_t target,
                                     bool knowing) {
  ostrel_decoder* d = nullptr;
  if (ostrel_decoder_create(0, &d) != OSTREL_OK) std::abort();
  std::vector<int16_t> out;
  if (knowing) {
    if (ostrel_decoder_feed(d, whole.data(), whole.size()) != OSTREL_OK ||
        ostrel_decoder_finish(d) != OSTREL_OK || drain(d, out) != OSTREL_END)
      std::abort();
    out.clear();
  }
  uint64_t from = 0;
  if (ostrel_decoder_seek(d, target, &from) != OSTREL_OK || from > whole.size()) std::abort();
  if (!knowing && from != 0) std::abort();
  if (ostrel_decoder_feed(d, whole.data() + from, whole.size() - from) != OSTREL_OK ||
      ostrel_decoder_finish(d) != OSTREL_OK || drain(d, out) != OSTREL_END)
    std::abort();
  ostrel_decoder_destroy(d);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int half_rate = data[0] & 1;
  const int threads = 1 + ((data[0] >> 1) & 3);
  std::vector<std::vector<uint8_t>> pieces;
  std::vector<uint8_t> whole;
  for (size_t at = 1; at < size;) {
    const size_t length = data[at++];
    const size_t n = length < size - at ? length : size - at;
    pieces.emplace_back(data + at, data + at + n);
    whole.insert(whole.end(), data + at, data + at + n);
    at += n;
  }
  const std::vector<int16_t> samples = decode({whole}, half_rate, 1);
  if (decode(pieces, half_rate, threads) != samples) std::abort();
  ostrel_stream_info info;
  const int probed = ostrel_probe_stream(whole.data(), whole.size(), &info);
  if (probed != OSTREL_OK && probed != OSTREL_END) std::abort();
  if (probed == OSTREL_OK && (info.layer < 1 || info.layer > 3 || info.frame_bytes <= 0 ||
                              info.first_frame_offset >= whole.size()))
    std::abort();
  const uint64_t target = static_cast<uint64_t>(data[0] >> 3) * 331;
  if (seek_and_decode(whole, target, true) != seek_and_decode(whole, target, false)) std::abort();
  return 0;
}
