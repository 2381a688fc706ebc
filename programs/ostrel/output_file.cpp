#include "encoder/output_file.h"

#include <cstdio>

#include "format/memory.h"

namespace encoder {
namespace {

class FileSink : public ByteSink {
 public:
  FileSink(std::FILE* file, const std::string& name) : file_(file), name_(name) {}
  ~FileSink() override {
    if (file_) std::fclose(file_);
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Pushed on at once, so a full disk ends the run at the flush that hits it.
  void put(const uint8_t* bytes, std::size_t n) override {
    if (std::fwrite(bytes, 1, n, file_) != n || std::fflush(file_) != 0) write_failed();
  }

  void close() override {
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) write_failed();
  }

 private:
  [[noreturn]] void write_failed() const {
    format::fatal(format::console(), "Could not write '%s'...\n", name_.c_str());
  }

  std::FILE* file_;
  std::string name_;
};

}  // namespace

void open_bit_writer(BitWriter& writer, std::FILE* file, const std::string& name, int capacity) {
  start_bit_writer(writer, std::make_unique<FileSink>(file, name), capacity);
}

}  // namespace encoder
