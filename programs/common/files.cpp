/*
 * Picks the console stream, derives output names and opens the input and output files.
 * start_console has to run before other files are opened, because it fills closed standard
 * descriptors. open_output needs the input already open, since it compares the two files before
 * truncating anything.
 */
#include "programs/common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "programs/common/fatal.h"

namespace programs {
namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Returns whether descriptor 1 was open.
bool guard_standard_streams() {
  bool output_open = true;
  // The ascending order matters: with 0 and 1 both closed, 0 is filled first, so the next open
  // lands on 1.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == 1) output_open = false;
    // The lowest free descriptor is `fd` itself.
    const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd != fd && null_fd >= 0) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
  return output_open;
}

bool names_standard_output(const std::string& path) {
  struct stat named, standard;
  return stat(path.c_str(), &named) == 0 && fstat(1, &standard) == 0 && same_file(named, standard);
}

}  // namespace

void start_console(const std::string& output_path) {
  const bool output_open = guard_standard_streams();
  // Without output_open, a descriptor 1 just filled with /dev/null would match an output path of
  // /dev/null and send console lines to stderr.
  set_console(output_open && names_standard_output(output_path) ? stderr : stdout);
}

std::string make_output_name(const std::string& name, const std::string& extension) {
  // Scans from the end: "a/x.wav" gives "a/x" plus the extension, while "a.b/x" meets the slash
  // before the dot and keeps its whole name.
  for (std::size_t i = name.size(); i-- > 0;) {
    const char c = name[i];
    if (c == '.') return name.substr(0, i) + extension;
    if (c == '/' || c == ':' || c == '\\') break;
  }
  return name + extension;
}

std::FILE* open_input(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  struct stat s;
  if (fstat(fileno(file), &s) != 0 || S_ISDIR(s.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

void require_output_name(std::FILE* input, bool output_named) {
  struct stat s;
  if (output_named || (fstat(fileno(input), &s) == 0 && S_ISREG(s.st_mode))) return;
  fatal(console(), "Give an output file name when the input is not a regular file...\n");
}

std::FILE* open_output(const std::string& path, std::FILE* input, OutputError& error) {
  // Preset for the early returns below; only the input match and success replace it.
  error = OutputError::CANNOT_CREATE;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat out, in;
  if (fstat(fd, &out) != 0) {
    close(fd);
    return nullptr;
  }
  if (input && fstat(fileno(input), &in) == 0 && same_file(in, out)) {
    close(fd);
    error = OutputError::IS_INPUT;
    return nullptr;
  }
  // Pipes and devices cannot be truncated and need not be; nor need an empty file, which some
  // file systems would then flush when it is closed (as a file rewritten in place).
  if (S_ISREG(out.st_mode) && out.st_size > 0 && ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  // On success the FILE owns fd and fclose closes it; until then each failure path closes fd
  // itself.
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    return nullptr;
  }
  error = OutputError::NONE;
  return file;
}

}  // namespace programs
