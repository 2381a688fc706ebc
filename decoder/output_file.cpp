#include "decoder/output_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "format/fatal.h"

namespace decoder {
namespace {

// Absolute first: a path none of whose parts exists would otherwise stay relative.
std::filesystem::path canonical_form(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : canonical;
}

}  // namespace

bool names_same_file(const std::string& input_path, const std::string& output_path) {
  struct stat in_stat, out_stat;
  if (stat(output_path.c_str(), &out_stat) == 0) {
    return stat(input_path.c_str(), &in_stat) == 0 && in_stat.st_dev == out_stat.st_dev &&
           in_stat.st_ino == out_stat.st_ino;
  }
  return canonical_form(input_path) == canonical_form(output_path);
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
