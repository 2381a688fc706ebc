/*
 * Checks how decoded samples become a raw or WAVE file. Samples are copied into the writer's space
 * and committed, full buffers go to the file as they fill, and flush_pcm writes what remains. For
 * WAVE output the header is built from the first frame's format before any samples, and its sizes
 * are patched in after the flush, while the file is still open. FileWriter and write_pcm below run
 * these steps in that order, and the tests compare the resulting bytes, including changes of
 * channel count, sizes beyond 32 bits, a full device and a pipe.
 */
#include "programs/palvo/pcm_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "format/frame_header.h"
#include "programs/common/fatal.h"
#include "test_support.h"

using namespace programs::palvo;
using namespace testing_support;

namespace {

// Reads a little-endian value whatever the host's byte order. Each char goes through uint8_t so
// that bytes from 0x80 up do not sign-extend, and the top byte is widened to unsigned before its
// shift so that it cannot reach an int's sign bit.
uint32_t u32(const std::string& b, int at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint32_t u16(const std::string& b, int at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

// The format fields the writer takes from the first frame.
struct Frame {
  int channels, rate_hz;
  Frame(int mode, int sampling_frequency)
      : channels(mode == format::MODE_SINGLE ? 1 : 2),
        rate_hz(format::SAMPLE_RATE_HZ[sampling_frequency]) {}
};

// A writer on a fresh file of the current test.
struct FileWriter {
  std::string path = temp_dir() + "/out.pcm";
  PcmWriter writer;
  FileWriter(int output_type, int rate_divisor) {
    writer.file = std::fopen(path.c_str(), "wb");
    writer.name = path;
    writer.output_type = output_type;
    writer.rate_divisor = rate_divisor;
  }
  // The order matters: the flush puts the last samples in the file, the patch needs the file open,
  // and closing it pushes out what stdio still holds before the file is read back. Call it once,
  // as it closes the file.
  std::string finish() {
    flush_pcm(writer);
    if (writer.output_type == OUTPUT_WAVE) patch_wave_header(writer);
    std::fclose(writer.file);
    writer.file = nullptr;
    return read_file(path);
  }
};

// Queues values of any count through the writer's space, as the frame loop does a frame at a
// time.
uint32_t write_pcm(PcmWriter& writer, const int16_t* values, int sample_frames, int channels) {
  for (int done = 0; done < sample_frames;) {
    // The space is counted in single values, so it is divided by the channel count; a run then
    // never asks for more than PCM_SPACE values.
    const int run = std::min(sample_frames - done, PCM_SPACE / channels);
    std::copy_n(values + done * channels, run * channels, pcm_space(writer));
    commit_pcm(writer, run, channels);
    done += run;
  }
  return static_cast<uint32_t>(sample_frames);
}

// Interleaved values of one Layer II granule (96 sample frames) of two channels.
std::vector<int16_t> granule(int base = 0) {
  std::vector<int16_t> v(2 * 96);
  // Consecutive numbers make a lost, repeated or swapped sample show up.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(base + i);
  return v;
}

}  // namespace

TEST(PcmOutput, WaveHeaderFieldsFollowTheFirstFrame) {
  const struct {
    int mode, sampling_frequency, rate_divisor;
    // The rate is the stream's divided by rate_divisor, and byte_rate is rate * block_align: 44100
    // / 2 = 22050, times 4 is 88200 for the half-rate stereo case.
    uint32_t channels, rate, byte_rate, block_align;
  } cases[] = {
      {format::MODE_SINGLE, 2, 1, 1, 32000, 64000, 2},
      {format::MODE_STEREO, 0, 2, 2, 22050, 88200, 4},
      {format::MODE_JOINT, 1, 1, 2, 48000, 192000, 4},
      {format::MODE_SINGLE, 0, 2, 1, 22050, 44100, 2},
  };
  for (const auto& c : cases) {
    FileWriter w(OUTPUT_WAVE, c.rate_divisor);
    Frame f(c.mode, c.sampling_frequency);
    build_wave_header(w.writer, f.channels, f.rate_hz);
    const std::vector<int16_t> values = granule();
    const uint32_t per_call = c.rate_divisor == 2 ? 48 : 96;
    const int channels = f.channels;
    EXPECT_EQ(write_pcm(w.writer, values.data(), per_call, channels), per_call);
    EXPECT_EQ(write_pcm(w.writer, values.data(), per_call, channels), per_call);
    const std::string b = w.finish();
    // Two calls of per_call sample frames: 2 * 96 * 4 = 768 bytes for full-rate stereo.
    const uint32_t data = 2 * per_call * c.block_align;
    ASSERT_EQ(b.size(), 44 + data);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own 8 leading bytes: 44 + data - 8.
    EXPECT_EQ(u32(b, 4), data + 36);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1u);
    EXPECT_EQ(u16(b, 22), c.channels);
    EXPECT_EQ(u32(b, 24), c.rate);
    EXPECT_EQ(u32(b, 28), c.byte_rate);
    EXPECT_EQ(u16(b, 32), c.block_align);
    EXPECT_EQ(u16(b, 34), 16u);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(u32(b, 40), data);
  }
}

TEST(PcmOutput, NoFrameGivesBareHeaderOrEmptyFile) {
  // build_wave_header is not called here, so the header keeps its defaults, 44100 Hz stereo, with
  // a data size of 0.
  FileWriter wave(OUTPUT_WAVE, 1);
  const std::string b = wave.finish();
  // clang-format off
  const uint8_t expected[] = {
      'R', 'I', 'F', 'F',  36, 0, 0, 0,              'W', 'A', 'V', 'E',
      'f', 'm', 't', ' ',  16, 0, 0, 0,              1, 0,  2, 0,         // PCM, 2 channels
      0x44, 0xAC, 0, 0,    0x10, 0xB1, 0x02, 0,      4, 0,  16, 0,        // 44100, 176400, 4, 16
      'd', 'a', 't', 'a',  0, 0, 0, 0};
  // clang-format on
  EXPECT_EQ(b, std::string(expected, expected + sizeof expected));
  EXPECT_EQ(u32(b, 24), 44100u);
  EXPECT_EQ(u32(b, 28), 176400u);
  FileWriter raw(OUTPUT_RAW, 1);
  EXPECT_EQ(raw.finish().size(), 0u);
}

TEST(PcmOutput, InterleavesByEachFramesChannelCount) {
  FileWriter w(OUTPUT_RAW, 2);
  const std::vector<int16_t> values = granule();
  write_pcm(w.writer, values.data(), 16, 2);
  // The 16 stereo sample frames used values 0 to 31, so the mono run starts at 32 and the file
  // should count from 0 to 79 without a gap. samples_written counts sample frames, 16 + 48 = 64,
  // not the 80 values.
  write_pcm(w.writer, values.data() + 32, 48, 1);
  EXPECT_EQ(w.writer.samples_written, 64u);
  const std::string b = w.finish();
  ASSERT_EQ(b.size(), 2u * (16 * 2 + 48));
  std::vector<int16_t> s(b.size() / 2);
  std::memcpy(s.data(), b.data(), b.size());
  for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], static_cast<int16_t>(i)) << i;
}

