#include "decoder/input_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "decoder/id3_tags.h"
#include "format/files.h"
#include "format/memory.h"

namespace decoder {
namespace {

class FileSource : public ByteSource {
 public:
  FileSource(std::FILE* file, const std::string& name, int block_size)
      : file_(file),
        name_(name),
        size_(static_cast<std::size_t>(block_size)),
        buffer_(size_ + ID3V1_TAG_SIZE) {}
  ~FileSource() override { std::fclose(file_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // The held-back bytes move to the front and the next block follows them; until the end of the
  // file the last ID3V1_TAG_SIZE bytes are held back again, since only the end tells whether
  // they are a tag.
  bool next_block(const uint8_t*& block, std::size_t& size) override {
    block = buffer_.data();
    if (ended_) {
      size = 0;
      return false;
    }
    std::memmove(buffer_.data(), buffer_.data() + fill_, held_);
    const std::size_t got = read_block(buffer_.data() + held_, size_);
    const std::size_t total = held_ + got;
    if (got < size_) {
      const bool tagged =
          total >= ID3V1_TAG_SIZE && is_id3v1_tag(buffer_.data() + total - ID3V1_TAG_SIZE);
      size = tagged ? total - ID3V1_TAG_SIZE : total;
      return false;
    }
    fill_ = total > ID3V1_TAG_SIZE ? total - ID3V1_TAG_SIZE : 0;
    held_ = total - fill_;
    size = fill_;
    return true;
  }

  // Skips the ID3v2 tags at the start of the file. The bytes read after them are held back at
  // the front of the buffer, where the first block finds them.
  void skip_leading_tags() {
    for (;;) {
      const std::size_t got = read_block(buffer_.data(), ID3V2_HEADER_SIZE);
      const uint64_t length = got == ID3V2_HEADER_SIZE ? id3v2_tag_length(buffer_.data()) : 0;
      if (length == 0) {
        held_ = got;
        return;
      }
      if (!drop_bytes(length - ID3V2_HEADER_SIZE)) {
        ended_ = true;  // the tag takes the rest of the file
        return;
      }
    }
  }

 private:
  // fread that tells a failed read from the end of the file.
  std::size_t read_block(uint8_t* dest, std::size_t n) {
    const std::size_t got = std::fread(dest, 1, n, file_);
    if (got < n && std::ferror(file_))
      format::fatal(format::console(), "Could not read '%s'...\n", name_.c_str());
    return got;
  }

  // Reads and drops n bytes; false when the file ends first.
  bool drop_bytes(uint64_t n) {
    while (n > 0) {
      const std::size_t want = n < buffer_.size() ? static_cast<std::size_t>(n) : buffer_.size();
      if (read_block(buffer_.data(), want) < want) return false;
      n -= want;
    }
    return true;
  }

  std::FILE* file_;
  std::string name_;
  std::size_t size_;  // bytes each block asks for
  std::vector<uint8_t> buffer_;
  std::size_t fill_ = 0;  // bytes of the last block
  std::size_t held_ = 0;  // bytes after them held back until the end is known
  bool ended_ = false;
};

}  // namespace

std::FILE* open_bit_reader(BitReader& r, const std::string& path, int buffer_size) {
  r = BitReader{};
  std::FILE* file = format::open_input(path);
  if (!file) format::fatal(format::console(), "Could not open '%s'...\n", path.c_str());
  auto source = std::make_unique<FileSource>(file, path, buffer_size);
  source->skip_leading_tags();
  r.source = std::move(source);
  return file;
}

}  // namespace decoder
