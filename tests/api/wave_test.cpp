// <ostrel/wave.h>: what the walk tells of a refused WAVE file, how it asks for bytes, and the
// header it writes. The program's tests cover the walk's chunk rules through ostrel itself.
#include "ostrel/wave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Low byte first, as RIFF stores its numbers: 40 in 4 bytes is 28 00 00 00 in hex. At most 4
// bytes, since shifting a 32-bit value by 32 or more is undefined.
void put(std::string& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i));
}

// A RIFF file: "fmt " of the given fields (16 bytes), then "data" of `data` bytes (none with
// has_data false).
std::string wave(int tag, int channels, uint32_t rate, int bits, bool has_data = true) {
  std::string b = "RIFF";
  // What follows the size field: 4 for "WAVE", 8 + 16 for the fmt chunk, 8 for the data chunk's
  // header, and 4 of data. It stays 40 with has_data false, though the file then ends after fmt.
  put(b, 36 + 4, 4);
  b += "WAVEfmt ";
  put(b, 16, 4);
  put(b, static_cast<uint32_t>(tag), 2);
  put(b, static_cast<uint32_t>(channels), 2);
  put(b, rate, 4);
  // Bytes per second, then bytes per sample frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
  put(b, rate * static_cast<uint32_t>(channels * bits / 8), 4);
  put(b, static_cast<uint32_t>(channels * bits / 8), 2);
  put(b, static_cast<uint32_t>(bits), 2);
  if (has_data) {
    b += "data";
    put(b, 4, 4);
    b += std::string(4, '\0');
  }
  return b;
}

// The context handed through ostrel_wave_read to memory_bytes; it must outlive the walk.
struct Memory {
  std::string bytes;
  std::vector<uint64_t> offsets;  // of every request
};

const unsigned char* memory_bytes(void* context, uint64_t offset, size_t length) {
  auto& m = *static_cast<Memory*>(context);
  // Recorded before the range check, so requests past the end are part of the order checked too.
  m.offsets.push_back(offset);
  // The offset is compared first, so the subtraction cannot wrap; offset + length could. Null
  // tells the walk that the bytes are not there.
  if (offset > m.bytes.size() || m.bytes.size() - offset < length) return nullptr;
  return reinterpret_cast<const unsigned char*>(m.bytes.data() + offset);
}

// The info is filled with 0x55 first, so a 0 expected for a value not found must have been written
// by the walk. The call itself returns OSTREL_OK for a refused file as well: the reason is in
// info.status.
ostrel_wave_info walk(Memory& m) {
  ostrel_wave_info info;
  std::memset(&info, 0x55, sizeof info);
  EXPECT_EQ(ostrel_wave_read(memory_bytes, &m, &info), OSTREL_OK);
  return info;
}

}  // namespace

