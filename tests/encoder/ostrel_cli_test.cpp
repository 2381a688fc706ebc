// The real ostrel executable: messages, streams, exit status and the files left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::file_exists;
using testing_support::make_wave;
using testing_support::pcm_bytes;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::sine;
using testing_support::temp_dir;
using testing_support::write_file;

namespace {

// Expected on standard output ahead of everything else in each table case, usage errors included,
// so the table leaves it out.
const std::string BANNER = "ostrel ver1.0\n";
const std::string USAGE =
    "  Usage:  PALVO <in.file> [<out.file>] [<-option>]\n"
    "  <option> -L[12]   layerI, layerII (default:2)\n"
    "           -M[sdjm] Stereo, Dual, Joint stereo, Mono (default:s)\n"
    "           -P[ma]   psychoacoustic model MUSICAM, AT&T (default:m)\n"
    "           -Snum    input sampling rate in Hz (default:44100)\n"
    "           -Bnum    output bitrate in kbps (default:192)\n"
    "           -D[n5c]  de-emphasis None, 50/15 microsec., CCITT J.17 (default:n)\n"
    "           -C       copyright-bit on (default:off)\n"
    "           -O       original-bit on (default:off)\n"
    "           -E       error-protection on (default:off)\n";
// Adjacent literals join into one string, so the table row broken after 224 is a single output
// line. The comparison is exact, spaces included.
const std::string ILLEGAL_II =
    " *Illegal bitrate...\n  layerII supports:\n    32  48  56  64  80  96 112 128 160 192 224 "
    "256 320 384 (kbps)\n";
const std::string ILLEGAL_I =
    " *Illegal bitrate...\n  layerI supports:\n    32  64  96 128 160 192 224 256 288 320 352 "
    "384 416 448 (kbps)\n";
// At 16, 22.05 and 24 kHz.
const std::string ILLEGAL_II_LOW =
    " *Illegal bitrate...\n  layerII supports:\n     8  16  24  32  40  48  56  64  80  96 112 "
    "128 144 160 (kbps)\n";

// The 200 Hz margin is why the table expects -S44000 to pass, being 100 Hz from 44100, while 11025
// is thousands away from the nearest rate.
const std::string RATE_11025 =
    "sampling frequency 11025Hz is not supported...\n"
    "ostrel encodes 16000, 22050, 24000, 32000, 44100 or 48000 Hz (each within 200 Hz)\n";
const std::string ILLEGAL_I_LOW =
    " *Illegal bitrate...\n  layerI supports:\n    32  48  56  64  80  96 112 128 144 160 176 "
    "192 224 256 (kbps)\n";

// The defaults describe a run without options on a 44.1 kHz stereo file, so a case sets just the
// fields its options or input change.
struct Specs {
  std::string layer = "II", mode = "stereo";
  int kbps = 192, rate = 44100, copyright = 0, original = 0, crc = 0;
  std::string model = "MUSICAM", emphasis = "none";
};

// Builds the settings summary expected on standard output. The file names are joined as strings,
// so their length does not count against the fixed line buffer, which holds just the short specs
// text.
std::string settings(const std::string& in, const std::string& out, const Specs& s) {
  char line[512];
  std::snprintf(line, sizeof line,
                "  music specs: layer%s, %s, %dkbps, %5dkHz\n"
                "               copy right %d, original %d, error protection %d\n"
                "               psychoacoustic model %s, de-emphasis %s\n",
                s.layer.c_str(), s.mode.c_str(), s.kbps, s.rate, s.copyright, s.original, s.crc,
                s.model.c_str(), s.emphasis.c_str());
  return "  input file : " + in + "\n  output file: " + out + "\n" + line;
}

// Builds the progress text expected on standard error. Frames count from 0 and each entry ends in
// a carriage return without a newline, so 4 frames give the numbers 0 to 3 on one terminal line.
// Zero frames give an empty string.
std::string progress(int frames) {
  std::string s;
  char line[32];
  for (int i = 0; i < frames; ++i) {
    std::snprintf(line, sizeof line, "Frame:%6d\r", i);
    s += line;
  }
  return s;
}

std::string finished(int frames) {
  return "total frames : " + std::to_string(frames) + "\nfinished.\n";
}

// 4410 stereo and mono sample frames at 44.1 kHz: 4 Layer II frames, 12 Layer I frames.
void make_inputs(const std::string& dir) {
  write_file(dir + "/song.wav", make_wave(2, 44100, sine(2, 44100, 440, 0.5, 4410)));
  write_file(dir + "/mono.wav", make_wave(1, 44100, sine(1, 44100, 440, 0.5, 4410)));
  // The next names test how the output name is derived: a.b.wav loses just its last extension, and
  // the bare dot of "song." counts as an empty one.
  write_file(dir + "/a.b.wav", make_wave(2, 44100, sine(2, 44100, 440, 0.5, 4410)));
  write_file(dir + "/song.", make_wave(2, 44100, sine(2, 44100, 440, 0.5, 4410)));
  // The length is passed explicitly because the header contains zero bytes, at which a plain C
  // string would end. The RIFF size of 4 covers just the WAVE tag, so no chunk follows.
  write_file(dir + "/bad.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
  // The same number of samples as the other files, so the expected frame counts hold at 22.05 kHz
  // too.
  write_file(dir + "/low.wav", make_wave(2, 22050, sine(2, 22050, 440, 0.5, 4410)));
  // The dot in the directory name must not be taken for an extension: dir.d/song becomes
  // dir.d/song.mp2. The file has no header, so its rate comes from -S or the default.
  std::filesystem::create_directories(dir + "/dir.d");
  write_file(dir + "/dir.d/song", pcm_bytes(sine(2, 44100, 440, 0.5, 4410)));
}

// One run of the program and what it must leave behind. File names are relative to the case's own
// directory, which is also where the program runs.
struct CliCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;  // after the banner
  // Standard error without the progress lines, which the test loop adds for successful runs.
  std::string err;
  std::vector<std::string> created;  // files that must exist afterwards
  std::vector<std::string> absent;   // files that must not
};

}  // namespace

