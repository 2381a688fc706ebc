#include "programs/palvo/pcm_output.h"

#include <algorithm>
#include <bit>
#include <exception>

#include "programs/common/fatal.h"

namespace programs::palvo {

namespace {

[[noreturn]] void write_failed(PcmWriter& writer) {
  writer.queue.finish();
  writer.failure_told = true;
  programs::fatal(programs::console(), "Could not write '%s'...\n", writer.name.c_str());
}

void check(PcmWriter& writer, bool written) {
  if (!written) write_failed(writer);
}

int fd_of(std::FILE* stream) { return fileno(stream); }

// The 44 bytes of the WAVE header for `data_bytes` of samples (UINT64_MAX: open-ended).
std::string header_bytes(const PcmWriter& writer, uint64_t data_bytes) {
  uint8_t h[WAVE_HEADER_SIZE];
  ostrel_wave_header(h, writer.wave_channels, writer.wave_rate, data_bytes);
  return std::string(h, h + WAVE_HEADER_SIZE);
}

// The waiting values go out little-endian whatever the host's byte order; the buffer is
// emptied anyway, so a big-endian host swaps it in place.
void write_buffer(PcmWriter& writer) {
  if constexpr (std::endian::native == std::endian::big)
    for (int i = 0; i < writer.fill; ++i) {
      const auto v = static_cast<uint16_t>(writer.buffer[i]);
      writer.buffer[i] = static_cast<int16_t>((v >> 8) | (v << 8));
    }
  const int fd = fd_of(writer.file);
  if (writer.header_due) {
    writer.header_due = false;
    writer.block_limit = PCM_BUFFER_SIZE;
    check(writer, writer.queue.write_bytes(fd, header_bytes(writer, UINT64_MAX)));
  }
  const std::size_t bytes = 2 * static_cast<std::size_t>(writer.fill);
  writer.fill = 0;
  if (writer.lending)
    check(writer, writer.queue.write_pieces(fd, std::move(writer.lent_pieces)));
  else
    check(writer, writer.queue.write_block(fd, writer.buffer, bytes));
  writer.lent_pieces.clear();
}

// The first `values` of the lent values waiting are written; the rest wait.
void write_lent(PcmWriter& writer, int values) {
  std::vector<OutputQueue::Piece> rest;
  auto& pieces = writer.lent_pieces;
  std::size_t left = static_cast<std::size_t>(values);
  std::size_t i = 0;
  while (left >= pieces[i].values) left -= pieces[i++].values;
  if (left > 0) {
    rest.push_back({pieces[i].data + left, pieces[i].values - left, pieces[i].keep});
    pieces[i].values = left;
    ++i;
  }
  rest.insert(rest.end(), std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(i)),
              std::make_move_iterator(pieces.end()));
  pieces.resize(i);
  const int after = writer.fill - values;
  writer.fill = values;
  write_buffer(writer);
  writer.lent_pieces = std::move(rest);
  writer.fill = after;
}

// Appends the current run's next `n` values to the lent values waiting.
void add_lent(PcmWriter& writer, int n) {
  if (n == 0) return;
  auto& pieces = writer.lent_pieces;
  // Only a run's own values join: two runs' buffers may meet in memory and still go apart.
  if (!pieces.empty() && pieces.back().keep == writer.lent_run &&
      pieces.back().data + pieces.back().values == writer.lent_next)
    pieces.back().values += static_cast<std::size_t>(n);
  else
    pieces.push_back({writer.lent_next, static_cast<std::size_t>(n), writer.lent_run});
  writer.lent_next += n;
}

}  // namespace

PcmWriter::~PcmWriter() {
  queue.finish();
  if (file) std::fclose(file);
}

void write_in_background(PcmWriter& writer) {
  try {
    writer.queue.start_thread(writer.buffer.size(), OUTPUT_THREAD_DEPTH);
  } catch (const std::exception&) {
    // written at once, then
  }
}

void show_progress(PcmWriter& writer, uint64_t number) {
  writer.progress_line.clear();
  append_progress_line(writer.progress_line, number);
  writer.queue.defer(fd_of(stderr), writer.progress_line.data(), writer.progress_line.size());
  if (writer.progress_clock.due()) flush_progress(writer);
}

void flush_progress(PcmWriter& writer) {
  check(writer, writer.queue.write_text(fd_of(stderr), {}));
  writer.progress_clock.restart();
}

void print_line(PcmWriter& writer, std::string line) {
  check(writer, writer.queue.write_text(fd_of(programs::console()), std::move(line)));
  writer.progress_clock.restart();
}

void defer_line(PcmWriter& writer, const std::string& line) {
  writer.queue.defer(fd_of(programs::console()), line.data(), line.size());
}

void settle_output(PcmWriter& writer) {
  if (!writer.queue.finish() && !writer.failure_told) write_failed(writer);
}

void build_wave_header(PcmWriter& writer, int channel_count, int rate_hz) {
  const uint32_t divisor = writer.rate_divisor == 2 ? 2 : 1;
  writer.wave_channels = channel_count;
  writer.wave_rate = static_cast<uint32_t>(rate_hz) / divisor;
  // The header and the first samples fill the first write's 65536 bytes.
  writer.header_due = true;
  writer.block_limit = PCM_BUFFER_SIZE - WAVE_HEADER_SIZE / 2;
}

int16_t* pcm_space(PcmWriter& writer) { return writer.buffer.data() + writer.fill; }

bool can_lend() { return std::endian::native == std::endian::little; }

void take_run(PcmWriter& writer, const int16_t* pcm, ostrel_lent_samples* lent) {
  writer.lending = true;
  writer.lent_next = pcm;
  // Should the shared pointer's own allocation fail, the run is released before it throws.
  writer.lent_run = std::shared_ptr<const void>(lent, ostrel_lent_release);
}

uint32_t commit_pcm(PcmWriter& writer, int sample_frames, int channels) {
  if (writer.lending) add_lent(writer, sample_frames * channels);
  writer.fill += sample_frames * channels;
  // The buffer is written when a value arrives at it full; the values past it start the next.
  if (writer.lending && writer.fill > writer.block_limit) {
    write_lent(writer, writer.block_limit);
  } else if (writer.fill > writer.block_limit) {
    const int rest = writer.fill - writer.block_limit;
    int16_t next[PCM_SPACE];
    std::copy_n(writer.buffer.data() + writer.block_limit, rest, next);
    writer.fill = writer.block_limit;
    write_buffer(writer);
    std::copy_n(next, rest, writer.buffer.data());
    writer.fill = rest;
  }
  const auto frames = static_cast<uint32_t>(sample_frames);
  writer.samples_written += frames;
  writer.data_bytes += 2 * uint64_t{frames} * static_cast<uint64_t>(channels);
  return frames;
}

void flush_pcm(PcmWriter& writer) {
  write_buffer(writer);
  // The header's rewrite, the close and the summary follow every block.
  check(writer, writer.queue.finish());
}

void patch_wave_header(PcmWriter& writer) {
  // The bytes in the file, not the first frame's block align times the sample frames: the
  // channel count may change between frames.
  // A pipe cannot be rewound: its header keeps the open-ended sizes.
  check(writer,
        writer.queue.rewrite_start(fd_of(writer.file), header_bytes(writer, writer.data_bytes)));
}

}  // namespace programs::palvo