TEST(PcmOutput, WaveSizesCountTheBytesInTheFileWhenChannelsChange) {
  // Mono then stereo, and stereo then mono: the header keeps the first frame's format.
  for (int first : {1, 2}) {
    FileWriter w(OUTPUT_WAVE, 1);
    build_wave_header(w.writer, first, 44100);
    const std::vector<int16_t> values(2 * 1152, 7);
    write_pcm(w.writer, values.data(), 1152, first);
    // 3 - first turns 1 into 2 and 2 into 1. Both orders write 3 * 1152 values, or 6912 bytes,
    // which a size worked out from the first frame's channel count would get wrong.
    write_pcm(w.writer, values.data(), 1152, 3 - first);
    const std::string b = w.finish();
    ASSERT_EQ(b.size(), 44u + 2 * 1152 * 3);
    EXPECT_EQ(u32(b, 40), b.size() - 44) << first;
    EXPECT_EQ(u32(b, 4), b.size() - 8) << first;
    EXPECT_EQ(static_cast<int>(b[22]), first);
  }
}

TEST(PcmOutput, WritesOnlyFullBuffersUntilFlushed) {
  // The header's 44 bytes and 32746 samples fill the first 65536 bytes written.
  FileWriter w(OUTPUT_WAVE, 1);
  Frame mono(format::MODE_SINGLE, 0);
  build_wave_header(w.writer, mono.channels, mono.rate_hz);
  const std::vector<int16_t> values = granule();
  const int per_call = 96;
  int queued = 0;
  // Stops at 341 * 96 = 32736 values, ten short of filling the first buffer, so nothing may have
  // reached the file yet.
  while (queued + per_call <= 32746) {
    write_pcm(w.writer, values.data(), per_call, 1);
    queued += per_call;
  }
  EXPECT_EQ(std::ftell(w.writer.file), 0);
  EXPECT_EQ(w.writer.fill, queued);
  for (int b = 0; b < 2; ++b)
    write_pcm(w.writer, values.data(), per_call, 1);  // crosses the boundary
  std::fflush(w.writer.file);
  EXPECT_EQ(std::ftell(w.writer.file), 65536);
  // The 44 header bytes take the room of 22 samples in the first write. Of the 32736 + 192 = 32928
  // values queued, 32746 went out and 182 remain.
  EXPECT_EQ(w.writer.fill, queued + 2 * per_call - (PCM_BUFFER_SIZE - 22));
  const std::string b = w.finish();
  EXPECT_EQ(b.size(), 44 + 2 * w.writer.samples_written);
}

