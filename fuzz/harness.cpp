#include "fuzz/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/common/fatal.h"
#include "programs/ostrel/ostrel.h"
#include "programs/palvo/palvo.h"

namespace fuzzing {
namespace {

// Declared ahead because the exit handler and this function refer to each other.
const std::string& scratch_dir();

void remove_scratch_dir() {
  // The error_code overload reports failure without a filesystem exception, which must not escape
  // an exit handler.
  std::error_code ignored;
  std::filesystem::remove_all(scratch_dir(), ignored);
}

// One directory per process for the input and output files, removed at exit.
const std::string& scratch_dir() {
  static const std::string dir = [] {
    // In memory where the machine has it: each input costs two file rewrites, which on a disk
    // file system wait for writeback.
    std::string pattern =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/ostrel-fuzz-XXXXXX" : "/tmp/ostrel-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (!made) std::abort();
    // mkdtemp fills in the name inside pattern and returns a pointer to it, so the result is
    // copied before pattern goes away.
    return std::string(made);
  }();
  // Registered after `dir` exists, so it runs before `dir` is destroyed.
  static const bool cleanup = std::atexit(remove_scratch_dir) == 0;
  (void)cleanup;
  return dir;
}

void write_input(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

int run(int (*entry)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return programs::run_main(entry, static_cast<int>(args.size()), argv.data());
}

// The bitrates the second check lets through, single channel and two channels.
constexpr int L1_MONO[] = {32, 64, 96, 128, 160, 192, 224};
constexpr int L1_STEREO[] = {64, 128, 192, 256, 320, 384, 448};
constexpr int L2_MONO[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192};
constexpr int L2_STEREO[] = {64, 96, 112, 128, 160, 192, 224, 256, 320, 384};

// At 16, 22.05 and 24 kHz every bitrate of the layer's table goes with every mode.
constexpr int L1_LOW[] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
constexpr int L2_LOW[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

template <size_t N>
int pick(const int (&list)[N], uint8_t byte) {
  // N follows the list's length, so any byte gives a valid index: 200 in a list of seven gives 200
  // % 7 = 4.
  return list[byte % N];
}

}  // namespace

int decode_bytes(const uint8_t* data, size_t size) {
  const uint8_t options = size ? data[0] : 0;
  const std::string in = scratch_dir() + "/in.mp2";
  write_input(in, size ? data + 1 : data, size ? size - 1 : 0);
  std::vector<std::string> args = {"palvo", in, scratch_dir() + "/out.pcm"};
  if (options & 1) args.push_back("-R");
  if (options & 2) args.push_back("-H");
  return run([](int argc, char** argv) { return programs::palvo::run_palvo(argc, argv); }, args);
}

int encode_bytes(const uint8_t* data, size_t size) {
  const uint8_t a = size > 0 ? data[0] : 0;
  const uint8_t b = size > 1 ? data[1] : 0;
  const size_t skip = size < 2 ? size : 2;
  const std::string in = scratch_dir() + "/in.wav";
  write_input(in, data + skip, size - skip);

  const int layer = (a & 1) ? 1 : 2;
  const char mode = "sjdm"[(a >> 1) & 3];
  const bool mono = mode == 'm';
  // Bit 6 of the second byte picks the low rates (a WAVE file's own rate still replaces -S).
  const bool low = (b >> 6) & 1;
  int kbps = layer == 1 ? (mono ? pick(L1_MONO, b) : pick(L1_STEREO, b))
                        : (mono ? pick(L2_MONO, b) : pick(L2_STEREO, b));
  if (low) kbps = layer == 1 ? pick(L1_LOW, b) : pick(L2_LOW, b);
  static const char* const RATES[] = {"-S44100", "-S48000", "-S32000", "-S44100",
                                      "-S22050", "-S24000", "-S16000", "-S22050"};
  std::vector<std::string> args = {"ostrel",
                                   in,
                                   scratch_dir() + "/out.mp2",
                                   "-l" + std::to_string(layer),
                                   std::string("-M") + mode,
                                   (a & 8) ? "-Pa" : "-Pm",
                                   RATES[((a >> 4) & 3) + (low ? 4 : 0)],
                                   "-B" + std::to_string(kbps),
                                   std::string("-D") + "n5cn"[(b >> 4) & 3]};
  if (a & 64) args.push_back("-E");
  if (a & 128) args.push_back("-CO");
  return run(programs::ostrel::run_ostrel, args);
}

}  // namespace fuzzing
