/*
 * Builds WAVE files byte by byte in memory and checks what the reader makes of them: the settings
 * and sample count it takes from a header, the line it refuses with, and the values it then
 * delivers. The small builders nest, a chunk body inside a chunk inside a RIFF form, and
 * open_bytes feeds the result to read_wave_header through a file or a pipe. The Opened it returns
 * is then read on by next_values or read_frame, so header and samples come from one stream
 * position. The last tests follow the values into the encoder's PCM rows.
 */
#include "programs/ostrel/pcm_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "encoder/pcm_frame.h"
#include "ostrel/wave.h"
#include "programs/common/fatal.h"
#include "test_support.h"

using namespace encoder;
using namespace programs::ostrel;
using testing_support::make_wave;
using testing_support::pcm_bytes;
using testing_support::temp_dir;
using testing_support::write_file;

namespace {

// Low byte first, as RIFF stores its numbers. `bytes` may be at most 4, since a shift by 32 or
// more is undefined for a 32-bit value.
void put_le(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// `size` goes into the header as given and need not match the body, which lets a test declare too
// much, or leave a pad byte uncounted: a body of "abc\0" with size 3. Nothing is padded here, so
// an odd body is followed directly by the next chunk.
std::string chunk(const char* id, const std::string& body, uint32_t size) {
  std::string s = id;
  put_le(s, size, 4);
  return s + body;
}
std::string chunk(const char* id, const std::string& body) {
  return chunk(id, body, static_cast<uint32_t>(body.size()));
}

// The 16-byte basic body. Byte rate and block size are derived from the other fields: 44100 Hz, 2
// channels and 16 bits give 176400 and 4.
std::string fmt_body(int tag, int channels, uint32_t rate, int bits) {
  std::string s;
  put_le(s, tag, 2);
  put_le(s, channels, 2);
  put_le(s, rate, 4);
  put_le(s, rate * channels * bits / 8, 4);
  put_le(s, channels * bits / 8, 2);
  put_le(s, bits, 2);
  return s;
}

// A WAVE_FORMAT_EXTENSIBLE body (40 bytes) whose sub-format GUID starts with `subformat`.
std::string extensible_body(int channels, uint32_t rate, int bits, uint32_t subformat = 1) {
  // The tag 0xFFFE says that the real format stands in the sub-format further on. The 16 basic
  // bytes, 2 + 2 + 4 for the fields below, and the 16 of the GUID make up the 40.
  std::string s = fmt_body(0xFFFE, channels, rate, bits);
  put_le(s, 22, 2);    // extension size
  put_le(s, bits, 2);  // valid bits
  put_le(s, channels == 1 ? 4 : 3, 4);
  put_le(s, subformat, 4);
  // The remaining 12 bytes of the GUID. The explicit length is needed because the first of them is
  // NUL.
  return s + std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
}

std::string riff(const std::string& chunks, uint32_t size) {
  std::string s = "RIFF";
  put_le(s, size, 4);
  return s + "WAVE" + chunks;
}
std::string riff(const std::string& chunks) {
  // The RIFF size counts the 4 bytes of "WAVE" and the chunks, but not the 8 bytes of mark and
  // size before them.
  return riff(chunks, static_cast<uint32_t>(4 + chunks.size()));
}

// Consecutive values make a lost, repeated or shifted sample visible in a comparison. The values
// are 16-bit, so start + n - 1 must stay at or below 32767.
std::vector<int16_t> ramp(int n, int start = 1) {
  std::vector<int16_t> v(n);
  std::iota(v.begin(), v.end(), static_cast<int16_t>(start));
  return v;
}

// A reader over `bytes` with a header of the given mode; the outcome of read_wave_header.
struct Opened {
  std::unique_ptr<PcmInput> input = std::make_unique<PcmInput>();
  ostrel_settings settings;
  uint64_t sample_count = 0;
  int status = 0;  // ProcessExit status, 0 when the header was accepted
  std::string out, err;
};

// Through a pipe, which cannot be repositioned, when `piped` (the bytes fit its buffer).
std::unique_ptr<Opened> open_bytes(const std::string& bytes, int mode = OSTREL_MODE_STEREO,
                                   bool piped = false) {
  auto o = std::make_unique<Opened>();
  if (piped) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The write end has to be closed before reading starts, or a reader at the end of the bytes
    // would wait for more instead of seeing end of file. Since nobody reads during the write
    // above, bytes beyond the pipe's capacity would block it.
    close(fds[1]);
    o->input->file = fdopen(fds[0], "rb");
  } else {
    const std::string path = temp_dir() + "/in.wav";
    write_file(path, bytes);
    EXPECT_TRUE(open_pcm_input(*o->input, path));
  }
  ostrel_settings_init(&o->settings);
  o->settings.mode = mode;
  // No accepted WAVE file in these tests declares exactly 48000, so a rate taken from a header can
  // be told from this preset one, which headerless input must keep.
  o->settings.sample_rate = 48000;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // A refusal arrives as ProcessExit and is kept as a status, so the captures are always collected
  // and the caller can check status and text together.
  try {
    read_wave_header(*o->input, o->settings, o->sample_count);
  } catch (const programs::ProcessExit& e) {
    o->status = e.status;
  }
  o->out = testing::internal::GetCapturedStdout();
  o->err = testing::internal::GetCapturedStderr();
  return o;
}

std::vector<int16_t> next_values(Opened& o, int wanted) {
  // The 7s show whether the reader really zero-fills a short block: one it left alone would keep
  // them. A block with at least one value comes back at full length, zeros included; an empty
  // vector means the input has ended.
  std::vector<int16_t> v(wanted, 7);
  const int got = read_sample_block(*o.input, v.data(), wanted, o.sample_count);
  v.resize(got ? wanted : 0);
  return v;
}

// Lets std::make_unique put a PcmFrame on the heap.
struct Frame {
  PcmFrame pcm;
};

}  // namespace

