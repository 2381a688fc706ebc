// Both executables with the files users hand them: directories, inputs whose reads fail,
// standard output as the output, pipes, closed standard streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#if defined(OSTREL_PATH) && defined(PALVO_PATH)

namespace {

const std::string OSTREL = OSTREL_PATH;
const std::string PALVO = PALVO_PATH;

// Runs `script` with /bin/sh in `dir`; the programs are $OSTREL and $PALVO.
RunResult shell(const std::string& dir, const std::string& script) {
  return run_program("/bin/sh", {"-c", "OSTREL='" + OSTREL + "' PALVO='" + PALVO + "'; " + script},
                     dir);
}

bool no_console_text(const std::string& bytes) {
  for (const char* text : {"ver1.0", "input file", "music specs", "Frame:", "total frames"})
    if (bytes.find(text) != std::string::npos) return false;
  return true;
}

// in.wav (stereo 44.1 kHz, 12 Layer II frames), its encode in.mp2 and the decodes in.wav.out
// (WAVE) and in.raw (raw), all made the ordinary way, file to file.
struct Fixture {
  std::string dir = temp_dir();
  std::string wave, stream, decoded, raw;
  Fixture() {
    wave = make_wave(2, 44100, sine(2, 44100, 1000, 0.4, 1152 * 12 - 100));
    write_file(dir + "/in.wav", wave);
    EXPECT_EQ(run_program(OSTREL, {"in.wav", "in.mp2"}, dir).status, 0);
    EXPECT_EQ(run_program(PALVO, {"in.mp2", "out.wav"}, dir).status, 0);
    EXPECT_EQ(run_program(PALVO, {"in.mp2", "out.raw", "-R"}, dir).status, 0);
    stream = read_file(dir + "/in.mp2");
    decoded = read_file(dir + "/out.wav");
    raw = read_file(dir + "/out.raw");
  }
};

// The WAVE image a pipe receives: the file's, with the sizes left open-ended.
std::string open_ended(std::string wave) {
  for (std::size_t at : {4u, 40u}) wave.replace(at, 4, "\xFF\xFF\xFF\xFF");
  return wave;
}

// `wave` (a canonical 44-byte-header file) rewritten with its "fmt " as WAVE_FORMAT_EXTENSIBLE
// with the PCM sub-format, and an odd-sized LIST chunk with its pad byte before "data".
std::string extensible_and_padded(const std::string& wave) {
  std::string fmt = wave.substr(12, 24);
  fmt[4] = 40;                    // chunk size
  fmt.replace(8, 2, "\xFE\xFF");  // format tag
  fmt += std::string("\x16\x00\x10\x00\x03\x00\x00\x00", 8);
  fmt += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  const std::string list = std::string("LIST\x05\x00\x00\x00INFO!\x00", 14);
  std::string body = "WAVE" + fmt + list + wave.substr(36);
  const uint32_t size = static_cast<uint32_t>(body.size());
  std::string riff = "RIFF";
  for (int i = 0; i < 4; ++i) riff += static_cast<char>((size >> (8 * i)) & 0xFF);
  return riff + body;
}

// `wave` (a canonical 44-byte-header file) as an RF64 or BW64 file (`mark`): RIFF and data
// sizes 0xFFFFFFFF, the true ones in a "ds64" chunk after "WAVE".
std::string wave64(const std::string& wave, const char* mark) {
  auto le64 = [](uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const uint64_t data_size = wave.size() - 44;
  const std::string ds64 = std::string("ds64\x1C\0\0\0", 8) + le64(wave.size() + 36 - 8) +
                           le64(data_size) + le64(data_size / 4) + std::string(4, '\0');
  return mark + std::string("\xFF\xFF\xFF\xFFWAVE") + ds64 + wave.substr(12, 28) +
         "\xFF\xFF\xFF\xFF" + wave.substr(44);
}

}  // namespace

TEST(Files, Rf64AndBw64EncodeAsTheirRiffTwin) {
  Fixture f;
  write_file(f.dir + "/in.rf64", wave64(f.wave, "RF64"));
  write_file(f.dir + "/in.bw64", wave64(f.wave, "BW64"));
  for (const char* script : {"$OSTREL in.rf64 o.mp2", "$OSTREL in.bw64 o.mp2",
                             "cat in.rf64 | $OSTREL /dev/stdin o.mp2"}) {
    SCOPED_TRACE(script);
    std::filesystem::remove(f.dir + "/o.mp2");
    const RunResult r = shell(f.dir, script);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(f.dir + "/o.mp2"), f.stream);
  }
}