TEST(PcmOutput, RawStereoLayerOneSize) {
  FileWriter w(OUTPUT_RAW, 1);
  Frame stereo(format::MODE_STEREO, 1);
  const std::vector<int16_t> values = granule(7);
  const int frames = 50;  // 50 x 384 x 4 bytes crosses several buffer writes
  for (int i = 0; i < frames * 12; ++i) write_pcm(w.writer, values.data(), 32, stereo.channels);
  EXPECT_EQ(w.finish().size(), static_cast<size_t>(frames) * 384 * 4);
}

TEST(PcmOutput, SizesSaturateBeyondFourGigabytes) {
  FileWriter w(OUTPUT_WAVE, 1);
  // The byte count is set by hand, so no gigabytes need writing. The data size 2^32 - 36 still
  // fits in 32 bits, but 36 more makes exactly 2^32, which would wrap to 0 if it were not capped.
  w.writer.data_bytes = 4 * ((uint64_t{1} << 30) - 9);  // data 2^32 - 36: only RIFF overflows
  std::string b = w.finish();
  EXPECT_EQ(u32(b, 40), 0xFFFFFFDCu);
  EXPECT_EQ(u32(b, 4), 0xFFFFFFFFu);
  FileWriter big(OUTPUT_WAVE, 1);
  big.writer.data_bytes = uint64_t{4} << 31;
  b = big.finish();
  EXPECT_EQ(u32(b, 40), 0xFFFFFFFFu);
  EXPECT_EQ(u32(b, 4), 0xFFFFFFFFu);
}

TEST(PcmOutput, FailedWriteIsFatal) {
  Frame stereo(format::MODE_STEREO, 0);
  const std::vector<int16_t> values = granule();
  // One call leaves 192 values in the buffer, so the error comes from flush_pcm; 1000 calls queue
  // 192000 values and fail earlier, when a full buffer is written.
  for (bool via_flush : {false, true}) {
    PcmWriter writer;
    writer.file = std::fopen("/dev/full", "wb");
    ASSERT_NE(writer.file, nullptr);
    writer.name = "/dev/full";
    build_wave_header(writer, stereo.channels, stereo.rate_hz);
    testing::internal::CaptureStdout();
    int status = 0;
    try {
      // Either the first full buffer or the final partial write hits the full device.
      for (int i = 0; i < (via_flush ? 1 : 1000); ++i) write_pcm(writer, values.data(), 96, 2);
      flush_pcm(writer);
    } catch (const programs::ProcessExit& e) {
      // The fatal error arrives as an exception carrying the exit status, which lets the test go
      // on and check both the message and the status.
      status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not write '/dev/full'...\n");
    EXPECT_EQ(status, 1);
  }
}

TEST(PcmOutput, PipeKeepsOpenEndedHeader) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  PcmWriter writer;
  writer.file = fdopen(fds[1], "wb");
  writer.name = "pipe";
  Frame mono(format::MODE_SINGLE, 1);
  build_wave_header(writer, mono.channels, mono.rate_hz);
  int16_t values[32] = {0x1234};
  write_pcm(writer, values, 32, 1);
  flush_pcm(writer);
  // A pipe cannot seek back to its header, so the patch has to leave it alone without an error.
  // The sizes stay at 0xFFFFFFFF, as checked below.
  EXPECT_NO_THROW(patch_wave_header(writer));
  std::fclose(writer.file);  // the reader below needs the end of the pipe
  writer.file = nullptr;
  std::string b(200, '\0');
  // One read is enough: the 108 bytes fit in the pipe and were all written by the time the file
  // was closed.
  const ssize_t n = read(fds[0], b.data(), b.size());
  close(fds[0]);
  ASSERT_EQ(n, 44 + 64);
  EXPECT_EQ(u32(b, 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32(b, 40), 0xFFFFFFFFu);
  EXPECT_EQ(u32(b, 24), 48000u);
  EXPECT_EQ(u16(b, 44), 0x1234u);
}