TEST(WaveHeader, AcceptedLayoutsAndModeChanges) {
  const std::string data = pcm_bytes(ramp(10));
  const std::string fmt2 = chunk("fmt ", fmt_body(1, 2, 32000, 16));
  const std::string fmt1 = chunk("fmt ", fmt_body(1, 1, 44100, 16));
  // Modes are plain numbers here: a one-channel file gives 3 whatever was asked, a two-channel
  // file turns 3 into 0 and keeps the others. The rate 47800 lies exactly 200 Hz below 48000, so
  // the limit is inclusive, and the file's own rate is kept rather than rounded to 48000.
  const struct {
    const char* name;
    std::string bytes;
    int mode_in, mode_out, channels_out, rate_out;
  } cases[] = {
      {"canonical stereo keeps joint", riff(fmt2 + chunk("data", data)), 1, 1, 2, 32000},
      {"LIST between fmt and data", riff(fmt2 + chunk("LIST", "INFOabcd") + chunk("data", data)), 0,
       0, 2, 32000},
      {"mono file forces single channel", riff(fmt1 + chunk("data", data)), 1, 3, 1, 44100},
      {"stereo file turns single into stereo", riff(fmt2 + chunk("data", data)), 3, 0, 2, 32000},
      {"odd chunk without pad byte", riff(fmt2 + chunk("junk", "abc") + chunk("data", data)), 2, 2,
       2, 32000},
      {"odd chunk with its pad byte",
       riff(fmt2 + chunk("LIST", std::string("abc\0", 4), 3) + chunk("data", data)), 0, 0, 2,
       32000},
      {"pad byte after the odd fmt of a mono file",
       riff(chunk("fmt ", fmt_body(1, 1, 44100, 16) + "x\0", 17) + chunk("data", data)), 0, 3, 1,
       44100},
      {"extensible PCM", riff(chunk("fmt ", extensible_body(2, 32000, 16)) + chunk("data", data)),
       0, 0, 2, 32000},
      {"a later fmt replaces an earlier",
       riff(chunk("fmt ", fmt_body(3, 2, 1, 8)) + fmt1 + chunk("data", data)), 0, 3, 1, 44100},
      {"streamed RIFF size", riff(fmt2 + chunk("data", data), 0xFFFFFFFF), 0, 0, 2, 32000},
      {"rate within 200 Hz", riff(chunk("fmt ", fmt_body(1, 2, 47800, 16)) + chunk("data", data)),
       0, 0, 2, 47800},
  };
  for (const auto& c : cases)
    for (bool piped : {false, true}) {
      SCOPED_TRACE(piped ? "piped" : "file");
      auto o = open_bytes(c.bytes, c.mode_in, piped);
      ASSERT_EQ(o->status, 0) << c.name << o->err;
      EXPECT_EQ(o->settings.mode, c.mode_out) << c.name;
      EXPECT_EQ(o->settings.channels, c.channels_out) << c.name;
      EXPECT_EQ(o->settings.sample_rate, c.rate_out) << c.name;
      // The count is of single values over all channels, not of stereo pairs: 20 data bytes are 10
      // values in the mono and the stereo rows alike.
      EXPECT_EQ(o->sample_count, 10u) << c.name;
      EXPECT_EQ(next_values(*o, 10), ramp(10)) << c.name;  // positioned at the first sample
    }
}

