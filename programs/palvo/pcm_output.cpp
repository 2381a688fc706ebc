#include "programs/palvo/pcm_output.h"

#include <algorithm>
#include <bit>

#include "programs/common/fatal.h"
#include "programs/palvo/progress.h"

namespace programs::palvo {

namespace {

constexpr uint32_t SIZE_LIMIT = 0xFFFFFFFF;

void put_u16(std::array<uint8_t, WAVE_HEADER_SIZE>& h, int at, uint32_t v) {
  h[at] = v & 0xFF;
  h[at + 1] = (v >> 8) & 0xFF;
}

void put_u32(std::array<uint8_t, WAVE_HEADER_SIZE>& h, int at, uint32_t v) {
  put_u16(h, at, v & 0xFFFF);
  put_u16(h, at + 2, v >> 16);
}

[[noreturn]] void write_failed(const PcmWriter& writer) {
  flush_progress();
  programs::fatal(programs::console(), "Could not write '%s'...\n", writer.name.c_str());
}

// Writes bytes and pushes them out of the stream's buffer, so that a full disk is noticed at the
// write that hits it rather than at close.
void write_bytes(PcmWriter& writer, const uint8_t* bytes, std::size_t n) {
  if (n && std::fwrite(bytes, 1, n, writer.file) != n) write_failed(writer);
  if (std::fflush(writer.file) != 0) write_failed(writer);
}

// The waiting values go out little-endian whatever the host's byte order; the buffer is
// emptied anyway, so a big-endian host swaps it in place.
void write_buffer(PcmWriter& writer) {
  if constexpr (std::endian::native == std::endian::big)
    for (int i = 0; i < writer.fill; ++i) {
      const auto v = static_cast<uint16_t>(writer.buffer[i]);
      writer.buffer[i] = static_cast<int16_t>((v >> 8) | (v << 8));
    }
  write_bytes(writer, reinterpret_cast<const uint8_t*>(writer.buffer.data()),
              2 * static_cast<std::size_t>(writer.fill));
  writer.fill = 0;
}

}  // namespace

PcmWriter::~PcmWriter() {
  if (file) std::fclose(file);
}

void build_wave_header(PcmWriter& writer, int channel_count, int rate_hz) {
  const uint32_t divisor = writer.rate_divisor == 2 ? 2 : 1;
  const uint32_t channels = channel_count == 1 ? 1 : 2;
  const uint32_t rate = static_cast<uint32_t>(rate_hz);
  auto& h = writer.wave_header;
  put_u16(h, 22, channels);
  put_u32(h, 24, rate / divisor);
  put_u32(h, 28, rate * channels * 2 / divisor);
  put_u16(h, 32, channels * 2);
  // The header travels as the buffer's first 22 values, ahead of the first samples.
  for (int i = 0; i < WAVE_HEADER_SIZE / 2; ++i)
    writer.buffer[i] = static_cast<int16_t>(h[2 * i] | (h[2 * i + 1] << 8));
  writer.fill = WAVE_HEADER_SIZE / 2;
}

uint32_t write_pcm(PcmWriter& writer, const int16_t* values, int sample_frames, int channels) {
  // Runs of values up to a full buffer; the buffer is written when the next value arrives.
  for (int done = 0, count = sample_frames * channels; done < count;) {
    if (writer.fill == PCM_BUFFER_SIZE) write_buffer(writer);
    const int run = std::min(count - done, PCM_BUFFER_SIZE - writer.fill);
    std::copy_n(values + done, run, writer.buffer.data() + writer.fill);
    writer.fill += run;
    done += run;
  }
  const auto frames = static_cast<uint32_t>(sample_frames);
  writer.samples_written += frames;
  writer.data_bytes += 2 * uint64_t{frames} * static_cast<uint64_t>(channels);
  return frames;
}

void flush_pcm(PcmWriter& writer) { write_buffer(writer); }

void patch_wave_header(PcmWriter& writer) {
  // The bytes in the file, not the first frame's block align times the sample frames: the
  // channel count may change between frames.
  const uint64_t data = writer.data_bytes;
  put_u32(writer.wave_header, 40, static_cast<uint32_t>(std::min<uint64_t>(data, SIZE_LIMIT)));
  put_u32(writer.wave_header, 4, static_cast<uint32_t>(std::min<uint64_t>(data + 36, SIZE_LIMIT)));
  // A pipe cannot be rewound: its header keeps the open-ended sizes.
  if (std::fseek(writer.file, 0, SEEK_SET) != 0) return;
  write_bytes(writer, writer.wave_header.data(), WAVE_HEADER_SIZE);
}

}  // namespace programs::palvo
