// eti_wrap against what can be checked without a receiver: the ETI framing, its counters and
// CRCs, the FIGs of the one-service ensemble, and the sub-channel bytes given back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#ifdef ETI_WRAP_PATH
namespace {

constexpr std::size_t FRAME = 6144;

// The cast to uint8_t stops sign extension where char is signed: a stored 0xFF must read as 255,
// not 0xFFFFFFFF. The index is not range-checked.
unsigned byte_at(const std::string& s, std::size_t at) { return static_cast<uint8_t>(s[at]); }
unsigned word_at(const std::string& s, std::size_t at) {
  return byte_at(s, at) << 8 | byte_at(s, at + 1);
}

// x^16 + x^12 + x^5 + 1, preset all ones, complement sent: true when the 2 bytes after `size`
// bytes from `at` hold it.
bool crc_holds(const std::string& s, std::size_t at, std::size_t size) {
  unsigned reg = 0xFFFF;
  for (std::size_t i = at; i < at + size; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      // Bits enter highest first. The top register bit XOR the message bit decides whether the
      // polynomial is applied after the shift.
      const bool feedback = ((reg >> 15) ^ (byte_at(s, i) >> bit)) & 1;
      // The register is wider than 16 bits, so the bit shifted out has to be masked off or the
      // final comparison would fail.
      reg = (reg << 1) & 0xFFFF;
      if (feedback) reg ^= 0x1021;
    }
  return (reg ^ 0xFFFF) == word_at(s, at + size);
}

// Encodes a sine and leaves the result at dir/in.dab, which the tests later hand to eti_wrap by
// that path; the returned bytes are for comparison. A failed encode is only recorded here, since
// ASSERT macros cannot be used in a function returning a value.
std::string dab_stream(const std::string& dir, int rate, int channels, int kbps, double seconds) {
  const std::string wav = dir + "/in.wav", dab = dir + "/in.dab";
  write_file(wav,
             make_wave(channels, rate,
                       sine(channels, rate, 550.0, 0.4, static_cast<std::size_t>(rate * seconds))));
  std::vector<std::string> args = {wav, dab, "-S" + std::to_string(rate),
                                   "-B" + std::to_string(kbps), "--dab"};
  if (channels == 1) args.push_back("-Mm");
  const RunResult r = run_program(OSTREL_PATH, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(dab);
}

// What the wrapped file should say about itself. The labels are unpadded, level is 1 to 4, and
// kbps is a multiple of 8 so that the divisions by 8 in check_eti are exact.
struct Expected {
  int kbps;
  int level;
  unsigned eid, sid;
  std::string ensemble_label, service_label;
};

// The label FIG (type 1, extension `ext`) at `at`: its id, 16 space-padded characters, flags.
void expect_label(const std::string& eti, std::size_t at, unsigned ext, unsigned id,
                  const std::string& label) {
  EXPECT_EQ(byte_at(eti, at), 0x35u);  // type 1, 21 bytes
  EXPECT_EQ(byte_at(eti, at + 1), ext);
  EXPECT_EQ(word_at(eti, at + 2), id);
  std::string padded = label;
  padded.resize(16, ' ');
  EXPECT_EQ(eti.substr(at + 4, 16), padded);
  // One flag bit per marked character, from the top: "Radio" gives 5 bits, 0xF800, and a label of
  // 8 or more gives 0xFF00.
  const std::size_t shown = std::min<std::size_t>(8, label.size());
  EXPECT_EQ(word_at(eti, at + 20), (0xFFFFu << (16 - shown)) & 0xFFFF);
}

// Checks every frame of `eti` and returns the sub-channel bytes of all the frames.
std::string check_eti(const std::string& eti, const Expected& e) {
  EXPECT_EQ(eti.size() % FRAME, 0u);
  const unsigned stl = static_cast<unsigned>(3 * e.kbps / 8);
  // In 32-bit words: STC, EOH, 96 bytes of FIC and the sub-channel. At 128 kbit/s stl is 48, so fl
  // is 122.
  const unsigned fl = 1 + 1 + 24 + 2 * stl;
  std::string payload;
  for (std::size_t i = 0; i < eti.size() / FRAME; ++i) {
    SCOPED_TRACE("ETI frame " + std::to_string(i));
    const std::size_t f = i * FRAME;
    EXPECT_EQ(byte_at(eti, f), 0xFFu);
    EXPECT_EQ(byte_at(eti, f + 1) << 16 | word_at(eti, f + 2), i % 2 ? 0xF8C549u : 0x073AB6u);
    EXPECT_EQ(byte_at(eti, f + 4), i % 250);
    EXPECT_EQ(byte_at(eti, f + 5), 0x81u);  // FICF 1, NST 1
    const unsigned fc = word_at(eti, f + 6);
    EXPECT_EQ(fc >> 13, i % 8);
    EXPECT_EQ(fc >> 11 & 3, 1u);  // mode I
    EXPECT_EQ(fc & 0x7FF, fl);
    EXPECT_EQ(word_at(eti, f + 8), 0u);  // SCID 0, SAD 0
    // For level 3 at 128 kbit/s this is 0x22 << 10 | 48 = 0x8830.
    EXPECT_EQ(word_at(eti, f + 10), (0x20u | (e.level - 1)) << 10 | stl);
    EXPECT_TRUE(crc_holds(eti, f + 4, 10));  // FC, STC, MNSC
    const std::size_t mst = f + 16;
    for (int fib = 0; fib < 3; ++fib) EXPECT_TRUE(crc_holds(eti, mst + 32 * fib, 30)) << fib;
    // FIB 0: FIG 0/0 with this frame's CIF count, 0/1, 0/2, the end marker and zeros.
    const unsigned cif = static_cast<unsigned>(i % 5000);
    // Built from a list of chars because the FIG contains zero bytes, at which a string made from
    // a literal would end. In frame 260 the count is sent as 1 and 10, while FCT has wrapped to
    // 10.
    const std::string fig_0_0 = {
        0x05, 0x00, char(e.eid >> 8), char(e.eid), char(cif / 250), char(cif % 250)};
    EXPECT_EQ(eti.substr(mst, 6), fig_0_0);
    EXPECT_EQ(word_at(eti, mst + 6), 0x0501u);
    EXPECT_EQ(word_at(eti, mst + 8), 0u);  // sub-channel 0 at address 0
    // Capacity units grow with the protection: 128 kbit/s at level 3 takes 16 * 6 = 96, and 56
    // kbit/s at level 1 takes 7 * 12 = 84.
    const unsigned size_cu = static_cast<unsigned>(e.kbps / 8 *
                                                   (e.level == 1   ? 12
                                                    : e.level == 2 ? 8
                                                    : e.level == 3 ? 6
                                                                   : 4));
    EXPECT_EQ(word_at(eti, mst + 10), 0x8000u | (e.level - 1) << 10 | size_cu);
    const std::string fig_0_2 = {0x06, 0x02, char(e.sid >> 8), char(e.sid), 0x01,
                                 0x00, 0x02, char(0xFF)};
    // The three FIGs fill 6 + 6 + 7 = 19 bytes, so the end marker is byte 19 and ten zeros
    // complete the 30 data bytes.
    EXPECT_EQ(eti.substr(mst + 12, 8), fig_0_2);
    EXPECT_EQ(eti.substr(mst + 20, 10), std::string(10, '\0'));
    expect_label(eti, mst + 32, 0, e.eid, e.ensemble_label);
    expect_label(eti, mst + 64, 1, e.sid, e.service_label);
    // FL also counts the STC and EOH words, which lie before the MST, hence the 2 taken off. At
    // 128 kbit/s the MST is 4 * 120 = 480 bytes: 96 of FIC and 384 of audio.
    const std::size_t eof = mst + 4 * (fl - 2);
    payload += eti.substr(mst + 96, eof - mst - 96);
    EXPECT_TRUE(crc_holds(eti, mst, eof - mst));
    EXPECT_EQ(word_at(eti, eof + 2), 0xFFFFu);                  // RFU
    EXPECT_EQ(eti.substr(eof + 4, 4), std::string(4, '\xFF'));  // no time stamp
    // The first byte that is not padding must be the next frame's 0xFF, or nothing at all after
    // the last frame. This checks the filling and the frame length together.
    EXPECT_EQ(eti.find_first_not_of('\x55', eof + 8),
              f + FRAME < eti.size() ? f + FRAME : std::string::npos);
    // One bad frame would usually repeat its failures in all the others. HasFailure covers the
    // whole test, so an earlier failure also ends this loop after one frame and leaves the payload
    // incomplete.
    if (testing::Test::HasFailure()) break;
  }
  return payload;
}

TEST(EtiWrap, FramesCarryTheStreamWholeWithCountersAndCrcs) {
  struct Case {
    int rate, channels, kbps;
    double seconds;
    std::vector<std::string> options;
    Expected expected;
  };
  // Rows without label or identifier options expect eti_wrap's defaults. The second row gives one
  // identifier in hexadecimal and one in decimal, and a label of exactly the 16 characters
  // allowed.
  const Case cases[] = {
      // Past 250 frames: FCT wraps while the CIF count goes on.
      {48000, 2, 128, 6.3, {}, {128, 3, 0x4FFF, 0x4001, "Ostrel", "Ostrel DAB"}},
      {48000,
       1,
       56,
       0.5,
       {"--protection", "1", "--eid", "0xE123", "--sid", "53249", "--ensemble-label",
        "Test Ensemble 16", "--service-label", "Radio"},
       {56, 1, 0xE123, 53249, "Test Ensemble 16", "Radio"}},
      // 48 ms frames in two 24 ms halves.
      {24000, 1, 64, 1.0, {"--protection", "4"}, {64, 4, 0x4FFF, 0x4001, "Ostrel", "Ostrel DAB"}},
      {24000, 2, 160, 0.5, {}, {160, 3, 0x4FFF, 0x4001, "Ostrel", "Ostrel DAB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.kbps) + " kbit/s");
    const std::string dir = temp_dir();
    const std::string dab = dab_stream(dir, c.rate, c.channels, c.kbps, c.seconds);
    ASSERT_FALSE(dab.empty());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {dir + "/in.dab", dir + "/out.eti"});
    const RunResult r = run_program(ETI_WRAP_PATH, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string eti = read_file(dir + "/out.eti");
    // 3 * kbps is the bytes in 24 ms. At 24 kHz and 64 kbit/s an audio frame has 384 bytes and so
    // yields two ETI frames of 192.
    EXPECT_EQ(eti.size() / FRAME, dab.size() / (3 * c.kbps));
    // Compared inside EXPECT_TRUE so that a mismatch does not print both binary strings.
    EXPECT_TRUE(check_eti(eti, c.expected) == dab);
  }
}

// Each bad stream is a valid one with a single property changed, so the message shows which check
// refused it.
TEST(EtiWrap, RefusesWhatIsNotAConstantBitrateDabStream) {
  const std::string dir = temp_dir();
  const std::string dab = dab_stream(dir, 48000, 2, 128, 0.2);
  ASSERT_GE(dab.size(), 3 * 384u);
  std::string other_rate = dab;
  // Byte 2 of the second frame, as frames are 384 bytes at 128 kbit/s. The flip turns bitrate
  // index 8 into 9 (160 kbit/s) while the first header stays valid.
  other_rate[384 + 2] = static_cast<char>(other_rate[384 + 2] ^ 0x10);
  std::string no_crc = dab;
  // A set protection bit means that no CRC follows the header.
  no_crc[1] = static_cast<char>(no_crc[1] | 1);
  std::string layer1 = dab;
  // The layer bits go from 10 (Layer II) to 11 (Layer I).
  layer1[1] = static_cast<char>(layer1[1] | 0x06);
  std::string at_44100 = dab;
  // Clearing the rate bits turns 01 (48 kHz) into 00 (44.1 kHz). The file length is unchanged, and
  // the header checks come before the frame size is worked out.
  at_44100[2] = static_cast<char>(at_44100[2] & ~0x0C);
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty", "", "no frame header"},
      {"text", "not audio at all", "no frame sync"},
      {"cut short", dab.substr(0, dab.size() - 1), "does not end on a frame boundary"},
      {"a closing byte", dab + '\0', "does not end on a frame boundary"},
      {"bitrate change", other_rate, "frame 1 differs"},
      {"no CRC", no_crc, "no CRC"},
      {"Layer I", layer1, "not Layer II"},
      {"44.1 kHz", at_44100, "not 48 or 24 kHz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir + "/bad.dab", c.bytes);
    const RunResult r = run_program(ETI_WRAP_PATH, {dir + "/bad.dab", dir + "/bad.eti"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("eti_wrap: the input is not a DAB stream (ostrel --dab): "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The input must be checked before the output is opened, so a refusal leaves no file behind.
    EXPECT_FALSE(file_exists(dir + "/bad.eti"));
  }
  // The input here is the valid in.dab, so only the options can cause the refusal. The values sit
  // just outside the limits: level 0 passes the number parser and fails the later range test, and
  // "-1" needs its own check because strtoul accepts a minus sign and wraps the value.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--protection", "5"},
                                             {"--protection", "0"},
                                             {"--service-label", "seventeen chars!!"},
                                             {"--sid", "0x10000"},
                                             {"--eid", "-1"},
                                             {"--bogus", "1"}}) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {dir + "/in.dab", dir + "/opt.eti"});
    const RunResult r = run_program(ETI_WRAP_PATH, all);
    EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("eti_wrap: ", 0), 0u) << r.err;
    EXPECT_FALSE(file_exists(dir + "/opt.eti"));
  }
}

}  // namespace
#endif