// Each refusal is the specified line, then on the same stream the library's line saying why.
TEST(WaveHeader, UnusableHeadersAreRefusedWithoutCrashOrHang) {
  const std::string data = pcm_bytes(ramp(10));
  const std::string fmt = chunk("fmt ", fmt_body(1, 2, 44100, 16));
  // Cut to different lengths below. The first 12 bytes are "RIFF", size and "WAVE", so 11 cuts the
  // form name itself, 12 leaves no chunk, and 30 leaves the 8-byte chunk header and only 10 of the
  // 16 fmt bytes.
  const std::string full = riff(fmt + chunk("data", data));
  auto with_fmt = [&](int tag, int channels, int bits) {
    return riff(chunk("fmt ", fmt_body(tag, channels, 44100, bits)) + chunk("data", data));
  };
  const std::string no_fmt = "no complete \"fmt \" chunk before \"data\"";
  const std::string no_data = "no \"data\" chunk after \"fmt \"";
  const std::string no_wave = "no \"WAVE\" form at byte 8: not a WAVE file";
  // Serves two cases: a sub-format other than PCM, and a body cut to 38 bytes, whose GUID is
  // incomplete although its first bytes say PCM.
  const std::string not_pcm =
      "format tag 0xFFFE without the PCM sub-format: ostrel reads 16-bit PCM";
  // Sizes are chosen to mislead a careless walk. In the wrapping case the LIST body starts at
  // offset 44, and 44 + 0xFFFFFFF4 in 32 bits is 32, back inside "fmt ", where a reader could
  // loop. A RIFF size of 4 + 24 covers "WAVE" and the fmt chunk only, so the data chunk behind it
  // lies outside the form and does not count.
  const struct {
    const char* name;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"data before fmt", riff(chunk("data", data) + fmt), no_fmt},
      {"no data", riff(fmt), no_data},
      {"format tag 3", with_fmt(3, 2, 16),
       "16-bit float samples (format tag 3): ostrel reads 16-bit PCM"},
      {"32-bit float", with_fmt(3, 2, 32),
       "32-bit float samples (format tag 3): ostrel reads 16-bit PCM"},
      {"format tag 85", with_fmt(85, 2, 16), "format tag 85, not PCM: ostrel reads 16-bit PCM"},
      {"8 bits", with_fmt(1, 2, 8), "8-bit samples: ostrel reads 16-bit PCM"},
      {"24 bits", with_fmt(1, 2, 24), "24-bit samples: ostrel reads 16-bit PCM"},
      {"three channels", with_fmt(1, 3, 16), "3 channels: at most 2"},
      {"six channels", with_fmt(1, 6, 16), "6 channels: at most 2"},
      {"no channels", with_fmt(1, 0, 16), "0 channels: 1 or 2"},
      {"24 bits, six channels", with_fmt(1, 6, 24),
       "24-bit samples: ostrel reads 16-bit PCM; 6 channels: at most 2"},
      {"padded chunk whose next identifier is not printable",
       riff(fmt + chunk("junk", std::string("abc\0", 4), 3) + chunk("d\x01ta", "") +
            chunk("data", data)),
       no_data},
      {"extensible, not PCM",
       riff(chunk("fmt ", extensible_body(2, 44100, 16, 3)) + chunk("data", data)), not_pcm},
      {"extensible, 24 bits",
       riff(chunk("fmt ", extensible_body(2, 44100, 24)) + chunk("data", data)),
       "24-bit samples: ostrel reads 16-bit PCM"},
      {"extensible shorter than 40 bytes",
       riff(chunk("fmt ", extensible_body(2, 44100, 16).substr(0, 38)) + chunk("data", data)),
       not_pcm},
      {"truncated inside fmt", full.substr(0, 30), no_fmt},
      {"truncated after RIFF", full.substr(0, 12), no_fmt},
      {"chunk size past the end",
       riff(chunk("LIST", "abcd", 0x7FFFFFF0) + fmt + chunk("data", data)), no_fmt},
      {"chunk size wrapping 32 bits",
       riff(fmt + chunk("LIST", "", 0xFFFFFFF4) + chunk("data", data), 0xFFFFFFFF), no_data},
      {"RIFF size ends before data", riff(fmt + chunk("data", data), 4 + 24), no_data},
      // A file that claims to be WAVE is never read as samples.
      {"RIFF alone", "RIFF", no_wave},
      {"truncated inside WAVE", full.substr(0, 11), no_wave},
      {"RIFF of another form", std::string("RIFF\x10\0\0\0AVI LIST\x04\0\0\0abcd", 24), no_wave},
      {"RF64 without data", "RF64\xFF\xFF\xFF\xFFWAVE" + fmt, no_data},
      {"BW64 without fmt", "BW64\xFF\xFF\xFF\xFFWAVE" + chunk("data", data), no_fmt},
  };
  for (const auto& c : cases)
    for (bool piped : {false, true}) {
      auto o = open_bytes(c.bytes, OSTREL_MODE_STEREO, piped);
      EXPECT_EQ(o->status, 1) << c.name << (piped ? " piped" : "");
      // The whole of standard error is compared, so an extra line or a different reason fails as
      // well.
      EXPECT_EQ(o->err, "unsupported WAVE format...\n" + c.why + "\n") << c.name;
    }
}

