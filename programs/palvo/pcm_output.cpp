#include "programs/palvo/pcm_output.h"

#include <algorithm>
#include <bit>
#include <exception>

#include "programs/common/fatal.h"
#include "programs/palvo/progress.h"

namespace programs::palvo {

namespace {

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
  const std::size_t bytes = 2 * static_cast<std::size_t>(writer.fill);
  if (writer.thread)
    writer.buffer = writer.thread->submit(std::move(writer.buffer), bytes, progress_queued());
  else
    write_bytes(writer, reinterpret_cast<const uint8_t*>(writer.buffer.data()), bytes);
  writer.fill = 0;
}

void stop_thread(PcmWriter& writer) {
  if (!writer.thread) return;
  set_progress_barrier({});
  writer.thread.reset();
}

// Before a console line: the buffers handed over are written, or the run ends as it would have
// at the write that failed, with the progress lines queued up to it.
void settle_output(PcmWriter& writer) {
  std::size_t mark = 0;
  if (!writer.thread || writer.thread->settle(mark)) return;
  stop_thread(writer);
  drop_progress_after(mark);
  write_failed(writer);
}

}  // namespace

PcmWriter::~PcmWriter() {
  stop_thread(*this);
  if (file) std::fclose(file);
}

void write_in_background(PcmWriter& writer) {
  try {
    writer.thread =
        std::make_unique<OutputThread>(writer.file, writer.buffer.size(), OUTPUT_THREAD_DEPTH);
  } catch (const std::exception&) {
    return;  // written at once, then
  }
  set_progress_barrier([&writer] { settle_output(writer); });
}

void build_wave_header(PcmWriter& writer, int channel_count, int rate_hz) {
  const uint32_t divisor = writer.rate_divisor == 2 ? 2 : 1;
  writer.wave_channels = channel_count;
  writer.wave_rate = static_cast<uint32_t>(rate_hz) / divisor;
  uint8_t h[WAVE_HEADER_SIZE];
  ostrel_wave_header(h, writer.wave_channels, writer.wave_rate, UINT64_MAX);
  // The header travels as the buffer's first 22 values, ahead of the first samples.
  for (int i = 0; i < WAVE_HEADER_SIZE / 2; ++i)
    writer.buffer[i] = static_cast<int16_t>(h[2 * i] | (h[2 * i + 1] << 8));
  writer.fill = WAVE_HEADER_SIZE / 2;
}

int16_t* pcm_space(PcmWriter& writer) { return writer.buffer.data() + writer.fill; }

uint32_t commit_pcm(PcmWriter& writer, int sample_frames, int channels) {
  writer.fill += sample_frames * channels;
  // The buffer is written when a value arrives at it full; the values past it start the next.
  if (writer.fill > PCM_BUFFER_SIZE) {
    const int rest = writer.fill - PCM_BUFFER_SIZE;
    int16_t next[PCM_SPACE];
    std::copy_n(writer.buffer.data() + PCM_BUFFER_SIZE, rest, next);
    writer.fill = PCM_BUFFER_SIZE;
    write_buffer(writer);
    std::copy_n(next, rest, writer.buffer.data());
    writer.fill = rest;
  }
  const auto frames = static_cast<uint32_t>(sample_frames);
  writer.samples_written += frames;
  writer.data_bytes += 2 * uint64_t{frames} * static_cast<uint64_t>(channels);
  return frames;
}

uint32_t write_pcm(PcmWriter& writer, const int16_t* values, int sample_frames, int channels) {
  for (int done = 0; done < sample_frames;) {
    const int run = std::min(sample_frames - done, PCM_SPACE / channels);
    std::copy_n(values + done * channels, run * channels, pcm_space(writer));
    commit_pcm(writer, run, channels);
    done += run;
  }
  return static_cast<uint32_t>(sample_frames);
}

void flush_pcm(PcmWriter& writer) {
  write_buffer(writer);
  settle_output(writer);
  stop_thread(writer);  // the header's rewrite and the close follow every block
}

void patch_wave_header(PcmWriter& writer) {
  // The bytes in the file, not the first frame's block align times the sample frames: the
  // channel count may change between frames.
  uint8_t h[WAVE_HEADER_SIZE];
  ostrel_wave_header(h, writer.wave_channels, writer.wave_rate, writer.data_bytes);
  // A pipe cannot be rewound: its header keeps the open-ended sizes.
  if (std::fseek(writer.file, 0, SEEK_SET) != 0) return;
  write_bytes(writer, h, WAVE_HEADER_SIZE);
}

}  // namespace programs::palvo