// Compressed audio is refused before anything is created, not encoded as noise; ostrel's own
// stream is the commonest such input.
TEST(Files, CompressedInputIsRefusedAndCreatesNothing) {
  Fixture f;
  write_file(f.dir + "/tagged.mp3", "ID3\x04" + f.stream);
  const struct {
    const char* input;
    const char* kind;
  } cases[] = {{"in.mp2", "an MPEG audio stream"}, {"tagged.mp3", "an ID3-tagged file"}};
  for (const auto& c : cases) {
    const RunResult r = run_program(OSTREL, {c.input, "x.mp2"}, f.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ostrel ver1.0\n'" + std::string(c.input) +
                         "' is not PCM audio (it looks like " + c.kind + ")...\n");
    EXPECT_FALSE(file_exists(f.dir + "/x.mp2"));
  }
}

// Without an output name, a pipe or a device as the input is refused before anything is
// created (its derived name would lie beside /dev/stdin); with one, pipes work.
TEST(Pipes, InputThatIsNoRegularFileNeedsAnOutputName) {
  Fixture f;
  std::filesystem::create_symlink("/dev/stdin", f.dir + "/piped");
  std::filesystem::create_symlink("/dev/null", f.dir + "/device");
  const std::string refusal = "Give an output file name when the input is not a regular file...\n";
  const std::string palvo = "palvo ver1.0\n  input file : ";
  const struct {
    const char* script;
    std::string out;
    const char* not_created;
  } cases[] = {
      {"cat in.wav | $OSTREL piped", "ostrel ver1.0\n" + refusal, "piped.mp2"},
      {"$OSTREL device -l1", "ostrel ver1.0\n" + refusal, "device.mpa"},
      {"cat in.mp2 | $PALVO piped", palvo + "piped\n  output file: piped.wav\n" + refusal,
       "piped.wav"},
      {"$PALVO device -R", palvo + "device\n  output file: device.raw\n" + refusal, "device.raw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const RunResult r = shell(f.dir, c.script);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(file_exists(f.dir + "/" + c.not_created));
  }
  ASSERT_EQ(shell(f.dir, "cat in.wav | $OSTREL piped o.mp2").status, 0);
  EXPECT_EQ(read_file(f.dir + "/o.mp2"), f.stream);
  ASSERT_EQ(shell(f.dir, "cat in.mp2 | $PALVO piped o.wav").status, 0);
  EXPECT_TRUE(read_file(f.dir + "/o.wav") == f.decoded);
}

TEST(Files, DirectoryInputIsRefusedAndCreatesNothing) {
  const std::string dir = temp_dir();
  std::filesystem::create_directories(dir + "/album");
  const RunResult enc = run_program(OSTREL, {"album", "out.mp2"}, dir);
  EXPECT_EQ(enc.status, 1);
  EXPECT_EQ(enc.out, "ostrel ver1.0\nCould not open 'album'...\n");
  const RunResult dec = run_program(PALVO, {"album", "out.wav"}, dir);
  EXPECT_EQ(dec.status, 1);
  EXPECT_EQ(dec.out,
            "palvo ver1.0\n  input file : album\n  output file: out.wav\n"
            "Could not open 'album'...\n");
  EXPECT_FALSE(file_exists(dir + "/out.mp2"));
  EXPECT_FALSE(file_exists(dir + "/out.wav"));
}

// Reads of /proc/self/mem fail from its first byte (address 0 is never mapped): a failed read
// ends the run at once, with no summary and nothing more written.
TEST(Files, FailedReadIsFatal) {
  const std::string dir = temp_dir();
  const RunResult enc = run_program(OSTREL, {"/proc/self/mem", "out.mp2"}, dir);
  EXPECT_EQ(enc.status, 1);
  EXPECT_EQ(enc.out, "ostrel ver1.0\nCould not read '/proc/self/mem'...\n");
  EXPECT_FALSE(file_exists(dir + "/out.mp2"));
  const RunResult dec = run_program(PALVO, {"/proc/self/mem", "out.wav"}, dir);
  EXPECT_EQ(dec.status, 1);
  EXPECT_EQ(dec.out,
            "palvo ver1.0\n  input file : /proc/self/mem\n  output file: out.wav\n"
            "Could not read '/proc/self/mem'...\n");
  EXPECT_EQ(read_file(dir + "/out.wav"), "");  // not even the header of an empty decode
}

// Whatever name reaches descriptor 1, the output there holds the stream or the PCM alone and
// every console line goes to standard error.
TEST(Pipes, StandardOutputAsOutputCarriesNoConsoleText) {
  Fixture f;
  struct Case {
    std::string script, file, expected;
  } cases[] = {
      {"$OSTREL in.wav /dev/stdout > s.mp2", "s.mp2", f.stream},
      {"$OSTREL in.wav /proc/self/fd/1 | cat > s.mp2", "s.mp2", f.stream},
      {"$PALVO in.mp2 /dev/stdout | cat > p.wav", "p.wav", open_ended(f.decoded)},
      {"$PALVO in.mp2 /dev/fd/1 > p.wav", "p.wav", f.decoded},  // a file: its header is rewritten
      {"$PALVO in.mp2 /dev/stdout -R | cat > p.raw", "p.raw", f.raw},
      // Each program reads what the other writes to the pipe.
      {"$OSTREL in.wav /dev/stdout | $PALVO /dev/stdin p.wav", "p.wav", f.decoded},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(f.dir + "/" + c.file);
    const RunResult r = shell(f.dir, c.script);
    SCOPED_TRACE(c.script);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string written = read_file(f.dir + "/" + c.file);
    EXPECT_TRUE(no_console_text(written));
    EXPECT_EQ(written, c.expected);
    EXPECT_NE(r.err.find("ver1.0\n"), std::string::npos);
    EXPECT_NE(r.err.find("total frames : 12\n"), std::string::npos);
  }
  // Standard output elsewhere: the console lines stay on it.
  const RunResult r = run_program(PALVO, {"in.mp2", "q.wav"}, f.dir);
  EXPECT_EQ(r.out.rfind("palvo ver1.0\n", 0), 0u);
}

// A WAVE file read from a pipe, an extensible twin and one with a padded odd-sized chunk all
// encode to the stream of the canonical file.
TEST(Pipes, WaveInputFromAPipeOrInOtherLayoutsEncodesAlike) {
  Fixture f;
  write_file(f.dir + "/ext.wav", extensible_and_padded(f.wave));
  const char* scripts[] = {
      "cat in.wav | $OSTREL /dev/stdin o.mp2",
      "$OSTREL ext.wav o.mp2",
      "cat ext.wav | $OSTREL /dev/stdin o.mp2",
  };
  for (const char* script : scripts) {
    std::filesystem::remove(f.dir + "/o.mp2");
    const RunResult r = shell(f.dir, script);
    SCOPED_TRACE(script);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(f.dir + "/o.mp2"), f.stream);
  }
  // A mono 48 kHz file from a pipe: its own format, not headerless stereo at 44.1 kHz.
  write_file(f.dir + "/m.wav", make_wave(1, 48000, sine(1, 48000, 500, 0.3, 5000)));
  ASSERT_EQ(run_program(OSTREL, {"m.wav", "m.mp2"}, f.dir).status, 0);
  const RunResult piped = shell(f.dir, "cat m.wav | $OSTREL /dev/stdin p.mp2");
  EXPECT_NE(piped.out.find("single-channel, 192kbps, 48000kHz"), std::string::npos) << piped.out;
  EXPECT_EQ(read_file(f.dir + "/p.mp2"), read_file(f.dir + "/m.mp2"));
  // palvo's WAVE through a pipe, open-ended sizes and all, into ostrel.
  ASSERT_EQ(run_program(OSTREL, {"out.wav", "d.mp2"}, f.dir).status, 0);
  EXPECT_EQ(shell(f.dir, "$PALVO in.mp2 /dev/stdout | $OSTREL /dev/stdin e.mp2").status, 0);
  EXPECT_EQ(read_file(f.dir + "/e.mp2"), read_file(f.dir + "/d.mp2"));
}

TEST(Pipes, ClosedStandardStreamsTakeNoFile) {
  Fixture f;
  const struct {
    std::string script, file, expected;
  } cases[] = {
      {"$PALVO in.mp2 a.raw -R >&-", "a.raw", f.raw},
      {"$PALVO in.mp2 a.wav 2>&-", "a.wav", f.decoded},
      {"$PALVO in.mp2 a.wav <&- >&- 2>&-", "a.wav", f.decoded},
      {"$OSTREL in.wav c.mp2 2>&-", "c.mp2", f.stream},
      {"$OSTREL in.wav c.mp2 >&-", "c.mp2", f.stream},
      {"$OSTREL in.wav c.mp2 >&- 2>&-", "c.mp2", f.stream},
  };
  for (const auto& c : cases) {
    const RunResult r = shell(f.dir, c.script);
    SCOPED_TRACE(c.script);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(f.dir + "/" + c.file), c.expected);
  }
}

#endif
