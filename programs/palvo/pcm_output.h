// PCM writer: queues the decoded samples in 64 KiB blocks (in one buffer, or with threads as
// pieces of the decoder's lent runs) and writes a 16-bit little-endian WAVE or raw file; the
// run's console text from the first frame on leaves through the same queue, in its order among
// the file's writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/decoder.h"
#include "ostrel/wave.h"
#include "programs/palvo/output_thread.h"
#include "programs/palvo/progress.h"

namespace programs::palvo {

inline constexpr int OUTPUT_RAW = 0;
inline constexpr int OUTPUT_WAVE = 1;
inline constexpr int PCM_BUFFER_SIZE = 32768;               // 16-bit values per file write
inline constexpr int PCM_SPACE = OSTREL_MAX_FRAME_SAMPLES;  // values a frame may add at once
inline constexpr int WAVE_HEADER_SIZE = OSTREL_WAVE_HEADER_BYTES;
inline constexpr int OUTPUT_THREAD_DEPTH = 16;  // full buffers waiting for the output thread

// Everything the writer carries through a run; the frame loop owns it and sets `file` (already
// created, binary), `name` (for messages), `output_type` and `rate_divisor` (1 or 2) first.
// A file still open when the writer goes (a fatal condition) is closed, nothing more written.
struct PcmWriter {
  std::FILE* file = nullptr;
  std::string name;
  int output_type = OUTPUT_WAVE;
  int rate_divisor = 1;
  // The values waiting, with room past a full buffer for one frame decoded into it.
  std::vector<int16_t> buffer = std::vector<int16_t>(PCM_BUFFER_SIZE + PCM_SPACE);
  int fill = 0;                       // values waiting in `buffer`
  int block_limit = PCM_BUFFER_SIZE;  // values in the next full buffer
  bool header_due = false;            // the WAVE header leaves ahead of the first buffer
  bool failure_told = false;          // a failed write's message is printed
  uint64_t samples_written = 0;       // sample frames per channel queued
  uint64_t data_bytes = 0;            // bytes of samples queued, whatever their channels
  // The header's format; before the first frame: 2 channels, 44100 Hz.
  int wave_channels = 2;
  uint32_t wave_rate = 44100;
  // Lent runs (take_run): the values waiting are pieces of them, not in `buffer`.
  bool lending = false;
  const int16_t* lent_next = nullptr;           // the current run's next values
  std::shared_ptr<const void> lent_run;         // holds the current run
  std::vector<OutputQueue::Piece> lent_pieces;  // the values waiting, `fill` in all
  ProgressClock progress_clock;
  std::string progress_line;
  OutputQueue queue;  // last: its thread stops before the rest goes

  PcmWriter() = default;
  ~PcmWriter();
  PcmWriter(const PcmWriter&) = delete;
  PcmWriter& operator=(const PcmWriter&) = delete;
};

// Once, at the first frame found, WAVE output only: sets channels, rate / rate_divisor, byte
// rate and block align from that frame (a reserved rate gives 0); the 44 header bytes leave
// with the first buffer, ahead of its samples.
void build_wave_header(PcmWriter& writer, int channels, int rate_hz);

// Where the next values go: room for PCM_SPACE of them, to be queued by commit_pcm (a frame
// decoded straight into the buffer, without a copy).
int16_t* pcm_space(PcmWriter& writer);

// Queues the `sample_frames` x `channels` (1 or 2) interleaved values just placed at
// pcm_space(), at most PCM_SPACE, or with `lending` the current run's next values; writes 65536
// bytes whenever a value arrives at a full buffer. Adds to and returns the sample frames queued.
// A failed write prints "Could not write '<name>'..." on the console and ends with status 1.
uint32_t commit_pcm(PcmWriter& writer, int sample_frames, int channels);

// Whether the writer can write lent samples as they are: they are little-endian 16-bit values
// on a little-endian host.
bool can_lend();

// The decoder lent samples from `pcm` on (held by `lent`, released once written): from now on
// commit_pcm takes its values from there, and the writer is `lending`.
void take_run(PcmWriter& writer, const int16_t* pcm, ostrel_lent_samples* lent);

// From now on (`file` set) the queue is written on a thread of its own while the run goes
// on; the file, the console text and a failed write stay those of writing each at once. Where
// no thread can start, the items are written at once.
void write_in_background(PcmWriter& writer);

// The progress line of frame `number`, waiting until 100 ms have passed since the last
// console text.
void show_progress(PcmWriter& writer, uint64_t number);

// The waiting progress lines, at once: before any other console line, and at the end.
void flush_progress(PcmWriter& writer);

// A console line, after the waiting progress lines.
void print_line(PcmWriter& writer, std::string line);

// A console line that waits with the progress lines (a frame's clipping line): it forces
// nothing out before the 100 ms are up.
void defer_line(PcmWriter& writer, const std::string& line);

// Writes everything queued and stops the output thread: ahead of a fatal condition's message.
// A failed write not yet told ends the run as for commit_pcm.
void settle_output(PcmWriter& writer);

// Writes the waiting values and empties the buffer, and stops the output thread once all is
// written; failure as for commit_pcm. Console text after it is printed as before the queue.
void flush_pcm(PcmWriter& writer);

// At the end, WAVE output only, after flush_pcm: rewrites the header with data size = the bytes
// of samples in the file (block align x samples_written unless the channel count changed) and
// RIFF size = data size + 36, each saturating at 0xFFFFFFFF. An
// output that cannot be repositioned (a pipe) keeps its open-ended header; a failed rewrite is
// fatal as for commit_pcm.
void patch_wave_header(PcmWriter& writer);

}  // namespace programs::palvo
