// ostrel --dab and palvo --dab: whole DAB frames with labels from a file, read back as console
// lines, the same with worker threads; refusals that say what DAB does not allow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#if defined(OSTREL_PATH) && defined(PALVO_PATH)

namespace {

constexpr int FRAMES = 400;  // three chunks of worker threads, and six labels at 48 kHz

// Lines of 1, 16, 17 and 128 bytes (UTF-8 among them), and one of 130 that is cut to 128 on a
// character boundary (its last character takes 3 bytes, from byte 127 on: 126 are left).
const std::string LINE_1 = "A";
const std::string LINE_16 = "Sixteen bytes \xC3\xA9";
const std::string LINE_17 = "Seventeen bytes!!";
const std::string LINE_128 = std::string(126, 'x') + "\xC3\xA9";
const std::string LINE_130 = std::string(126, 'y') + "\xE2\x82\xAC" + "z";

std::string label_file() {
  return LINE_1 + "\n" + LINE_16 + "\r\n\n" + LINE_17 + "\n" + LINE_128 + "\n" + LINE_130;
}

struct Ran {
  RunResult result;
  std::string bytes;
};

Ran run(const char* program, const std::string& dir, std::vector<std::string> args,
        const std::string& output) {
  Ran r{run_program(program, args, dir), ""};
  if (file_exists(dir + "/" + output)) r.bytes = read_file(dir + "/" + output);
  return r;
}

struct Case {
  int rate, channels;
  std::vector<std::string> options;
  int frame_bytes;
};

}  // namespace

TEST(DabPrograms, LabelsRoundTripWithAndWithoutThreads) {
  const std::string dir = temp_dir();
  write_file(dir + "/labels.txt", label_file());
  const std::vector<Case> cases = {
      {48000, 2, {"-B128", "--pad", "4"}, 384},
      {48000, 2, {"-Mj", "-B192"}, 576},  // the default X-PAD for labels
      {48000, 1, {"-Mm", "-B64", "--pad=16"}, 192},
      {48000, 1, {"-Mm", "-B32", "--pad", "6"}, 96},  // 2 ScF-CRC bytes
      {24000, 1, {"-Mm", "-B64", "--pad", "24"}, 384},
      {24000, 2, {"-B112", "--pad=196"}, 672},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + std::to_string(c.rate));
    write_file(dir + "/in.wav",
               make_wave(c.channels, c.rate, sine(c.channels, c.rate, 697, 0.4, 1152 * FRAMES)));
    std::vector<std::string> args = {"in.wav",     "out.mp2",    "--dab", "--dls",
                                     "labels.txt", "--dls-time", "1.5"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::vector<std::string> one = args, four = args;
    one.push_back("-T1");
    four.push_back("-T4");
    const Ran alone = run(OSTREL_PATH, dir, one, "out.mp2");
    ASSERT_EQ(alone.result.status, 0) << alone.result.out;
    // Whole frames, and no byte after the last.
    ASSERT_EQ(alone.bytes.size(), static_cast<std::size_t>(FRAMES * c.frame_bytes));
    const Ran threaded = run(OSTREL_PATH, dir, four, "out.mp2");
    EXPECT_EQ(threaded.result.out, alone.result.out);
    EXPECT_EQ(threaded.bytes, alone.bytes);

    const Ran decoded = run(PALVO_PATH, dir, {"out.mp2", "out.wav", "--dab"}, "out.wav");
    ASSERT_EQ(decoded.result.status, 0) << decoded.result.out;
    const std::string& out = decoded.result.out;
    std::size_t at = 0;
    for (const std::string& label :
         {LINE_1, LINE_16, LINE_17, LINE_128, std::string(126, 'y'), LINE_1}) {
      const std::size_t found = out.find(": " + label + "\n", at);
      ASSERT_NE(found, std::string::npos) << label << "\n" << out;
      EXPECT_EQ(out.rfind("  label at frame ", found), out.rfind('\n', found) + 1);
      at = found;
    }
    EXPECT_EQ(out.find("ScF-CRC"), std::string::npos);
    const Ran decoded4 = run(PALVO_PATH, dir, {"out.mp2", "out.wav", "--dab", "-T4"}, "out.wav");
    EXPECT_EQ(decoded4.result.out, decoded.result.out);
    EXPECT_EQ(decoded4.bytes, decoded.bytes);
  }
}

