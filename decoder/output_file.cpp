#include "decoder/output_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "format/memory.h"

namespace decoder {

bool names_same_file(const std::string& input_path, const std::string& output_path) {
  struct stat in_stat, out_stat;
  if (stat(output_path.c_str(), &out_stat) == 0) {
    return stat(input_path.c_str(), &in_stat) == 0 && in_stat.st_dev == out_stat.st_dev &&
           in_stat.st_ino == out_stat.st_ino;
  }
  std::error_code in_error, out_error;
  const auto in = std::filesystem::weakly_canonical(input_path, in_error);
  const auto out = std::filesystem::weakly_canonical(output_path, out_error);
  if (in_error || out_error) return input_path == output_path;
  return in == out;
}

std::FILE* create_output(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) format::fatal(stderr, "Could not create '%s'...\n", path.c_str());
  return file;
}

void close_output(std::FILE*& file, const std::string& path) {
  if (!file) return;
  std::FILE* closing = file;
  file = nullptr;
  // A write that failed earlier (a full disk) must not end as success either.
  const bool write_failed = std::ferror(closing) != 0;
  if (std::fclose(closing) != 0 || write_failed)
    format::fatal(stdout, "Could not write '%s'...\n", path.c_str());
}

}  // namespace decoder
