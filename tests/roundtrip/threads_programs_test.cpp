// ostrel -T<n> and palvo -T<n>: with worker threads the run is the run of one thread, byte for
// byte: the stream or samples, every console line in its order, the exit status and what a
// failed write leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#if defined(OSTREL_PATH) && defined(PALVO_PATH)

namespace {

struct Encoded {
  RunResult result;
  std::string stream;
};

Encoded decode(const std::string& dir, const std::string& input, const std::string& output,
               std::vector<std::string> args) {
  args.insert(args.begin(), {input, output});
  Encoded r{run_program(PALVO_PATH, args, dir), ""};
  if (file_exists(dir + "/" + output)) r.stream = read_file(dir + "/" + output);
  return r;
}

Encoded encode(const std::string& dir, const std::string& output, std::vector<std::string> args) {
  args.insert(args.begin(), {"in.wav", output});
  Encoded r{run_program(OSTREL_PATH, args, dir), ""};
  if (file_exists(dir + "/" + output)) r.stream = read_file(dir + "/" + output);
  return r;
}

void expect_same_run(const Encoded& threaded, const Encoded& alone) {
  EXPECT_EQ(threaded.result.status, alone.result.status);
  EXPECT_EQ(threaded.result.out, alone.result.out);
  EXPECT_EQ(threaded.result.err, alone.result.err);
  EXPECT_EQ(threaded.stream, alone.stream);
}

}  // namespace

// Two and a half chunks of a 44.1 kHz and a 22.05 kHz signal, ending in a short frame, with
// every layer and model and the flags.
TEST(ThreadsPrograms, EncoderRunIsTheRunOfOneThread) {
  const std::string dir = temp_dir();
  struct Case {
    int rate;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {{44100, {}},
                                   {44100, {"-l1", "-Pa", "-Mj", "-E"}},
                                   {44100, {"-Md", "-B256", "-Pa", "-C", "-O", "-D5"}},
                                   {22050, {"-B96", "-Pa"}}};
  for (const Case& c : cases) {
    write_file(dir + "/in.wav", make_wave(2, c.rate, sine(2, c.rate, 997, 0.4, 1152 * 330 + 100)));
    std::vector<std::string> one = c.options;
    one.push_back("-T1");
    const Encoded alone = encode(dir, "out.mp2", one);
    ASSERT_EQ(alone.result.status, 0) << alone.result.out;
    for (const char* threads : {"-T2", "-T3", "-T8", "-T0"}) {
      SCOPED_TRACE(threads);
      std::vector<std::string> many = c.options;
      many.push_back(threads);
      expect_same_run(encode(dir, "out.mp2", many), alone);
    }
  }
}

// A full device fails the first write, frames into the run: the same lines up to the failure,
// the same message and status.
TEST(ThreadsPrograms, FailedWriteEndsTheRunAsWithOneThread) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  const std::string dir = temp_dir();
  write_file(dir + "/in.wav", make_wave(2, 44100, sine(2, 44100, 440, 0.3, 1152 * 300)));
  const Encoded alone = encode(dir, "/dev/full", {"-T1"});
  EXPECT_EQ(alone.result.status, 1);
  for (const char* threads : {"-T2", "-T8"}) {
    SCOPED_TRACE(threads);
    expect_same_run(encode(dir, "/dev/full", {threads}), alone);
  }
}

// A file size limit (its signal ignored, so the write fails) stops each program in the middle of
// its output: the same bytes on disk, the same lines, message and status as with one thread. The
// decoder's limits fall on a block's end (64 KiB) and inside a later block, where a threaded run
// may be writing several blocks at once.
TEST(ThreadsPrograms, FileSizeLimitMidRunLeavesWhatOneThreadLeaves) {
  const std::string dir = temp_dir();
  write_file(dir + "/in.wav", make_wave(2, 44100, sine(2, 44100, 440, 0.3, 1152 * 300)));
  ASSERT_EQ(encode(dir, "in.mp2", {}).result.status, 0);
  auto limited = [&](int kib, const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all = {
        "-c", "trap '' XFSZ; ulimit -f " + std::to_string(kib) + "; exec \"$0\" \"$@\"", program};
    all.insert(all.end(), args.begin(), args.end());
    Encoded r{run_program("/bin/bash", all, dir), read_file(dir + "/limited.out")};
    return r;
  };
  for (const char* threads : {"-T2", "-T8"}) {
    SCOPED_TRACE(threads);
    const Encoded alone = limited(64, OSTREL_PATH, {"in.wav", "limited.out", "-T1"});
    EXPECT_EQ(alone.result.status, 1);
    EXPECT_EQ(alone.stream.size(), 65536u);
    expect_same_run(limited(64, OSTREL_PATH, {"in.wav", "limited.out", threads}), alone);
    for (const int kib : {64, 450}) {
      SCOPED_TRACE(kib);
      const Encoded decoded = limited(kib, PALVO_PATH, {"in.mp2", "limited.out", "-T1"});
      EXPECT_EQ(decoded.result.status, 1);
      EXPECT_EQ(decoded.stream.size(), 1024u * static_cast<unsigned>(kib));
      expect_same_run(limited(kib, PALVO_PATH, {"in.mp2", "limited.out", threads}), decoded);
    }
  }
}