// The line fits its buffer however small, and is empty where nothing is refused.
TEST(WaveHeader, RefusalLineIsCutAndTerminated) {
  ostrel_wave_info info{};
  info.status = OSTREL_WAVE_CHANNELS;
  info.format_tag = 1;
  info.channels = 6;
  info.bits_per_sample = 24;
  // Room for 7 characters and the terminator, so the line is cut after "24-bit ". The bit depth
  // comes first even though the status names the channels, because the line lists both problems.
  char why[8];
  ostrel_wave_refusal(&info, why, sizeof why);
  EXPECT_STREQ(why, "24-bit ");
  char whole[128];
  // A size of 1 leaves room for the terminator alone.
  ostrel_wave_refusal(&info, whole, 1);
  EXPECT_STREQ(whole, "");
  info.status = OSTREL_WAVE_PCM;
  ostrel_wave_refusal(&info, whole, sizeof whole);
  EXPECT_STREQ(whole, "");
  ostrel_wave_refusal(nullptr, whole, sizeof whole);
  EXPECT_STREQ(whole, "");
}

// RF64 and BW64: "ds64" right after "WAVE" carries the RIFF and data sizes that 0xFFFFFFFF
// stands for; a size that is not 0xFFFFFFFF stays as it is.
std::string wave64(const char* mark, const std::string& fmt, const std::string& data,
                   uint32_t riff_field, uint32_t data_field, uint64_t ds64_data_size) {
  std::string ds64;
  // The 36 is the ds64 chunk: 8 bytes of header and 28 of body, which are three 64-bit sizes and
  // the 32-bit table count.
  const uint64_t riff_size = 4 + 36 + fmt.size() + 8 + data.size();
  // Each 64-bit value is written as its low half and then its high half, which together are
  // little-endian. The third is the number of sample frames, at 4 bytes for each 16-bit stereo
  // pair.
  for (uint64_t v : {riff_size, ds64_data_size, uint64_t{data.size() / 4}})
    put_le(ds64, static_cast<uint32_t>(v), 4), put_le(ds64, static_cast<uint32_t>(v >> 32), 4);
  put_le(ds64, 0, 4);  // no table
  std::string s = mark;
  put_le(s, riff_field, 4);
  return s + "WAVE" + chunk("ds64", ds64) + fmt + chunk("data", data, data_field) + data;
}

