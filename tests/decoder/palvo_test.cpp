// The command line and every way palvo ends, through the real executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "frame_fields.h"
#include "test_support.h"

using namespace testing_support;
using namespace frame_fields;

namespace {

// Empty when the program was not built, in which case SetUp skips the tests of this fixture.
const std::string PALVO = PALVO_PATH;

const std::string BANNER = "palvo ver1.0\n";
const std::string USAGE =
    "  Usage:  PALVO <in.file> [<out.file>] [<-option>]\n"
    "  <option> -R     output raw PCM file\n"
    "           -W     output WAVE file(default)\n"
    "           -H     half rate decode\n";

std::string names(const std::string& in, const std::string& out) {
  return "  input file : " + in + "\n  output file: " + out + "\n";
}

// Two stereo Layer I frames at 44.1 kHz, 384 kbps.
std::string small_stream() {
  // One subband per channel gets a nonzero allocation, enough for two valid frames that decode and
  // are counted.
  BitString s;
  FrameContent f;
  f.header.layer = 1;
  f.header.bitrate_index = 12;
  f.allocation[0][0] = f.allocation[1][0] = 3;
  put_frame(s, f);
  put_frame(s, f);
  return s.bytes;
}

const std::string SPECS = "  music specs: layerI, stereo, 384kbps, 44100kHz\n";

}  // namespace

// Gives each test its own directory and runs palvo inside it, so the tests can pass short relative
// names and see them echoed unchanged in the console text.
class Palvo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PALVO.empty()) GTEST_SKIP() << "palvo was not built";
    dir = temp_dir();
  }
  RunResult run(const std::vector<std::string>& args) { return run_program(PALVO, args, dir); }
  std::string dir;
};

TEST_F(Palvo, UsageCases) {
  write_file(dir + "/song.mp2", small_stream());
  // No arguments, an option without a file, unknown letters (also behind a valid one, as in -rx)
  // and a third file name all have to end the same way.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-R"},
      {"song.mp2", "-x"},
      {"-q", "song.mp2"},
      {"song.mp2", "-rx"},
      {"song.mp2", "a.wav", "b.wav"},
  };
  for (const auto& args : cases) {
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    // The usage text belongs on standard output, and standard error stays empty.
    EXPECT_EQ(r.out, BANNER + USAGE);
    EXPECT_EQ(r.err, "");
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "song.mp2");  // nothing was created
}

TEST_F(Palvo, OptionsAndOutputNames) {
  std::filesystem::create_directories(dir + "/my.dir");
  // An output name left out is derived from the input: the text after the last dot of the file
  // name is replaced, or an extension is added if there is none. A dot in a directory name does
  // not count, so my.dir/song becomes my.dir/song.wav. Option letters work in either case and can
  // be joined, and the last of R and W wins.
  struct Case {
    std::string input;
    std::vector<std::string> options;
    std::string output;
    bool half;
  } cases[] = {
      {"song.mp2", {}, "song.wav", false},
      {"song.mp2", {"-R"}, "song.raw", false},
      {"song.mp2", {"-"}, "song.wav", false},
      {"song.mp2", {"-rh"}, "song.raw", true},
      {"song.mp2", {"-R", "-W"}, "song.wav", false},
      {"song.mp2", {"-wR", "-h"}, "song.raw", true},
      {"my.dir/song", {}, "my.dir/song.wav", false},
      {"a.b.c", {"-r"}, "a.b.raw", false},
      {"dot.", {}, "dot.wav", false},
  };
  for (const Case& c : cases) {
    write_file(dir + "/" + c.input, small_stream());
    std::vector<std::string> args = c.options;
    // With options present the name goes after the first one, so {"-wR", "-h"} runs as "-wR
    // song.mp2 -h"; with none it is the only argument.
    args.insert(args.begin() + (args.empty() ? 0 : 1), c.input);  // names may come anywhere
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << c.input;
    // Only the start is compared, since the half-rate line and the totals follow it.
    EXPECT_EQ(r.out.substr(0, BANNER.size() + names(c.input, c.output).size() + SPECS.size()),
              BANNER + names(c.input, c.output) + SPECS)
        << c.input;
    const std::string half = "  half rate decoding...\n";
    EXPECT_EQ(r.out.find(half) != std::string::npos, c.half) << c.input;
    EXPECT_NE(r.out.find("total frames : 2\n"), std::string::npos) << r.out;
    // The progress counter starts at 0 and returns the carriage instead of ending the line. It
    // goes to standard error, apart from the text checked above.
    EXPECT_EQ(r.err, "Frame:     0\rFrame:     1\r");
    EXPECT_TRUE(file_exists(dir + "/" + c.output)) << c.output;
    // Several cases produce song.wav or song.raw; removing the file makes the next case prove that
    // it wrote its own.
    std::filesystem::remove(dir + "/" + c.output);
  }
}

TEST_F(Palvo, ExplicitOutputNameAndLongPaths) {
  // Paths far beyond 255 characters, through nested directories.
  std::string deep = "d";
  // Twelve levels of 40 letters plus a slash make a path of 1 + 12 * 41 = 493 characters, while
  // each single name stays below the usual 255-byte limit for one file name.
  for (int i = 0; i < 12; ++i) deep += "/" + std::string(40, static_cast<char>('a' + i));
  std::filesystem::create_directories(dir + "/" + deep);
  const std::string in = deep + "/in.mp1";
  const std::string out = deep + "/" + std::string(200, 'o') + ".pcm";
  write_file(dir + "/" + in, small_stream());
  RunResult r = run({"-r", in, out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, BANNER.size() + names(in, out).size()), BANNER + names(in, out));
  EXPECT_TRUE(file_exists(dir + "/" + out));
  // The second run leaves the output name out, so the derived name is tried at this length too.
  r = run({in});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(file_exists(dir + "/" + deep + "/in.wav"));
}