TEST(ThreadsPrograms, ThreadCountOutOfRangeIsRefused) {
  const std::string dir = temp_dir();
  write_file(dir + "/in.wav", make_wave(2, 44100, sine(2, 44100, 440, 0.3, 1152)));
  for (const char* threads : {"-T65", "-T-1", "-T"}) {
    SCOPED_TRACE(threads);
    const Encoded r = encode(dir, "out.mp2", {threads});
    EXPECT_EQ(r.result.status, 1);
    EXPECT_NE(r.result.err.find("-T threads must be 0..64\n"), std::string::npos);
    EXPECT_FALSE(file_exists(dir + "/out.mp2"));
    // palvo: the usage text.
    const RunResult d = run_program(PALVO_PATH, {"in.wav", "out.raw", threads}, dir);
    EXPECT_EQ(d.status, 1);
    EXPECT_NE(d.out.find("Usage"), std::string::npos);
    EXPECT_FALSE(file_exists(dir + "/out.raw"));
  }
}

// A stream of three settings one after the other, with bytes overwritten here and there (CRC
// failures, lost frames, junk), cut short; and the compliance streams. WAVE, raw, half rate.
TEST(ThreadsPrograms, DecoderRunIsTheRunOfOneThread) {
  const std::string dir = temp_dir();
  write_file(dir + "/in.wav", make_wave(2, 44100, sine(2, 44100, 3001, 0.9, 1152 * 200)));
  std::string stream;
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-E"}, {"-l1", "-Mj", "-E"}, {"-B64", "-Md"}}) {
    ASSERT_EQ(encode(dir, "part.mp2", options).result.status, 0);
    stream += read_file(dir + "/part.mp2");
  }
  uint32_t state = 5;
  for (int i = 0; i < 80; ++i) {
    state = state * 1664525u + 1013904223u;
    stream[(state >> 8) % stream.size()] = static_cast<char>(state >> 24);
  }
  stream.erase(stream.size() - 500);  // cut short
  write_file(dir + "/damaged.mp2", stream);
  std::vector<std::string> inputs = {dir + "/damaged.mp2"};
  for (const char* name : {"fl1.mp1", "fl10.mp2", "fl16.mp2"}) {
    const std::string path = shared_path(std::string("compliance/streams/") + name);
    if (!path.empty() && file_exists(path)) inputs.push_back(path);
  }
  for (const std::string& input : inputs)
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-R"}, {"-H", "-W"}}) {
      std::vector<std::string> one = options;
      one.push_back("-T1");
      const Encoded alone = decode(dir, input, "out.pcm", one);
      ASSERT_EQ(alone.result.status, 0) << alone.result.out;
      for (const char* threads : {"-T2", "-T3", "-T8", "-T0"}) {
        SCOPED_TRACE(input + " " + threads);
        std::vector<std::string> many = options;
        many.push_back(threads);
        // Left longer by an earlier run: the output thread empties it before it writes.
        write_file(dir + "/out.pcm", std::string(alone.stream.size() + 5000, 'x'));
        expect_same_run(decode(dir, input, "out.pcm", many), alone);
      }
    }
  // A full device: the same frames' lines before the failure, the same message and status.
  if (file_exists("/dev/full"))
    for (const char* threads : {"-T2", "-T8"})
      expect_same_run(decode(dir, dir + "/damaged.mp2", "/dev/full", {threads}),
                      decode(dir, dir + "/damaged.mp2", "/dev/full", {"-T1"}));
}

#endif