TEST(WaveHeader, Rf64AndBw64ReadAsTheirRiffTwin) {
  // Runs from -1500 to 1499, so the sign of the samples is checked too.
  const std::vector<int16_t> values = ramp(3000, -1500);
  const std::string data = pcm_bytes(values);
  const std::string fmt = chunk("fmt ", fmt_body(1, 2, 22050, 16));
  const uint32_t size = static_cast<uint32_t>(data.size());
  const uint64_t count = values.size();
  // In the row with 32-bit sizes the ds64 data size is 0, so a reader that preferred it to the
  // real size field would find no samples. The 5 GiB row needs more than 32 bits for its byte
  // size, and a cut to 32 bits would leave 1 GiB.
  const struct {
    const char* name;
    std::string bytes;
    uint64_t sample_count;
  } cases[] = {
      {"RIFF", riff(fmt + chunk("data", data)), count},
      {"RF64", wave64("RF64", fmt, data, 0xFFFFFFFF, 0xFFFFFFFF, size), count},
      {"BW64", wave64("BW64", fmt, data, 0xFFFFFFFF, 0xFFFFFFFF, size), count},
      {"RF64 with 32-bit sizes", wave64("RF64", fmt, data, 0x7000, size, 0), count},
      // A data chunk past 4 GiB: the count from ds64, the samples up to the file's end.
      {"BW64 of 5 GiB", wave64("BW64", fmt, data, 0xFFFFFFFF, 0xFFFFFFFF, 5ull << 30),
       (5ull << 30) / 2},
  };
  for (const auto& c : cases)
    for (bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (piped ? " piped" : ""));
      auto o = open_bytes(c.bytes, format::MODE_STEREO, piped);
      ASSERT_EQ(o->status, 0) << o->err;
      EXPECT_EQ(o->settings.sample_rate, 22050);
      EXPECT_EQ(o->sample_count, c.sample_count);
      std::vector<int16_t> got;
      // Ends when next_values returns an empty block, that is, when read_sample_block gives 0.
      for (std::vector<int16_t> block; !(block = next_values(*o, 1000)).empty();)
        got.insert(got.end(), block.begin(), block.end());
      got.resize(values.size());  // the last block is zero-filled
      EXPECT_EQ(got, values);
    }
}

template <std::size_t N>
std::string bytes_of(const char (&literal)[N]) {
  // Taking the literal as an array keeps its length, so NUL bytes inside it survive; N - 1 drops
  // only the terminator.
  return std::string(literal, N - 1);
}