// Runs the executable once per row and compares exit status, both output streams and the files
// left behind. Comparing whole streams also pins down the order of checks, since a row with
// several mistakes shows which message wins.
TEST(OstrelCommandLine, TableOfCases) {
  Specs joint_c;
  joint_c.mode = "joint-stereo";
  joint_c.copyright = 1;
  // No -M option goes with this: the single channel of the WAVE file replaces the stereo default.
  Specs mono;
  mono.mode = "single-channel";
  Specs layer1;
  layer1.layer = "I";
  // Matches "-OMdE" and "-PaD5B384", where several options share one argument: M takes d, P takes
  // a, D takes 5 and B takes the digits after it.
  Specs flags;
  flags.original = 1;
  flags.crc = 1;
  flags.model = "AT&T";
  flags.emphasis = "50/15 microsec.";
  flags.mode = "dual-channel";
  flags.kbps = 384;
  Specs ccitt;
  ccitt.emphasis = "CCITT J.17";
  Specs upper;
  upper.mode = "joint-stereo";
  upper.model = "AT&T";
  upper.kbps = 256;
  upper.crc = 1;
  // Shared by rows whose options end up changing nothing, for example -S22050 with a file that
  // states 44100 Hz itself.
  const std::string song = settings("song.wav", "song.mp2", Specs{}) + finished(4);
  // 192 kbps is not in the Layer II list for the low rates, so a run without -B is expected to use
  // 160 there.
  Specs low;
  low.kbps = 160;
  low.rate = 22050;
  Specs low_l1 = low;
  low_l1.layer = "I";
  low_l1.kbps = 192;
  Specs low_8 = low;
  low_8.kbps = 8;
  low_8.rate = 16000;

  // Some rows need a closer look. A refused sub-letter is read again as an option, so -DN
  // complains about N twice, whereas in -PxE the E after the bad x is valid and adds no message. A
  // bitrate can appear in the printed list and still be refused for the mode, as 80 kbps is for
  // Layer II stereo. With -B4 and a missing input, the bitrate message comes instead of the one
  // about opening the file.
  const CliCase cases[] = {
      {"no arguments", {}, 1, USAGE, "", {}, {}},
      {"-L2 is refused letter by letter",
       {"-L2", "song.wav"},
       1,
       USAGE,
       "unrec option L\nunrec option 2\n",
       {},
       {"song.mp2"}},
      {"-l3", {"-l3", "song.wav"}, 1, USAGE, "", {}, {"song.mp2"}},
      {"-Dx", {"-Dx", "song.wav"}, 1, USAGE, "-d emp must be n/5/c\nunrec option x\n", {}, {}},
      {"-Mx", {"song.wav", "-Mx"}, 1, USAGE, "unrec option x\n", {}, {"song.mp2"}},
      {"-Px", {"-PxE", "song.wav"}, 1, USAGE, "unrec option x\n", {}, {}},
      {"scan stops after the argument in error",
       {"-Mx", "-Q", "song.wav"},
       1,
       USAGE,
       "unrec option x\n",
       {},
       {}},
      {"-MjC",
       {"-MjC", "song.wav"},
       0,
       settings("song.wav", "song.mp2", joint_c) + finished(4),
       "",
       {"song.mp2"},
       {}},
      {"-B without digits", {"-B", "song.wav"}, 1, ILLEGAL_II, "", {}, {"song.mp2"}},
      {"-B-64: bitrate check before usage",
       {"-B-64", "song.wav"},
       1,
       ILLEGAL_II,
       "unrec option -\nunrec option 6\nunrec option 4\n",
       {},
       {}},
      {"-S11025 with a 44.1 kHz file",
       {"-S11025", "song.wav"},
       1,
       RATE_11025,
       "",
       {},
       {"song.mp2"}},
      // The default bitrate follows the final rate: 160 kbps passes at 22.05 kHz, then the
      // file's 44.1 kHz takes 192.
      {"-S22050 with a 44.1 kHz file", {"-S22050", "song.wav"}, 0, song, "", {"song.mp2"}, {}},
      {"-S44000", {"-S44000", "song.wav"}, 0, song, "", {"song.mp2"}, {}},
      {"lone dash", {"-", "song.wav"}, 0, song, "", {"song.mp2"}, {}},
      {"mono file at the defaults",
       {"mono.wav"},
       0,
       settings("mono.wav", "mono.mp2", mono) + finished(4),
       "",
       {"mono.mp2"},
       {}},
      {"mono file at 224 kbps", {"mono.wav", "-B224"}, 1, ILLEGAL_II, "", {}, {"mono.mp2"}},
      {"Layer II stereo 80 kbps", {"-B80", "song.wav"}, 1, ILLEGAL_II, "", {}, {"song.mp2"}},
      {"Layer I stereo 96 kbps", {"-l1", "-B96", "song.wav"}, 1, ILLEGAL_I, "", {}, {"song.mpa"}},
      // A bitrate of no table is listed with the table of the rate in use: the file's, or -S's.
      {"-B4 with a 22.05 kHz file", {"-B4", "low.wav"}, 1, ILLEGAL_II_LOW, "", {}, {"low.mp2"}},
      {"-l1 -B8 with a 22.05 kHz file",
       {"-l1", "-B8", "low.wav"},
       1,
       ILLEGAL_I_LOW,
       "",
       {},
       {"low.mpa"}},
      {"-B4 -S24000 headerless",
       {"-B4", "-S24000", "dir.d/song"},
       1,
       ILLEGAL_II_LOW,
       "",
       {},
       {"dir.d/song.mp2"}},
      {"-B4 with a 44.1 kHz file", {"-B4", "song.wav"}, 1, ILLEGAL_II, "", {}, {"song.mp2"}},
      {"-B4 with a missing file", {"-B4", "none.wav"}, 1, ILLEGAL_II, "", {}, {"none.mp2"}},
      {"Layer I name",
       {"-l1", "song.wav"},
       0,
       settings("song.wav", "song.mpa", layer1) + finished(12),
       "",
       {"song.mpa"},
       {}},
      {"dir.d/song",
       {"dir.d/song"},
       0,
       settings("dir.d/song", "dir.d/song.mp2", Specs{}) + finished(4),
       "",
       {"dir.d/song.mp2"},
       {}},
      {"song.",
       {"song."},
       0,
       settings("song.", "song.mp2", Specs{}) + finished(4),
       "",
       {"song.mp2"},
       {}},
      {"a.b.wav",
       {"a.b.wav"},
       0,
       settings("a.b.wav", "a.b.mp2", Specs{}) + finished(4),
       "",
       {"a.b.mp2"},
       {}},
      {"flags",
       {"-OMdE", "-PaD5B384", "song.wav", "x.mp2"},
       0,
       settings("song.wav", "x.mp2", flags) + finished(4),
       "",
       {"x.mp2"},
       {"song.mp2"}},
      {"-Dc",
       {"song.wav", "-Dc"},
       0,
       settings("song.wav", "song.mp2", ccitt) + finished(4),
       "",
       {"song.mp2"},
       {}},
      {"sub-letters of -M and -P in either case",
       {"-mJpA", "-b256e", "song.wav"},
       0,
       settings("song.wav", "song.mp2", upper) + finished(4),
       "",
       {"song.mp2"},
       {}},
      {"de-emphasis letters lower case only",
       {"-DN", "song.wav"},
       1,
       USAGE,
       "-d emp must be n/5/c\nunrec option N\n",
       {},
       {}},
      {"third file name", {"song.wav", "x.mp2", "y.mp2"}, 1, USAGE, "", {}, {"x.mp2", "y.mp2"}},
      {"input missing",
       {"nothere.wav"},
       1,
       "Could not open 'nothere.wav'...\n",
       "",
       {},
       {"nothere.mp2"}},
      {"output cannot be created",
       {"song.wav", "nodir/x.mp2"},
       1,
       "Could not create 'nodir/x.mp2'...\n",
       "",
       {},
       {}},
      {"output is the input",
       {"song.wav", "song.wav"},
       1,
       "",
       "Output file 'song.wav' is the input file...\n",
       {},
       {}},
      {"output is the input by another path",
       {"song.wav", "dir.d/../song.wav"},
       1,
       "",
       "Output file 'dir.d/../song.wav' is the input file...\n",
       {},
       {}},
      {"unusable WAVE",
       {"bad.wav"},
       1,
       "",
       "unsupported WAVE format...\nno complete \"fmt \" chunk before \"data\"\n",
       {},
       {"bad.mp2"}},
      // The low rates: their own bitrates with every mode, and the default where 192 is not one.
      {"22.05 kHz file at the defaults",
       {"low.wav"},
       0,
       settings("low.wav", "low.mp2", low) + finished(4),
       "",
       {"low.mp2"},
       {}},
      {"Layer I at 22.05 kHz keeps 192 kbps",
       {"-l1", "low.wav"},
       0,
       settings("low.wav", "low.mpa", low_l1) + finished(12),
       "",
       {"low.mpa"},
       {}},
      {"-S16000 -B8 stereo",
       {"-S16000", "-B8", "dir.d/song"},
       0,
       settings("dir.d/song", "dir.d/song.mp2", low_8) + finished(4),
       "",
       {"dir.d/song.mp2"},
       {}},
      {"-B192 at -S24000, headerless",
       {"-S24000", "-B192", "dir.d/song"},
       1,
       ILLEGAL_II_LOW,
       "",
       {},
       {"dir.d/song.mp2"}},
      // A WAVE file's rate replaces the command line's, and its row decides.
      {"-B192 at -S24000 with a 44.1 kHz file",
       {"-S24000", "-B192", "song.wav"},
       0,
       song,
       "",
       {"song.mp2"},
       {}},
      {"-B384 with a 22.05 kHz file", {"-B384", "low.wav"}, 1, ILLEGAL_II_LOW, "", {}, {"low.mp2"}},
      {"-B8 with a 44.1 kHz file", {"-B8", "song.wav"}, 1, ILLEGAL_II, "", {}, {"song.mp2"}},
      {"-B100 is no bitrate at any rate", {"-B100", "nofile"}, 1, ILLEGAL_II, "", {}, {}},
  };
  for (const CliCase& c : cases) {
    // The checks for absent files need a directory without outputs from earlier rows, many of
    // which create song.mp2.
    const std::string dir = temp_dir();
    make_inputs(dir);
    // Kept to show after the run that the input is unchanged, which matters most in the rows that
    // name the input as the output.
    const std::string song_before = read_file(dir + "/song.wav");
    const auto r = run_program(OSTREL_PATH, c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, BANNER + c.out) << c.name;
    // Successful runs add their progress lines to standard error.
    const int frames = c.status == 0 ? (c.args[0] == "-l1" ? 12 : 4) : 0;
    EXPECT_EQ(r.err, c.err + progress(frames)) << c.name;
    for (const std::string& f : c.created) EXPECT_TRUE(file_exists(dir + "/" + f)) << c.name << f;
    for (const std::string& f : c.absent) EXPECT_FALSE(file_exists(dir + "/" + f)) << c.name << f;
    EXPECT_EQ(read_file(dir + "/song.wav"), song_before) << c.name;
  }
}

