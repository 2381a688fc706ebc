/*
 * Checks the build as a user would receive it: the tree is installed into a staging directory, and
 * the encoder and decoder are then run from there on a generated tone. Installation must come
 * first, because its returned root is what the program runner and the file checks build their
 * paths on. The manual page test stands apart and formats the pages straight from the source tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

// Installs this build tree under a DESTDIR, as the Debian packages do, and returns the root.
std::string install_staged() {
  const std::string stage = temp_dir() + "/stage";
  // DESTDIR is put in front of the prefix, so files land in stage/usr and the real /usr is
  // untouched.
  const RunResult r = run_program("/usr/bin/env", {"DESTDIR=" + stage, CMAKE_COMMAND, "--install",
                                                   BUILD_DIR, "--prefix", "/usr"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return stage + "/usr";
}

// Runs an installed program, which under /usr finds the library where the system's loader looks:
// here, in the staged lib/.
RunResult run_installed(const std::string& root, const std::string& program,
                        std::vector<std::string> args, const std::string& cwd) {
  // env takes its assignments before the command, so both entries go in front of the program's own
  // arguments. args is a copy, and the caller's list stays as it was.
  args.insert(args.begin(), {"LD_LIBRARY_PATH=" + root + "/lib", root + "/bin/" + program});
  return run_program("/usr/bin/env", args, cwd);
}

// Either form counts, since the page may be installed compressed or plain.
bool has_man_page(const std::string& root, const std::string& program) {
  const std::string base = root + "/share/man/man1/" + program + ".1";
  return file_exists(base + ".gz") || file_exists(base);
}

TEST(Install, InstalledProgramsEncodeAndDecode) {
  const std::string root = install_staged();
  EXPECT_TRUE(file_exists(root + "/share/doc/ostrel/README.md"));
  EXPECT_TRUE(file_exists(root + "/share/doc/ostrel/copyright"));
  EXPECT_TRUE(file_exists(root + "/share/doc/libostrel-dev/api.md"));
  EXPECT_TRUE(file_exists(root + "/lib/cmake/ostrel/ostrelConfig.cmake"));
  const std::string dir = temp_dir();
  EXPECT_TRUE(has_man_page(root, "ostrel"));
  EXPECT_TRUE(has_man_page(root, "palvo"));
  // 11520 sample frames are exactly ten Layer II frames of 1152, which gives the frame total
  // expected below.
  write_file(dir + "/tone.wav", make_wave(2, 44100, sine(2, 44100, 440.0, 0.5, 11520)));
  // Only the input is named, so this also checks that the output name is derived from it, as
  // tone.mp2 in the working directory.
  const RunResult enc = run_installed(root, "ostrel", {"tone.wav"}, dir);
  ASSERT_EQ(enc.status, 0) << enc.out << enc.err;
  EXPECT_NE(enc.out.find("total frames : 10\n"), std::string::npos) << enc.out;
  const std::string stream = dir + "/tone.mp2";
  ASSERT_TRUE(file_exists(stream));
  const RunResult dec = run_installed(root, "palvo", {stream, dir + "/out.wav"}, "");
  ASSERT_EQ(dec.status, 0) << dec.out << dec.err;
  EXPECT_NE(dec.out.find("total samples: 11520\n"), std::string::npos) << dec.out;
  // A 44-byte header plus 4 bytes per stereo sample frame: 46124 bytes.
  EXPECT_EQ(read_file(dir + "/out.wav").size(), 44u + 4 * 11520);
}

// The manual pages must format without a single groff warning.
TEST(Install, ManualPagesFormatCleanly) {
  if (!file_exists("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {"ostrel.1", "palvo.1"}) {
    SCOPED_TRACE(page);
    const RunResult r = run_program(
        "/usr/bin/groff", {"-man", "-ww", "-z", std::string(SOURCE_DIR) + "/doc/" + page});
    EXPECT_EQ(r.status, 0);
    // Warnings go to stderr and need not change the exit status, so the empty text is the real
    // check; -z drops the formatted page.
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