// An input that is not WAVE but begins as compressed audio is refused, not encoded as noise.
TEST(WaveHeader, CompressedInputsAreRefused) {
  // Layer II and Layer III frames at 44.1 kHz, 128 kbps: 417 bytes each.
  const std::string layer2 = std::string("\xFF\xFD\x80\0", 4) + std::string(413, '\x55');
  // 144 * 128000 / 44100 is 417.96, cut to 417 without padding: 4 header bytes and 413 of filler.
  // A second frame appended to it therefore starts exactly where the first one's length says.
  const std::string layer3 = std::string("\xFF\xFB\x90\0", 4) + std::string(413, '\x55');
  // The rows with nullptr mark where recognition has to stop, since raw samples can look like a
  // frame header by chance. One frame with a single byte after it is refused, but with four bytes
  // that are no header it is read as samples.
  const struct {
    const char* name;
    std::string bytes;
    const char* kind;  // nullptr: headerless PCM
  } cases[] = {
      {"ID3", bytes_of("ID3\x04\0\0\0\0\0\0") + layer3, "an ID3-tagged file"},
      {"FLAC", bytes_of("fLaC\0\0\0\x22"), "a FLAC file"},
      {"Ogg", bytes_of("OggS\0\x02"), "an Ogg file"},
      {"AIFF", bytes_of("FORM\0\0\0 AIFFCOMM"), "an AIFF file"},
      {"AIFC", bytes_of("FORM\0\0\0 AIFCFVER"), "an AIFF file"},
      {"CAF", bytes_of("caff\0\x01\0\0"), "a CAF file"},
      {"MP4", bytes_of("\0\0\0 ftypM4A "), "an MP4 file"},
      {"Layer II frames", layer2 + layer2 + layer2, "an MPEG audio stream"},
      {"Layer III frames", layer3 + layer3, "an MPEG audio stream"},
      {"one frame filling the file", layer2 + bytes_of("\0"), "an MPEG audio stream"},
      {"frames of two layers", layer2 + layer3, nullptr},
      {"one frame followed by samples", layer2 + bytes_of("\0\0\0\0"), nullptr},
      {"a header with bitrate index 15", std::string("\xFF\xFD\xF0\0", 4) + layer2, nullptr},
      {"FORM of another kind", bytes_of("FORM\0\0\0 WAVE"), nullptr},
  };
  for (const auto& c : cases)
    for (bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (piped ? " piped" : ""));
      auto o = open_bytes(c.bytes, format::MODE_STEREO, piped);
      if (!c.kind) {
        ASSERT_EQ(o->status, 0);
        EXPECT_EQ(o->sample_count, UNLIMITED_SAMPLES);
        // An odd last byte makes no value: one frame and four bytes are 421 bytes, so 210 values.
        // Getting them all shows that the bytes examined for recognition are delivered again, even
        // from a pipe, which cannot seek back.
        std::vector<int16_t> v(c.bytes.size() / 2);
        EXPECT_EQ(
            read_sample_block(*o->input, v.data(), static_cast<int>(v.size()), o->sample_count),
            static_cast<int>(v.size()));  // every byte from offset 0
        continue;
      }
      EXPECT_EQ(o->status, 1);
      // The name is taken from the input because open_bytes sets none itself when it uses a pipe.
      EXPECT_EQ(o->out,
                "'" + o->input->name + "' is not PCM audio (it looks like " + c.kind + ")...\n");
    }
}

TEST(WaveHeader, UnsupportedFileRateIsFatalOnStandardOutput) {
  auto o = open_bytes(
      riff(chunk("fmt ", fmt_body(1, 2, 11025, 16)) + chunk("data", pcm_bytes(ramp(4)))));
  EXPECT_EQ(o->status, 1);
  EXPECT_EQ(o->out,
            "sampling frequency 11025Hz is not supported...\n"
            "ostrel encodes 16000, 22050, 24000, 32000, 44100 or 48000 Hz (each within 200 Hz)\n");
}

