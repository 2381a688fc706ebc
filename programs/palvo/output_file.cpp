#include "programs/palvo/output_file.h"

#include "programs/common/fatal.h"
#include "programs/common/files.h"

namespace programs::palvo {

std::FILE* create_output(const std::string& path, std::FILE* input) {
  programs::OutputError error;
  std::FILE* file = programs::open_output(path, input, error);
  if (error == programs::OutputError::IS_INPUT)
    programs::fatal(stderr, "Output file '%s' is the input file...\n", path.c_str());
  if (!file) programs::fatal(stderr, "Could not create '%s'...\n", path.c_str());
  // The writer hands over whole 64 KiB blocks: without a stream buffer each leaves in one write
  // (through one it would be split into two).
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

void close_output(std::FILE*& file, const std::string& path) {
  if (!file) return;
  std::FILE* closing = file;
  file = nullptr;
  // A write that failed earlier (a full disk) must not end as success either.
  const bool write_failed = std::ferror(closing) != 0;
  if (std::fclose(closing) != 0 || write_failed)
    programs::fatal(programs::console(), "Could not write '%s'...\n", path.c_str());
}

}  // namespace programs::palvo
