/*
 * Feeds a bit reader from a file: opening resets the reader, then gives it a source that owns the
 * file handle and refills one block per call.
 */
#include "decoder/input_file.h"

#include <cstdio>
#include <vector>

#include "format/memory.h"

namespace decoder {
namespace {

class FileSource : public ByteSource {
 public:
  FileSource(std::FILE* file, int block_size)
      : file_(file), block_(static_cast<std::size_t>(block_size)) {}
  ~FileSource() override { std::fclose(file_); }
  // A copy would close the same file twice.
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // A short read (end of file or a read error) is the last block.
  bool next_block(const uint8_t*& block, std::size_t& size) override {
    size = std::fread(block_.data(), 1, block_.size(), file_);
    // Points into this object's own buffer, so the next call overwrites the bytes.
    block = block_.data();
    // A file of exactly one block gives true first, then size 0 and false.
    return size == block_.size();
  }

 private:
  std::FILE* file_;
  std::vector<uint8_t> block_;
};

}  // namespace

void open_bit_reader(BitReader& r, const std::string& path, int buffer_size) {
  r = BitReader{};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) format::fatal(stdout, "Could not open '%s'...\n", path.c_str());
  r.source = std::make_unique<FileSource>(file, buffer_size);
}

}  // namespace decoder