// Layer III frames only, as an MP3 file holds them: MPEG-1, 128 kbps, 44.1 kHz, each
// confirmed by the next, their payload full of syncwords.
std::string layer3_stream(int frames) {
  std::string s;
  for (int i = 0; i < frames; ++i) {
    // Two frames of three carry a padding byte, because 144 * 128000 / 44100 is about 417.96
    // bytes, not a whole number. The frame is 4 header bytes plus 413, or 414 when padded, and
    // 0x92 differs from 0x90 in just the padding bit.
    const bool padded = i % 3 != 0;
    s += std::string("\xFF\xFB", 2) + static_cast<char>(padded ? 0x92 : 0x90) + '\0';
    s.resize(s.size() + 413 + (padded ? 1 : 0), '\xFF');
  }
  return s;
}

TEST_F(Palvo, InputWithoutLayerOneOrTwoFramesFails) {
  // Added below to the cases whose lines do not already contain it; where bytes were skipped,
  // "finished." comes before the skip line and so is part of the case.
  const std::string none = "finished.\n";
  const struct {
    const char* name;
    std::string bytes;
    std::string lines;  // after the names
  } cases[] = {
      {"empty", "", "total frames : 0\ntotal samples: 0\n"},
      {"junk", std::string("\x0F\xFF\x12\x34\x56", 5),
       "total frames : 0\ntotal samples: 0\nfinished.\n  5 bytes skipped (no frame)\n"},
      {"text", "Not a stream at all.\n",
       "total frames : 0\ntotal samples: 0\nfinished.\n  21 bytes skipped (no frame)\n"},
      {"zeros", std::string(5000, '\0'), "total frames : 0\ntotal samples: 0\n"},
      {"mp3", layer3_stream(12),
       "  music specs: layerIII, stereo, 128kbps, 44100kHz\ntotal frames : 12\n"
       "total samples: 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    write_file(dir + "/" + name + ".mp2", c.bytes);
    // An earlier output under the derived name. A run that finds no frame must leave it as it was,
    // so the output may not be opened for writing before a frame is found.
    write_file(dir + "/" + name + ".wav", "precious");
    for (const char* option : {"-r", "-w"}) {
      const std::string out = name + (option[1] == 'r' ? ".raw" : ".wav");
      const RunResult r = run({name + ".mp2", option});
      EXPECT_EQ(r.status, 1);
      const std::string expected_lines =
          c.lines.ends_with("bytes skipped (no frame)\n") ? c.lines : c.lines + none;
      EXPECT_EQ(r.out, BANNER + names(name + ".mp2", out) + expected_lines +
                           "No Layer I or II frame found in '" + name + ".mp2'...\n");
      EXPECT_EQ(r.err.find("Could not create"), std::string::npos);
      EXPECT_FALSE(file_exists(dir + "/" + name + ".raw"));
      EXPECT_EQ(read_file(dir + "/" + name + ".wav"), "precious");
    }
  }
}

// The input is opened first: a typo in its name must not truncate an existing output, and
// when the output cannot be created either, the input's message ends the run.
TEST_F(Palvo, MissingInputTouchesNoOutput) {
  write_file(dir + "/talk.wav", "precious");
  const RunResult r = run({"talk.mp2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, BANNER + names("talk.mp2", "talk.wav") + "Could not open 'talk.mp2'...\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir + "/talk.wav"), "precious");
  // Neither file can be opened here, and just the input's message may appear.
  const RunResult both = run({"absent.mp2", "no/such/dir/out.wav"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out, BANNER + names("absent.mp2", "no/such/dir/out.wav") +
                          "Could not open 'absent.mp2'...\n");
  EXPECT_EQ(both.err, "");
  EXPECT_FALSE(file_exists(dir + "/absent.wav"));
}

TEST_F(Palvo, OutputThatCannotBeCreated) {
  write_file(dir + "/song.mp2", small_stream());
  const RunResult r = run({"song.mp2", "no/such/dir/out.wav"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, BANNER + names("song.mp2", "no/such/dir/out.wav"));
  // This message goes to standard error, unlike the one for a missing input, which is printed on
  // standard output.
  EXPECT_EQ(r.err, "Could not create 'no/such/dir/out.wav'...\n");
}

TEST_F(Palvo, OutputNamingTheInputIsRefused) {
  const std::string stream = small_stream();
  write_file(dir + "/song.mp2", stream);
  // The directory has to exist for ./sub/../song.mp2 to resolve.
  std::filesystem::create_directories(dir + "/sub");
  ASSERT_EQ(link((dir + "/song.mp2").c_str(), (dir + "/hard.mp2").c_str()), 0);
  // A relative link target is resolved from the link's own directory, so this one points at the
  // song beside it.
  std::filesystem::create_symlink("song.mp2", dir + "/soft.mp2");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"song.mp2", "song.mp2"},
      {"song.mp2", "./sub/../song.mp2"},
      {"song.mp2", "hard.mp2"},
      {"song.mp2", "soft.mp2"},
  };
  // Comparing path strings would miss all but the first pair; the others reach the same file
  // through another spelling, a hard link and a symbolic link.
  for (const auto& [in, out] : cases) {
    const RunResult r = run({in, out});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_EQ(r.out, BANNER + names(in, out)) << out;
    EXPECT_EQ(r.err, "Output file '" + out + "' is the input file...\n") << out;
  }
  // A refusal that came after opening the output would have truncated the stream.
  EXPECT_EQ(read_file(dir + "/song.mp2"), stream);
  // A different file of the same name elsewhere is fine.
  const RunResult r = run({"song.mp2", "sub/song.mp2", "-r"});
  EXPECT_EQ(r.status, 0);
}