TEST(Wave, StatusAndTheValuesFound) {
  // Literals with zero bytes inside are given their length, as a std::string made from the bare
  // literal would end at the first zero, after "RIFF\x04". The extensible tag is refused because
  // its real format sits in an extension that a 16-byte fmt chunk does not have.
  const struct {
    const char* name;
    std::string bytes;
    int status, tag, channels, bits;
  } cases[] = {
      {"16-bit stereo", wave(1, 2, 44100, 16), OSTREL_WAVE_PCM, 1, 2, 16},
      {"24-bit", wave(1, 2, 48000, 24), OSTREL_WAVE_SAMPLE_BITS, 1, 2, 24},
      {"6 channels", wave(1, 6, 48000, 16), OSTREL_WAVE_CHANNELS, 1, 6, 16},
      {"float", wave(3, 2, 48000, 16), OSTREL_WAVE_NOT_PCM, 3, 2, 16},
      {"short extensible", wave(0xFFFE, 2, 48000, 16), OSTREL_WAVE_NOT_PCM, 0xFFFE, 2, 16},
      {"no data", wave(1, 1, 32000, 16, false), OSTREL_WAVE_NO_DATA, 1, 1, 16},
      {"no fmt", std::string("RIFF\x04\0\0\0WAVE", 12), OSTREL_WAVE_NO_FORMAT, 0, 0, 0},
      {"no WAVE", std::string("RIFF\x04\0\0\0AVI LIST", 16), OSTREL_WAVE_NO_WAVE_ID, 0, 0, 0},
      {"short RIFF", "RIFF", OSTREL_WAVE_NO_WAVE_ID, 0, 0, 0},
      {"raw", std::string(64, '\x01'), OSTREL_WAVE_NOT_WAVE, 0, 0, 0},
      {"empty", "", OSTREL_WAVE_NOT_WAVE, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Memory m{c.bytes, {}};
    const ostrel_wave_info info = walk(m);
    EXPECT_EQ(info.status, c.status) << c.name;
    EXPECT_EQ(info.format_tag, c.tag) << c.name;
    EXPECT_EQ(info.channels, c.channels) << c.name;
    EXPECT_EQ(info.bits_per_sample, c.bits) << c.name;
    // Offsets never go back, so that a pipe can be walked as it comes.
    for (size_t i = 1; i < m.offsets.size(); ++i)
      EXPECT_GE(m.offsets[i], m.offsets[i - 1]) << c.name;
  }
  Memory m{wave(1, 1, 22050, 16), {}};
  const ostrel_wave_info info = walk(m);
  EXPECT_EQ(info.sample_rate, 22050u);
  // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header come before the samples.
  EXPECT_EQ(info.data_offset, 44u);
  EXPECT_EQ(info.data_size, 4u);
}

TEST(Wave, RefusesNullsAndAStructTooSmall) {
  Memory m{wave(1, 2, 44100, 16), {}};
  ostrel_wave_info info;
  EXPECT_EQ(ostrel_wave_read(nullptr, &m, &info), OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_wave_read(memory_bytes, &m, nullptr), OSTREL_ERROR_INVALID_ARGUMENT);
  // One byte less than today's info is already too small.
  EXPECT_EQ(ostrel_wave_read_sized(memory_bytes, &m, &info, sizeof info - 1),
            OSTREL_ERROR_INVALID_ARGUMENT);
}

TEST(Wave, HeaderSizesHeldAtTheLargest) {
  // The RIFF size is the data size plus 36, and each is held at 0xFFFFFFFF by itself: at
  // 0xFFFFFFFF - 35 the sum no longer fits while the data size still does.
  const struct {
    uint64_t data;
    uint32_t riff_size, data_size;
  } cases[] = {{0, 36, 0},
               {1000, 1036, 1000},
               {0xFFFFFFFF - 36, 0xFFFFFFFF, 0xFFFFFFFF - 36},
               {0xFFFFFFFF - 35, 0xFFFFFFFF, 0xFFFFFFFF - 35},
               {UINT64_MAX, 0xFFFFFFFF, 0xFFFFFFFF}};
  for (const auto& c : cases) {
    unsigned char h[OSTREL_WAVE_HEADER_BYTES];
    ostrel_wave_header(h, 1, 24000, c.data);
    uint32_t riff, data, byte_rate;
    // RIFF size at 4, byte rate at 28, data size at 40. Copying them straight into integers takes
    // a little-endian host.
    std::memcpy(&riff, h + 4, 4);
    std::memcpy(&data, h + 40, 4);
    std::memcpy(&byte_rate, h + 28, 4);
    EXPECT_EQ(riff, c.riff_size) << c.data;
    EXPECT_EQ(data, c.data_size) << c.data;
    // One channel of 2-byte samples at 24000 Hz.
    EXPECT_EQ(byte_rate, 48000u);
    EXPECT_EQ(h[22], 1);
  }
  ostrel_wave_header(nullptr, 2, 44100, 0);  // ignored
}

TEST(Wave, NonPcmKinds) {
  // The lengths are passed because these literals contain zero bytes.
  EXPECT_STREQ(ostrel_non_pcm_kind("fLaC\0\0\0\0", 8, 1), "a FLAC file");
  EXPECT_STREQ(ostrel_non_pcm_kind("FORM\0\0\0\0AIFC", 12, 1), "an AIFF file");
  // "AIFC" at byte 8 counts only behind "FORM".
  EXPECT_EQ(ostrel_non_pcm_kind("XXXX\0\0\0\0AIFC", 12, 1), nullptr);
  EXPECT_EQ(ostrel_non_pcm_kind("ID", 2, 1), nullptr);
  EXPECT_EQ(ostrel_non_pcm_kind(nullptr, 0, 1), nullptr);
}