TEST(OstrelCommandLine, NamesOfAnyLength) {
  const std::string dir = temp_dir();
  // A path beyond the 255 and 79 characters of fixed name buffers.
  const std::string part(100, 'n');
  // Three parts of 100 characters and two slashes make 302, and the extension brings the name to
  // 306. Each single component stays near 100, within the usual file system limit of 255.
  const std::string stem = part + "/" + part + "/" + part;
  std::filesystem::create_directories(dir + "/" + part + "/" + part);
  // 100 samples fill less than one frame, which is enough because the test looks just at the exit
  // status and the derived output name.
  write_file(dir + "/" + stem + ".wav", make_wave(1, 48000, sine(1, 48000, 440, 0.5, 100)));
  const auto r = run_program(OSTREL_PATH, {stem + ".wav"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(file_exists(dir + "/" + stem + ".mp2"));
}

// Covers both ways to have no samples: a WAVE file with an empty data part and a headerless file
// of zero bytes.
TEST(OstrelCommandLine, EmptyInputWritesOnlyTheClosingByte) {
  const std::string dir = temp_dir();
  write_file(dir + "/empty.wav", make_wave(2, 44100, {}));
  write_file(dir + "/empty.raw", "");
  for (const char* name : {"empty.wav", "empty.raw"}) {
    const auto r = run_program(OSTREL_PATH, {name, "out.mp2"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Looks for the closing summary alone, because the settings text before it differs with the
    // input name.
    EXPECT_NE(r.out.find(finished(0)), std::string::npos) << r.out;
    // Both runs write the same out.mp2, so the second one also shows that an existing output is
    // replaced; appending would leave two bytes.
    EXPECT_EQ(read_file(dir + "/out.mp2"), std::string(1, '\0'));
  }
}