TEST(WaveHeader, AnythingElseIsHeaderlessFromOffsetZero) {
  // Near misses of the known marks, a frame header without its frame, plain samples and an empty
  // input. None may be refused or lose its first bytes.
  for (const std::string& bytes :
       {std::string("RIF"), std::string("RIFX\x10\0\0\0WAVEfmt ", 16),
        std::string("FORM\x10\0\0\0WAVE", 12), std::string("\xFF\xFD\x80\0", 4),
        pcm_bytes(ramp(40)), std::string()})
    for (bool piped : {false, true}) {
      auto o = open_bytes(bytes, OSTREL_MODE_JOINT_STEREO, piped);
      ASSERT_EQ(o->status, 0);
      EXPECT_EQ(o->sample_count, UNLIMITED_SAMPLES);
      EXPECT_EQ(o->settings.mode, OSTREL_MODE_JOINT_STEREO);
      EXPECT_EQ(o->settings.sample_rate, 48000);
      // Three values more than the input holds, so the result has to be the number really read and
      // not the number asked for: "RIF" asks for 4 and gets 1.
      std::vector<int16_t> v(bytes.size() / 2 + 3, 7);
      const int got =
          read_sample_block(*o->input, v.data(), static_cast<int>(v.size()), o->sample_count);
      EXPECT_EQ(got, static_cast<int>(bytes.size() / 2));
      // With fewer than two bytes there is no first value to compare. Otherwise the low byte comes
      // first: "RI" reads as 0x4952.
      if (bytes.size() >= 2) {
        EXPECT_EQ(static_cast<uint16_t>(v[0]),
                  static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
      }
    }
}

TEST(SampleBlocks, ReadingStopsAtDataSizeAndShortBlocksAreZeroFilled) {
  // 2305 values then a trailing chunk: two Layer II stereo frames, the second 1 value + zeros.
  auto o = open_bytes(riff(chunk("fmt ", fmt_body(1, 2, 44100, 16)) +
                           chunk("data", pcm_bytes(ramp(2305))) + chunk("LIST", "zzzz")));
  ASSERT_EQ(o->status, 0);
  EXPECT_EQ(next_values(*o, 2304), ramp(2304));
  std::vector<int16_t> last(2304, 0);
  // Had the reader gone past the declared data size, the bytes of the LIST chunk would stand here
  // in place of zeros.
  last[0] = 2305;
  EXPECT_EQ(next_values(*o, 2304), last);
  EXPECT_TRUE(next_values(*o, 2304).empty());
}

TEST(SampleBlocks, ExactDataSizeGivesOneFrameAndDataLongerThanFileEndsAtEof) {
  auto exact = open_bytes(
      riff(chunk("fmt ", fmt_body(1, 2, 44100, 16)) + chunk("data", pcm_bytes(ramp(2304)))));
  EXPECT_EQ(next_values(*exact, 2304), ramp(2304));
  // An input that ends on a block boundary must not yield one more block of zeros, which would be
  // encoded as an extra frame.
  EXPECT_TRUE(next_values(*exact, 2304).empty());

  auto longer = open_bytes(riff(
      chunk("fmt ", fmt_body(1, 1, 44100, 16)) + chunk("data", pcm_bytes(ramp(1153)), 0x7FFFFFFE),
      0xFFFFFFFF));
  ASSERT_EQ(longer->status, 0);
  // The count follows the declared size, 0x7FFFFFFE / 2, although only 1153 values exist. The
  // reader must therefore also stop at end of file: one full block, one with a single value, then
  // nothing.
  EXPECT_EQ(longer->sample_count, 0x3FFFFFFFu);
  EXPECT_EQ(next_values(*longer, 1152), ramp(1152));
  std::vector<int16_t> last(1152, 0);
  last[0] = 1153;
  EXPECT_EQ(next_values(*longer, 1152), last);
  EXPECT_TRUE(next_values(*longer, 1152).empty());
}

// A file whose reads fail after its first `good` bytes, as a failing disk's would.
struct FailingFile {
  // `at` is the read position and stays at or below `good`, which must not exceed the size of
  // `bytes`.
  std::string bytes;
  std::size_t good = 0, at = 0;
};
ssize_t failing_read(void* cookie, char* buf, size_t n) {
  auto& f = *static_cast<FailingFile*>(cookie);
  // Returning -1 makes stdio set the stream's error flag; a 0 would mean an ordinary end of file,
  // which is the very difference the test below depends on.
  if (f.at >= f.good) {
    errno = EIO;
    return -1;
  }
  n = std::min(n, f.good - f.at);
  std::memcpy(buf, f.bytes.data() + f.at, n);
  f.at += n;
  return static_cast<ssize_t>(n);
}

TEST(SampleBlocks, FailedReadAfterTheHeaderIsFatal) {
  // The header is 44 bytes and a block of 2304 values is 4608, so reads fail 100 bytes into the
  // second block. The stream holds the address of this object, which must outlive the reads.
  FailingFile failing{
      riff(chunk("fmt ", fmt_body(1, 2, 44100, 16)) + chunk("data", pcm_bytes(ramp(3 * 2304)))),
      44 + 2 * 2304 + 100};
  Opened o;
  o.input->file = fopencookie(&failing, "rb", {failing_read, nullptr, nullptr, nullptr});
  o.input->name = "disk.wav";
  ostrel_settings_init(&o.settings);
  read_wave_header(*o.input, o.settings, o.sample_count);
  EXPECT_EQ(next_values(o, 2304), ramp(2304));
  testing::internal::CaptureStdout();
  // A short block caused by an error must not be zero-filled and passed on like the last block of
  // a file.
  EXPECT_THROW(next_values(o, 2304), programs::ProcessExit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not read 'disk.wav'...\n");
}

namespace {

// One frame's values read from the input and placed, as the library places them.
int read_frame(Opened& o, PcmFrame& pcm, int channels, int layer) {
  // Always asks for a full frame; a shorter input gives a smaller `got`, with zeros behind it in
  // scratch. At the end of input nothing is placed and the rows keep their old content.
  const int got =
      read_sample_block(*o.input, o.input->scratch, frame_values(layer, channels), o.sample_count);
  if (got != 0) place_pcm_frame(pcm, o.input->scratch, channels, layer);
  return got;
}

}  // namespace

TEST(PcmFrame, Layer1CarriesTheLast64SamplesOfEachRow) {
  for (int channels : {1, 2}) {
    auto o = open_bytes(pcm_bytes(ramp(384 * channels * 2)));
    auto holder = std::make_unique<Frame>();
    PcmFrame* pcm = &holder->pcm;
    // -5 does not occur in the ramp, so positions that were not written can be told from samples.
    for (auto& row : *pcm)
      for (int16_t& v : row) v = -5;
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_EQ(read_frame(*o, *pcm, channels, 1), 384 * channels);
      for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < 448; ++j) {
          int expected = 0;
          if (ch < channels) {
            // A row is 64 carried samples and 384 new ones. In frame 1, position 0 is sample 1 *
            // 384 - 64 = 320, which for channel 1 of a stereo input is 1 + 640 + 1 = 642. In frame
            // 0 the carried part is still the -5 of the initial fill, while the unused row of a
            // mono input is zero throughout.
            const int n = frame * 384 + j - 64;  // input sample number of this position
            expected = n < 0 ? (frame == 0 ? -5 : 0) : 1 + n * channels + ch;
          }
          ASSERT_EQ((*pcm)[ch][j], expected) << channels << " " << frame << " " << ch << " " << j;
        }
    }
    EXPECT_EQ(read_frame(*o, *pcm, channels, 1), 0);
  }
}

TEST(PcmFrame, Layer2DealsOutChannelsAndZeroesRowOneForMono) {
  auto o = open_bytes(pcm_bytes(ramp(2304)));
  auto holder = std::make_unique<Frame>();
  PcmFrame* pcm = &holder->pcm;
  ASSERT_EQ(read_frame(*o, *pcm, 2, 2), 2304);
  EXPECT_EQ((*pcm)[0][0], 1);
  EXPECT_EQ((*pcm)[1][0], 2);
  // The last of 1152 pairs: 1 + 1151 * 2 + 1 = 2304.
  EXPECT_EQ((*pcm)[1][1151], 2304);
  // The same frame is used again on purpose: row one still holds the stereo samples, so the zeros
  // expected at the end have to be written by the mono placement.
  auto mono = open_bytes(pcm_bytes(ramp(1000)));
  ASSERT_EQ(read_frame(*mono, *pcm, 1, 2), 1000);
  EXPECT_EQ((*pcm)[0][999], 1000);
  EXPECT_EQ((*pcm)[0][1000], 0);
  for (int j = 0; j < 1152; ++j) ASSERT_EQ((*pcm)[1][j], 0) << j;
}
