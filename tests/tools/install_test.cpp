#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

#if defined(OSTREL_PATH) || defined(PALVO_PATH)
constexpr bool HAVE_PROGRAMS = true;
#else
constexpr bool HAVE_PROGRAMS = false;
#endif
#ifdef OSTREL_PATH
constexpr bool HAVE_OSTREL = true;
#else
constexpr bool HAVE_OSTREL = false;
#endif
#ifdef PALVO_PATH
constexpr bool HAVE_PALVO = true;
#else
constexpr bool HAVE_PALVO = false;
#endif

// Installs this build tree under a DESTDIR, as the Debian packages do, and returns the root.
std::string install_staged() {
  const std::string stage = temp_dir() + "/stage";
  const RunResult r = run_program("/usr/bin/env", {"DESTDIR=" + stage, CMAKE_COMMAND, "--install",
                                                   BUILD_DIR, "--prefix", "/usr"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return stage + "/usr";
}

// Runs an installed program, which under /usr finds the library where the system's loader looks:
// here, in the staged lib/.
RunResult run_installed(const std::string& root, const std::string& program,
                        std::vector<std::string> args, const std::string& cwd) {
  args.insert(args.begin(), {"LD_LIBRARY_PATH=" + root + "/lib", root + "/bin/" + program});
  return run_program("/usr/bin/env", args, cwd);
}

bool has_man_page(const std::string& root, const std::string& program) {
  const std::string base = root + "/share/man/man1/" + program + ".1";
  return file_exists(base + ".gz") || file_exists(base);
}

TEST(Install, InstalledProgramsEncodeAndDecode) {
  if (!HAVE_PROGRAMS) GTEST_SKIP() << "neither ostrel nor palvo is built yet";
  const std::string root = install_staged();
  EXPECT_TRUE(file_exists(root + "/share/doc/ostrel/README.md"));
  EXPECT_TRUE(file_exists(root + "/share/doc/ostrel/copyright"));
  const std::string dir = temp_dir();
  std::string stream = dir + "/empty.mp2";
  write_file(stream, "");
  if (HAVE_OSTREL) {
    EXPECT_TRUE(has_man_page(root, "ostrel"));
    write_file(dir + "/tone.wav", make_wave(2, 44100, sine(2, 44100, 440.0, 0.5, 11520)));
    const RunResult r = run_installed(root, "ostrel", {"tone.wav"}, dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("total frames : 10\n"), std::string::npos) << r.out;
    stream = dir + "/tone.mp2";
    ASSERT_TRUE(file_exists(stream));
  }
  if (HAVE_PALVO) {
    EXPECT_TRUE(has_man_page(root, "palvo"));
    const RunResult r = run_installed(root, "palvo", {stream, dir + "/out.wav"}, "");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::size_t samples = HAVE_OSTREL ? 11520 : 0;
    EXPECT_NE(r.out.find("total samples: " + std::to_string(samples) + "\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(dir + "/out.wav").size(), 44 + 4 * samples);
  }
}

// The manual pages must format without a single groff warning.
TEST(Install, ManualPagesFormatCleanly) {
  if (!file_exists("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {"ostrel.1", "palvo.1"}) {
    SCOPED_TRACE(page);
    const RunResult r = run_program(
        "/usr/bin/groff", {"-man", "-ww", "-z", std::string(SOURCE_DIR) + "/doc/" + page});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