// A damaged ScF-CRC byte: the frame after it fails, is muted and counted, with any threads.
TEST(DabPrograms, ScfCrcErrorsAreCounted) {
  const std::string dir = temp_dir();
  write_file(dir + "/in.wav", make_wave(2, 48000, sine(2, 48000, 997, 0.4, 1152 * FRAMES)));
  ASSERT_EQ(run(OSTREL_PATH, dir, {"in.wav", "out.mp2", "--dab", "-B128"}, "").result.status, 0);
  std::string stream = read_file(dir + "/out.mp2");
  const std::string clean = run(PALVO_PATH, dir, {"out.mp2", "clean.wav", "--dab"}, "").result.out;
  stream[200 * 384 - 3] ^= 0x20;  // group 0 of the ScF-CRC that covers frame 200
  write_file(dir + "/bad.mp2", stream);
  const Ran bad = run(PALVO_PATH, dir, {"bad.mp2", "bad.wav", "--dab"}, "bad.wav");
  EXPECT_NE(bad.result.out.find("total frames : 400\n"), std::string::npos);
  EXPECT_NE(bad.result.out.find("  1 frames with ScF-CRC errors\n"), std::string::npos)
      << bad.result.out;
  EXPECT_NE(bad.bytes, read_file(dir + "/clean.wav"));
  const Ran four = run(PALVO_PATH, dir, {"bad.mp2", "bad.wav", "--dab", "-T4"}, "bad.wav");
  EXPECT_EQ(four.result.out, bad.result.out);
  EXPECT_EQ(four.bytes, bad.bytes);
  // Without --dab the tail is ancillary data.
  const Ran plain = run(PALVO_PATH, dir, {"bad.mp2", "plain.wav"}, "plain.wav");
  EXPECT_EQ(plain.result.out.find("ScF-CRC"), std::string::npos);
  EXPECT_EQ(clean.find("label"), std::string::npos);
}

TEST(DabPrograms, RefusalsSayWhatIsWrong) {
  const std::string dir = temp_dir();
  write_file(dir + "/in.wav", make_wave(2, 48000, sine(2, 48000, 997, 0.4, 1152 * 3)));
  write_file(dir + "/in44.wav", make_wave(2, 44100, sine(2, 44100, 997, 0.4, 1152 * 3)));
  write_file(dir + "/in24.wav", make_wave(1, 24000, sine(1, 24000, 997, 0.4, 1152 * 3)));
  write_file(dir + "/bad.txt", "caf\xE9\n");
  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {{"in44.wav", "--dab"}, "DAB: sampling rate 44100 Hz: 48000 or 24000 Hz only\n"},
      {{"in.wav", "--dab", "-S48000", "-l1", "-B384"}, "DAB: Layer II only, not Layer I\n"},
      {{"in.wav", "--dab", "-S48000", "-Dc"}, "DAB: emphasis 3: none (0) only\n"},
      {{"in.wav", "--dab", "-S48000", "--pad", "5"}, "DAB: pad of 5 bytes: 0, 4 or 6 to 196\n"},
      {{"in24.wav", "--dab", "-Mm", "-B8", "--pad", "196"},
       "DAB: pad of 196 bytes: too long for frames of 8 kbit/s\n"},
      {{"in.wav", "--dab", "-S48000", "--dls", "missing.txt"}, "Could not open 'missing.txt'...\n"},
      {{"in.wav", "--dab", "-S48000", "--dls", "bad.txt"},
       "--dls: line 1 of 'bad.txt' is not UTF-8\n"},
  };
  for (const Refusal& r : refusals) {
    std::vector<std::string> args = r.args;
    args.push_back("out.mp2");
    const RunResult result = run_program(OSTREL_PATH, args, dir);
    EXPECT_EQ(result.status, 1) << r.message;
    EXPECT_NE(result.out.find(r.message), std::string::npos) << result.out;
  }
  // Errors of the new options go with the usage, as those of the letters do.
  const std::vector<Refusal> usage = {
      {{"--pad", "4"}, "--pad and --dls need --dab\n"},
      {{"--dab", "--pad", "x"}, "--pad needs a number of X-PAD bytes: 0, 4 or 6 to 196\n"},
      {{"--dab", "--pad"}, "--pad needs a number of X-PAD bytes: 0, 4 or 6 to 196\n"},
      {{"--dab", "--dls-time", "0"}, "--dls-time needs a number of seconds above 0\n"},
      {{"--dab", "--dls"}, "--dls needs the name of a text file\n"},
      {{"--x"},
       "unrec option -\nunrec option x\n"},  // not a long option: read as letters, as always
  };
  for (const Refusal& r : usage) {
    std::vector<std::string> args = {"in.wav", "out.mp2"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const RunResult result = run_program(OSTREL_PATH, args, dir);
    EXPECT_EQ(result.status, 1) << r.message;
    EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("  Usage:  PALVO"), std::string::npos);
  }
}

#endif
